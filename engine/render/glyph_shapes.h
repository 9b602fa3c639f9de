// Building the shape a text is drawn as: glyph outlines placed at their pen positions, filled in
// the colours of their runs.
#pragma once

#include <cstdint>

#include "engine/model/shape.h"

namespace spoolmar {

// Text shapes hold their outlines in 1/32 twips: glyphs come scaled down from their em square, and
// whole twips would move their edges visibly when a text is drawn large. Such a shape is drawn through
// glyphUnitsToTwips() first.
inline constexpr int kGlyphUnitsPerTwip = 32;
inline Matrix glyphUnitsToTwips() {
    return Matrix::scale(1.0 / kGlyphUnitsPerTwip, 1.0 / kGlyphUnitsPerTwip);
}

// The 1-based index of a solid fill of `color` in `out`, added when there is none yet.
uint32_t solidFillFor(ShapeData& out, RGBA color);

// Adds a glyph's paths to `out`, scaled by `scale` and moved to (x, y) (in twips), filled with
// `fillIndex`; in glyph units.
void addGlyph(ShapeData& out, const ShapeData& glyph, double scale, double x, double y, uint32_t fillIndex);
// The same with a scale of its own across and down.
void addGlyphScaled(ShapeData& out, const ShapeData& glyph, double sx, double sy, double x, double y,
                    uint32_t fillIndex);

} // namespace spoolmar
