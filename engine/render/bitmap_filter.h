// BitmapData.applyFilter: a rectangle of a bitmap's pixels run through one of the renderer's filters
// and written over another bitmap (or the same one) at a point, as the filter draws it on the stage,
// at one pixel a stage pixel.
#pragma once

#include "engine/model/filter_list.h"
#include "engine/model/pixel_bitmap.h"

namespace spoolmar {

// Filters the pixels of `source` in the rectangle (sx, sy, w, h), clipped to the source, and writes
// the result, the size of that rectangle, to `target` at (dx, dy), clipped to the target; what the
// filter spreads past the rectangle is cut. False when there is nothing to filter or the rectangle
// is too large to filter (the target is left as it is).
bool applyFilterToBitmap(const PixelBitmap& source, int sx, int sy, int w, int h, PixelBitmap& target, int dx,
                         int dy, const Filter& filter);

} // namespace spoolmar
