// Static texts (DefineText) drawn as their CSMTextSettings ask: their glyphs fitted to the pixel grid
// for pixel or sub-pixel fitting (pen positions and baselines on whole pixels, the font's zone stems
// on pixel edges), and their edges through the coverage curve of their thickness and sharpness.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/model/movie.h"
#include "engine/render/frame_renderer.h"
#include "engine/render/grid_fit.h"

namespace spoolmar {

class StaticTextPainter {
public:
    // Adds `text`, laid out as `shape` (its glyphs in glyph units, see glyph_shapes.h), placed with
    // `matrix` (the text's twips -> stage twips, its own matrix not yet applied); its fonts from `fonts`.
    void paint(FrameRenderer& r, const TextCharacter& text, const ShapeData& shape, const Movie& fonts,
               const Matrix& matrix, const ColorTransform& cx);
    // Forgets the texts kept by address.
    void clear() { fitted_.clear(); }

private:
    struct Fitted {
        std::vector<PlacedGlyph> placed;
        ShapeData shape;
        uint32_t version = 0;
        std::array<double, 4> fittedFor{}; // the scales and pixel fractions it was fitted for
    };
    Fitted& placedOf(const TextCharacter& text, const Movie& fonts);
    std::unordered_map<const TextCharacter*, Fitted> fitted_;
    uint32_t version_ = 0;
};

} // namespace spoolmar
