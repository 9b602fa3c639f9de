#include "paint_style.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "bitmap_spans.h"
#include "premultiplied_transform.h"

#include <algorithm>
#include <cmath>

namespace spoolmar {

PremulColor premultiply(RGBA c) {
    auto mul = [&](uint8_t v) { return static_cast<uint8_t>((v * c.a + 127) / 255); };
    return {mul(c.r), mul(c.g), mul(c.b), c.a};
}

namespace {

double toLinear(double v) {
    v /= 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double fromLinear(double v) {
    v = v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    return std::clamp(v * 255.0, 0.0, 255.0);
}

} // namespace

void buildGradientTable(const Gradient& gradient, const ColorTransform& cx, GradientTable* table) {
    const auto& recs = gradient.records;
    if (recs.empty()) {
        table->fill(PremulColor{});
        return;
    }
    const bool linearRgb = gradient.interpolation == InterpolationMode::Linear;
    size_t next = 0; // first record with ratio >= i
    for (int i = 0; i < 256; ++i) {
        while (next < recs.size() && recs[next].ratio < i)
            ++next;
        RGBA c;
        if (next == 0) {
            c = recs.front().color;
        } else if (next >= recs.size()) {
            c = recs.back().color;
        } else {
            const GradientRecord& a = recs[next - 1];
            const GradientRecord& b = recs[next];
            double span = b.ratio - a.ratio;
            double t = span <= 0 ? 1.0 : (i - a.ratio) / span;
            auto mix = [&](uint8_t x, uint8_t y) -> uint8_t {
                double v =
                    linearRgb ? fromLinear(toLinear(x) + (toLinear(y) - toLinear(x)) * t) : x + (y - x) * t;
                return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
            };
            auto mixAlpha = [&](uint8_t x, uint8_t y) -> uint8_t {
                return static_cast<uint8_t>(std::clamp(std::lround(x + (y - x) * t), 0L, 255L));
            };
            c = {mix(a.color.r, b.color.r), mix(a.color.g, b.color.g), mix(a.color.b, b.color.b),
                 mixAlpha(a.color.a, b.color.a)};
        }
        (*table)[i] = premultiply(cx.apply(c));
    }
}

namespace {

constexpr double kGradientHalf = 16384.0;

inline double spreadT(double t, SpreadMode mode) {
    switch (mode) {
    case SpreadMode::Pad:
        return std::clamp(t, 0.0, 1.0);
    case SpreadMode::Repeat:
        return t - std::floor(t);
    case SpreadMode::Reflect: {
        double m = t - 2.0 * std::floor(t / 2.0);
        return m > 1.0 ? 2.0 - m : m;
    }
    }
    return std::clamp(t, 0.0, 1.0);
}

inline int tableIndex(double t) {
    if (!(t >= 0)) // NaN too
        return 0;
    if (t >= 1)
        return 255;
    return static_cast<int>(t * 255.0 + 0.5);
}

// Pad-spread linear and radial gradients four pixels at a time: positions fu, fv (in half sides of
// the gradient square) stepping by dfu, dfv a pixel. Returns how many pixels it did.
unsigned padSpan(const GradientTable& t, bool radial, float fu, float fv, float dfu, float dfv,
                 PremulColor* out, unsigned len) {
#if defined(__SSE2__)
    const __m128 steps = _mm_set_ps(3, 2, 1, 0);
    __m128 u = _mm_add_ps(_mm_set1_ps(fu), _mm_mul_ps(steps, _mm_set1_ps(dfu)));
    __m128 v = _mm_add_ps(_mm_set1_ps(fv), _mm_mul_ps(steps, _mm_set1_ps(dfv)));
    const __m128 du4 = _mm_set1_ps(dfu * 4), dv4 = _mm_set1_ps(dfv * 4);
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f);
    const __m128 k255 = _mm_set1_ps(255.0f);
    const uint32_t* table = reinterpret_cast<const uint32_t*>(t.data());
    unsigned i = 0;
    for (; i + 4 <= len; i += 4) {
        __m128 g = radial ? _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(u, u), _mm_mul_ps(v, v)))
                          : _mm_mul_ps(_mm_add_ps(u, one), half);
        g = _mm_min_ps(_mm_max_ps(g, zero), one); // max(NaN, 0) is 0
        const __m128i index = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(g, k255), half));
        alignas(16) int32_t at[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(at), index);
        const __m128i colors = _mm_set_epi32(static_cast<int>(table[at[3]]), static_cast<int>(table[at[2]]),
                                             static_cast<int>(table[at[1]]), static_cast<int>(table[at[0]]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), colors);
        u = _mm_add_ps(u, du4);
        v = _mm_add_ps(v, dv4);
    }
    return i;
#else
    (void)t, (void)radial, (void)fu, (void)fv, (void)dfu, (void)dfv, (void)out, (void)len;
    return 0;
#endif
}

} // namespace

void PaintStyle::generate(PremulColor* out, int x, int y, unsigned len) const {
    if (kind == PaintKind::Solid) {
        std::fill(out, out + len, color);
        return;
    }
    const double py = y + 0.5;
    double u = inverse.a * (x + 0.5) + inverse.c * py + inverse.tx;
    double v = inverse.b * (x + 0.5) + inverse.d * py + inverse.ty;
    const double du = inverse.a, dv = inverse.b;
    if (kind == PaintKind::Bitmap) {
        BitmapSpanSource source;
        if (bitmap && !bitmap->isNull()) {
            source.bits = reinterpret_cast<const uint32_t*>(bitmap->constBits());
            source.width = bitmap->width();
            source.height = bitmap->height();
            source.stride = static_cast<int>(bitmap->bytesPerLine() / 4);
        }
        source.inverse = inverse;
        source.repeat = repeat;
        source.smooth = smooth;
        generateBitmapSpan(source, out, x, y, len);
        if (transformColors && source.bits)
            PremultipliedTransform(cx).apply(out, len);
        return;
    }
    const GradientTable& t = *table;
    // The gradient square is -16384..16384; work in units of its half side.
    const float k = static_cast<float>(1.0 / kGradientHalf);
    float fu = static_cast<float>(u) * k, fv = static_cast<float>(v) * k;
    const float dfu = static_cast<float>(du) * k, dfv = static_cast<float>(dv) * k;
    auto fillSpan = [&](auto position) {
        switch (spread) {
        case SpreadMode::Pad:
            for (unsigned i = 0; i < len; ++i, fu += dfu, fv += dfv) {
                float g = position(fu, fv);
                g = g > 0 ? (g < 1 ? g : 1) : 0; // NaN too
                out[i] = t[static_cast<int>(g * 255.0f + 0.5f)];
            }
            break;
        default:
            for (unsigned i = 0; i < len; ++i, fu += dfu, fv += dfv)
                out[i] = t[tableIndex(spreadT(position(fu, fv), spread))];
            break;
        }
    };
    if (spread == SpreadMode::Pad && (kind == PaintKind::Linear || kind == PaintKind::Radial)) {
        const unsigned done = padSpan(t, kind == PaintKind::Radial, fu, fv, dfu, dfv, out, len);
        out += done;
        len -= done;
        fu += dfu * static_cast<float>(done);
        fv += dfv * static_cast<float>(done);
    }
    if (kind == PaintKind::Linear) {
        fillSpan([](float x, float) { return (x + 1.0f) * 0.5f; });
    } else if (kind == PaintKind::Radial) {
        fillSpan([](float x, float y) { return std::sqrt(x * x + y * y); });
    } else {
        // Focal: the ray from the focal point through the pixel meets the unit circle at distance s;
        // the pixel's place on the gradient is its distance from the focus over s.
        const float f = static_cast<float>(focal);
        fillSpan([f](float x, float y) {
            float dx = x - f, dy = y;
            float dd = dx * dx + dy * dy;
            if (dd < 1e-12f)
                return 0.0f;
            float fd = f * dx;
            float disc = fd * fd - dd * (f * f - 1);
            float s = (-fd + std::sqrt(disc > 0 ? disc : 0)) / dd;
            return s > 0 ? 1.0f / s : 1.0f;
        });
    }
}

PaintStyle preparePaint(const FillStyle& fill, const Matrix& toPixels, const ColorTransform& cx,
                        std::shared_ptr<const QImage> bitmap, bool smoothAllowed, const TableLookup& tables) {
    PaintStyle p;
    if (fill.type == FillType::Solid) {
        p.color = premultiply(cx.apply(fill.color));
        return p;
    }
    p.inverse = (toPixels * fill.matrix).inverted();
    p.cx = cx;
    if (isGradient(fill.type)) {
        p.kind = fill.type == FillType::LinearGradient   ? PaintKind::Linear
                 : fill.type == FillType::RadialGradient ? PaintKind::Radial
                                                         : PaintKind::Focal;
        p.spread = fill.gradient.spread;
        p.focal = std::clamp(fill.gradient.focalPoint, -0.998, 0.998);
        if (tables) {
            p.table = tables(fill.gradient, cx);
        } else {
            auto table = std::make_shared<GradientTable>();
            buildGradientTable(fill.gradient, cx, table.get());
            p.table = std::move(table);
        }
        return p;
    }
    p.kind = PaintKind::Bitmap;
    p.bitmap = std::move(bitmap);
    p.repeat = fill.type == FillType::RepeatingBitmap || fill.type == FillType::NonSmoothedRepeatingBitmap;
    p.smooth =
        smoothAllowed && (fill.type == FillType::RepeatingBitmap || fill.type == FillType::ClippedBitmap);
    p.transformColors = !cx.isIdentity();
    return p;
}

} // namespace spoolmar
