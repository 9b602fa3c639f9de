// The images a field's <img> tags show: the movie's symbol exported under the tag's src (a shape, a
// bitmap, or the shapes of a clip's first frame), scaled into the box the layout gave it.
#pragma once

#include <memory>
#include <vector>

#include "engine/model/movie.h"
#include "engine/model/styled_text.h"

namespace spoolmar {

struct FieldImagePiece {
    const ShapeData* shape = nullptr;
    Matrix matrix;     // the shape's twips -> the field's twips
    bool made = false; // one of `made` (drawn by its version), else the movie's own
};

// The pieces drawing `image` laid at `at` (twips of the field's own space, the text area's corner at
// (left, top)); shapes made for it (a bitmap's rectangle) go into `made`. Nothing when the movie
// exports no such symbol.
std::vector<FieldImagePiece> fieldImagePieces(const Movie& movie, const TextImage& image, const LaidImage& at,
                                              double left, double top,
                                              std::vector<std::unique_ptr<ShapeData>>& made);

} // namespace spoolmar
