#include "grid_fit.h"

#include <cmath>

#include "engine/render/glyph_shapes.h"

namespace spoolmar {

namespace {

// An axis of the fit: pixel = a * twips + b, both ways.
struct Axis {
    double a = 1, b = 0;
    double toPixel(double t) const { return a * t + b; }
    double toTwips(double p) const { return (p - b) / a; }
};

// The stem [from, to] (pixels, from < to) moved and stretched to whole pixels, at least one wide:
// the scale and offset that take a pixel position there.
std::pair<double, double> fitStem(double from, double to) {
    double s0 = std::round(from), s1 = std::max(s0 + 1, std::round(to));
    double k = (s1 - s0) / (to - from);
    return {k, s0 - from * k};
}

} // namespace

bool gridFits(const Matrix& m) {
    return std::abs(m.b) < 1e-9 && std::abs(m.c) < 1e-9 && m.a > 0 && m.d > 0;
}

ShapeData fitToGrid(const std::vector<PlacedGlyph>& glyphs, const std::vector<PlacedRect>& rects,
                    const std::vector<FillStyle>& fills, const Matrix& m, int gridFit) {
    ShapeData out;
    out.fills = fills;
    const Axis ax{m.a, m.tx}, ay{m.d, m.ty};
    const bool across = gridFit == 1;
    for (const PlacedGlyph& g : glyphs) {
        // Pixel position of a glyph unit u: origin + u * unit, then fitted by (k, c): p * k + c.
        double ox = ax.toPixel(g.x), oy = std::round(ay.toPixel(g.y));
        if (across)
            ox = std::round(ox);
        const double ux = g.scale * ax.a, uy = g.scale * ay.a;
        const double zx = ux * g.zoneScale, zy = uy * g.zoneScale; // pixels a zone unit
        double kx = 1, cx = 0, ky = 1, cy = 0;
        if (g.zone && g.zone->hasX && across && g.zone->width > 0)
            std::tie(kx, cx) = fitStem(ox + g.zone->x * zx, ox + (g.zone->x + g.zone->width) * zx);
        if (g.zone && g.zone->hasY && g.zone->height > 0)
            std::tie(ky, cy) = fitStem(oy - (g.zone->y + g.zone->height) * zy, oy - g.zone->y * zy);
        // Back to twips: x = (((ox + u * ux) * kx + cx) - b) / a.
        const double sx = ux * kx / ax.a, sy = uy * ky / ay.a;
        const double x = ax.toTwips(ox * kx + cx), y = ay.toTwips(oy * ky + cy);
        addGlyphScaled(out, *g.glyph, sx, sy, x, y, g.fill);
    }
    const double k = kGlyphUnitsPerTwip;
    for (const PlacedRect& r : rects) {
        auto snapX = [&](double t) { return across ? ax.toTwips(std::round(ax.toPixel(t))) : t; };
        auto snapY = [&](double t) { return ay.toTwips(std::round(ay.toPixel(t))); };
        double x0 = snapX(r.x0), x1 = snapX(r.x1), y0 = snapY(r.y0), y1 = snapY(r.y1);
        if (y1 <= y0)
            y1 = ay.toTwips(ay.toPixel(y0) + 1);
        if (x1 <= x0)
            continue;
        Path p;
        p.fill0 = r.fill;
        p.start = Point{x0 * k, y0 * k};
        for (Point to :
             {Point{x1 * k, y0 * k}, Point{x1 * k, y1 * k}, Point{x0 * k, y1 * k}, Point{x0 * k, y0 * k}})
            p.edges.push_back({{}, to, false});
        out.paths.push_back(std::move(p));
    }
    return out;
}

} // namespace spoolmar
