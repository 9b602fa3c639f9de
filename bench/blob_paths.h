// The benchmark's blobs as QPainter paths and brushes, placed as a frame of the movie places them:
// the same outlines (quadratic curves), colours and gradients the engine draws, in output pixels.
#pragma once

#include <QBrush>
#include <QPainterPath>

#include <vector>

#include "engine/model/movie.h"

namespace bench {

struct BlobPath {
    QPainterPath path; // output pixels
    QBrush brush;
};

// Every shape the main timeline shows on `frame` (0-based), in depth order, at 1 px a stage pixel.
std::vector<BlobPath> blobPaths(const spoolmar::Movie& movie, int frame);

} // namespace bench
