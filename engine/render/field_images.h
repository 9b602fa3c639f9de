// The images a field's <img> tags show: the movie's symbol exported under the tag's src (a shape, a
// bitmap, or the shapes of a clip's first frame), scaled into the box the layout gave it.
#pragma once

#include <QImage>

#include <memory>
#include <vector>

#include "engine/model/movie.h"
#include "engine/model/pixel_bitmap.h"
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

// A picture an <img> tag's image file gave (loaded by the scripts' side), and where it stands: its
// pixels (20 twips a side before `matrix`) fill the box the layout gave it, or keep their own size
// where the box has none.
struct FieldPicture {
    std::shared_ptr<const QImage> image;
    Matrix matrix; // the picture's twips -> the field's twips
};
FieldPicture fieldPicture(std::shared_ptr<const PixelBitmap> picture, const LaidImage& at, double left,
                          double top);

} // namespace spoolmar
