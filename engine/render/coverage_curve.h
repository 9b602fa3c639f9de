// The thickness and sharpness of a text's glyph edges (CSMTextSettings, or a field's thickness and
// sharpness) as a curve on each pixel's coverage, applied before the pixel is blended:
//
//   c' = s(c^g)   with g = 2^(-thickness / 200) and s(u) = u^k / (u^k + (1 - u)^k), k = 2^(sharpness / 200)
//
// Thickness bends the curve up (edges grow: thickness 200 takes a quarter-covered pixel to a half) or
// down; sharpness steepens it around half coverage (edges harden) or flattens it. Empty and full
// pixels stay as they are, and 0 / 0 is no curve at all.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace spoolmar {

struct CoverageCurve {
    std::array<uint8_t, 256> table{};
};

// The curve of these settings (clamped to -200..200 and -400..400); null for 0 / 0. Curves are made
// once per pair of settings and shared.
std::shared_ptr<const CoverageCurve> coverageCurveFor(float thickness, float sharpness);

} // namespace spoolmar
