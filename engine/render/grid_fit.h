// Grid fitting of a field's embedded glyphs: each glyph's pen position and baseline on whole pixels
// (across only for pixel fitting), and the stems its alignment zones name stretched so their edges
// fall on pixel edges, so small "readability" text is drawn with hard edges.
#pragma once

#include <vector>

#include "engine/model/character.h"
#include "engine/model/shape.h"

namespace spoolmar {

// A glyph as the field's layout placed it (twips of the field's own space).
struct PlacedGlyph {
    const ShapeData* glyph = nullptr;
    const GlyphAlignZone* zone = nullptr; // null when the font has none for it
    double scale = 0, x = 0, y = 0;       // em units -> twips; pen position on the baseline
    uint32_t fill = 0;
    double zoneScale = 1; // em units a zone unit (the font's em square / 1024)
};
// A rectangle drawn with the glyphs (an underline, a bullet dot), twips.
struct PlacedRect {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    uint32_t fill = 0;
};

// Whether `toPixels` (field twips -> output pixels) draws upright and unmirrored, where the grid
// is the field's own.
bool gridFits(const Matrix& toPixels);

// The glyphs and rectangles fitted to the pixel grid of `toPixels` (gridFit 1: pixels; 2: pixels
// down only), with the fills of `fills`, in glyph units (see glyph_shapes.h).
ShapeData fitToGrid(const std::vector<PlacedGlyph>& glyphs, const std::vector<PlacedRect>& rects,
                    const std::vector<FillStyle>& fills, const Matrix& toPixels, int gridFit);

} // namespace spoolmar
