#include "engine/render/shadow_filters.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/render/box_blur.h"

namespace spoolmar {

namespace {

// Where the effect goes, from the filter's flags.
enum class Placement { Under, Knockout, Alone, Inside, InsideAlone, Over };

Placement placementOf(const FilterFlags& f) {
    if (f.onTop) // drawn inside and outside the object, over it
        return f.knockout || !f.compositeSource ? Placement::Alone : Placement::Over;
    if (f.inner) // inside the object only, over it
        return f.knockout || !f.compositeSource ? Placement::InsideAlone : Placement::Inside;
    // outside the object only, under it
    if (f.knockout)
        return Placement::Knockout;
    return f.compositeSource ? Placement::Under : Placement::Alone;
}

// The effect `e` and the object `s` composited, both premultiplied.
template <Placement P> inline uint32_t compose(uint32_t e, uint32_t s) {
    uint32_t sa = alphaOf(s);
    switch (P) {
    case Placement::Under:
        return overPixel(s, e);
    case Placement::Knockout:
        return scalePixel(e, 255 - sa);
    case Placement::Alone:
        return e;
    case Placement::InsideAlone:
        return scalePixel(e, sa);
    case Placement::Over:
        return overPixel(e, s);
    case Placement::Inside: {
        uint32_t inside = scalePixel(e, sa), k = 255 - alphaOf(e);
        return packArgb(alphaOf(inside) + div255(sa * k), redOf(inside) + div255(redOf(s) * k),
                        greenOf(inside) + div255(greenOf(s) * k), blueOf(inside) + div255(blueOf(s) * k));
    }
    }
    return s;
}

// The plane the effect is made from: the layer's alpha (inverted inside inner shadows and glows) over
// a box `margin` larger each way, filled with `fill` outside the layer.
struct Plane {
    PixelBox box;
    std::vector<uint8_t> values;
    uint8_t fill = 0;
};

Plane alphaPlane(const PixelLayer& layer, bool inverted, int marginX, int marginY) {
    Plane p;
    p.fill = inverted ? 255 : 0;
    p.box = layer.box().grown(marginX, marginY, marginX, marginY);
    const size_t stride = size_t(p.box.width());
    // Filled only where the layer does not write: the margins.
    p.values.resize(stride * size_t(p.box.height()));
    std::fill(p.values.begin(), p.values.begin() + ptrdiff_t(stride * size_t(marginY)), p.fill);
    std::fill(p.values.end() - ptrdiff_t(stride * size_t(marginY)), p.values.end(), p.fill);
    for (int y = 0; y < layer.height; ++y) {
        const uint32_t* src = layer.row(y);
        uint8_t* row = p.values.data() + size_t(y + marginY) * stride;
        std::fill(row, row + marginX, p.fill);
        std::fill(row + marginX + layer.width, row + stride, p.fill);
        uint8_t* dst = row + marginX;
        for (int x = 0; x < layer.width; ++x)
            dst[x] = uint8_t(inverted ? 255 - alphaOf(src[x]) : alphaOf(src[x]));
    }
    return p;
}

} // namespace

PixelBox shadowBox(const ShadowEffect& effect, const PixelBox& box) {
    if (box.empty() || (effect.flags.inner && !effect.flags.onTop))
        return box;
    int rx = blurReach(effect.blurX, effect.passes), ry = blurReach(effect.blurY, effect.passes);
    if (effect.bevel) {
        int gx = rx + std::abs(effect.dx), gy = ry + std::abs(effect.dy);
        return box.grown(gx, gy, gx, gy);
    }
    return box.united(box.grown(rx, ry, rx, ry).shifted(effect.dx, effect.dy));
}

std::array<uint32_t, 256> gradientTable(const std::vector<GradientStop>& stops) {
    std::array<uint32_t, 256> t{};
    if (stops.empty())
        return t;
    size_t next = 0;
    for (int i = 0; i < 256; ++i) {
        while (next < stops.size() && stops[next].ratio < i)
            ++next;
        RGBA c;
        if (next == 0) {
            c = stops.front().color;
        } else if (next == stops.size()) {
            c = stops.back().color;
        } else {
            const GradientStop &a = stops[next - 1], &b = stops[next];
            int span = b.ratio - a.ratio;
            int w = span > 0 ? (i - a.ratio) * 256 / span : 256;
            auto mix = [&](int u, int v) { return uint8_t((u * (256 - w) + v * w + 128) >> 8); };
            c = {mix(a.color.r, b.color.r), mix(a.color.g, b.color.g), mix(a.color.b, b.color.b),
                 mix(a.color.a, b.color.a)};
        }
        t[size_t(i)] = premultiplied(c.a, c.r, c.g, c.b);
    }
    return t;
}

namespace {

// Rows y0..y1-1 of the layer composited with the effect: colours[plane at pixel - offset] for shadows,
// colours[255 + plane at pixel - offset - plane at pixel + offset] for bevels. The plane holds every
// position looked at.
template <Placement P>
void composeRows(PixelLayer& layer, const Plane& plane, const std::vector<uint32_t>& colours, bool bevel,
                 int dx, int dy, int y0, int y1) {
    const size_t stride = size_t(plane.box.width());
    const int width = layer.width;
    const uint32_t* table = colours.data();
    for (int y = y0; y < y1; ++y) {
        uint32_t* row = layer.row(y);
        int py = layer.y + y - plane.box.y0, px = layer.x - plane.box.x0;
        const uint8_t* behind = plane.values.data() + size_t(py - dy) * stride + size_t(px - dx);
        if (!bevel) {
            int x = 0;
#if defined(__SSE2__)
            if constexpr (P == Placement::Under || P == Placement::Over)
                for (; x + 4 <= width; x += 4) {
                    const __m128i e =
                        _mm_setr_epi32(int32_t(table[behind[x]]), int32_t(table[behind[x + 1]]),
                                       int32_t(table[behind[x + 2]]), int32_t(table[behind[x + 3]]));
                    __m128i* at = reinterpret_cast<__m128i*>(row + x);
                    const __m128i s = _mm_loadu_si128(at);
                    _mm_storeu_si128(at, P == Placement::Under ? overFourPixels(s, e) : overFourPixels(e, s));
                }
#endif
            for (; x < width; ++x)
                row[x] = compose<P>(table[behind[x]], row[x]);
            continue;
        }
        const uint8_t* ahead = plane.values.data() + size_t(py + dy) * stride + size_t(px + dx);
        for (int x = 0; x < width; ++x)
            row[x] = compose<P>(table[size_t(255 + behind[x] - ahead[x])], row[x]);
    }
}

} // namespace

void applyShadow(PixelLayer& layer, const ShadowEffect& effect, const ParallelFor* parallel) {
    if (layer.empty())
        return;
    // Inner shadows and glows blur the object's absence, which goes on past the layer's edge: the plane
    // reaches far enough past it that the blur sees no edge there. It also holds every position an
    // offset looks at.
    bool inverted = effect.flags.inner && !effect.flags.onTop && !effect.bevel;
    int rx = inverted ? blurReach(effect.blurX, effect.passes) : 0;
    int ry = inverted ? blurReach(effect.blurY, effect.passes) : 0;
    Plane plane = alphaPlane(layer, inverted, rx + std::abs(effect.dx), ry + std::abs(effect.dy));
    blurPlane(plane.values, plane.box.width(), plane.box.height(), effect.blurX, effect.blurY, effect.passes,
              parallel);

    // The effect's colour for a blurred alpha (shadows) or an alpha difference offset by 255 (bevels).
    double strength = std::isfinite(effect.strength) ? std::clamp(effect.strength, 0.0, 255.0) : 0.0;
    std::vector<uint32_t> colours(effect.bevel ? 511 : 256);
    for (size_t i = 0; i < colours.size(); ++i) {
        double v = (double(i) - (effect.bevel ? 255 : 0)) * strength;
        int a = int(std::lround(std::clamp(v, -255.0, 255.0)));
        if (!effect.bevel)
            colours[i] =
                effect.gradient ? (*effect.gradient)[size_t(a)] : scalePixel(effect.color, uint32_t(a));
        else if (effect.gradient)
            colours[i] = (*effect.gradient)[size_t(a >= 0 ? 128 + a * 127 / 255 : 128 + a * 128 / 255)];
        else
            colours[i] =
                a >= 0 ? scalePixel(effect.color, uint32_t(a)) : scalePixel(effect.highlight, uint32_t(-a));
    }
    // Bands of rows are tasks.
    constexpr int kRows = 32;
    const Placement placement = placementOf(effect.flags);
    runTasks(parallel, (layer.height + kRows - 1) / kRows, [&](int band) {
        const int y0 = band * kRows, y1 = std::min(layer.height, y0 + kRows);
        switch (placement) {
        case Placement::Under:
            return composeRows<Placement::Under>(layer, plane, colours, effect.bevel, effect.dx, effect.dy,
                                                 y0, y1);
        case Placement::Knockout:
            return composeRows<Placement::Knockout>(layer, plane, colours, effect.bevel, effect.dx, effect.dy,
                                                    y0, y1);
        case Placement::Alone:
            return composeRows<Placement::Alone>(layer, plane, colours, effect.bevel, effect.dx, effect.dy,
                                                 y0, y1);
        case Placement::Inside:
            return composeRows<Placement::Inside>(layer, plane, colours, effect.bevel, effect.dx, effect.dy,
                                                  y0, y1);
        case Placement::InsideAlone:
            return composeRows<Placement::InsideAlone>(layer, plane, colours, effect.bevel, effect.dx,
                                                       effect.dy, y0, y1);
        case Placement::Over:
            return composeRows<Placement::Over>(layer, plane, colours, effect.bevel, effect.dx, effect.dy, y0,
                                                y1);
        }
    });
}

} // namespace spoolmar
