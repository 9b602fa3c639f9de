// flash.display.BitmapData and Bitmap: a script's pixels (the pixel work is bitmap_pixels.h's, shared
// with ActionScript 1/2) and the display object showing them. A BitmapData keeps its pixels behind a
// shared pointer; a Bitmap's instance shows the same pixels, so a change (which moves their version)
// is drawn on the next frame.
#pragma once

#include <memory>

#include "engine/avm2/flash/as3_movie.h"
#include "engine/model/pixel_bitmap.h"

namespace spoolmar::avm2::flash {

// A BitmapData's side at most, and the pixels one holds at most (as the reference player allows).
inline constexpr int kMaxBitmapDataSide = 8191;
inline constexpr size_t kMaxBitmapDataPixels = 16777215;

// The pixels a BitmapData holds; null for anything else, or one disposed.
std::shared_ptr<PixelBitmap> bitmapDataPixels(Value v);
// A new BitmapData holding `pixels`.
Value newBitmapData(Machine& m, std::shared_ptr<PixelBitmap> pixels);
// A new Bitmap showing a BitmapData of `pixels` (a Loader's image).
Value newBitmapShowing(Machine& m, std::shared_ptr<PixelBitmap> pixels);

// The bitmap character a class (or the nearest of its bases) is linked to by SymbolClass, 0 if none.
uint16_t linkedBitmap(const Movie& movie, const ClassObject* cls);

// BitmapData, BitmapDataChannel (flash_bitmap_data.cpp); Bitmap, PixelSnapping (flash_bitmap.cpp).
void defineBitmapDataClass(Machine& m, FlashClasses& c);
void defineBitmapClass(Machine& m, FlashClasses& c);

} // namespace spoolmar::avm2::flash
