// Building the shape a text is drawn as: glyph outlines placed at their pen positions, filled in
// the colours of their runs.
#pragma once

#include <cstdint>

#include "engine/model/shape.h"

namespace spoolmar {

// The 1-based index of a solid fill of `color` in `out`, added when there is none yet.
uint32_t solidFillFor(ShapeData& out, RGBA color);

// Adds a glyph's paths to `out`, scaled by `scale` and moved to (x, y), filled with `fillIndex`.
void addGlyph(ShapeData& out, const ShapeData& glyph, double scale, double x, double y, uint32_t fillIndex);

} // namespace spoolmar
