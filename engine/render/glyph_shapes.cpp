#include "glyph_shapes.h"

namespace spoolmar {

uint32_t solidFillFor(ShapeData& out, RGBA color) {
    for (size_t i = 0; i < out.fills.size(); ++i)
        if (out.fills[i].type == FillType::Solid && out.fills[i].color == color)
            return static_cast<uint32_t>(i + 1);
    FillStyle f;
    f.color = color;
    out.fills.push_back(f);
    return static_cast<uint32_t>(out.fills.size());
}

void addGlyph(ShapeData& out, const ShapeData& glyph, double scale, double x, double y, uint32_t fillIndex) {
    addGlyphScaled(out, glyph, scale, scale, x, y, fillIndex);
}

void addGlyphScaled(ShapeData& out, const ShapeData& glyph, double sx, double sy, double x, double y,
                    uint32_t fillIndex) {
    const double k = kGlyphUnitsPerTwip;
    auto place = [&](Point p) { return Point{(p.x * sx + x) * k, (p.y * sy + y) * k}; };
    for (const Path& path : glyph.paths) {
        Path p;
        p.fill0 = path.fill0 ? fillIndex : 0;
        p.fill1 = path.fill1 ? fillIndex : 0;
        if (!p.fill0 && !p.fill1)
            continue;
        p.start = place(path.start);
        for (const Edge& e : path.edges)
            p.edges.push_back({e.curve() ? place(e.control) : Point{}, place(e.to), e.curve()});
        p.edges.shrink_to_fit();
        out.paths.push_back(std::move(p));
    }
}

} // namespace spoolmar
