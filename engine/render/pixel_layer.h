// A rectangle of premultiplied ARGB pixels placed in device space: what a filtered or blended instance
// is drawn into before it is filtered and composited. Pixels are 0xAARRGGBB words, as
// QImage::Format_ARGB32_Premultiplied stores them, so a layer can be wrapped by an image without copying.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace spoolmar {

// A box of device pixels, x1 and y1 excluded; empty when x1 <= x0 or y1 <= y0.
struct PixelBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool operator==(const PixelBox&) const = default;

    int width() const { return std::max(0, x1 - x0); }
    int height() const { return std::max(0, y1 - y0); }
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    PixelBox grown(int left, int top, int right, int bottom) const {
        return {x0 - left, y0 - top, x1 + right, y1 + bottom};
    }
    PixelBox shifted(int dx, int dy) const { return {x0 + dx, y0 + dy, x1 + dx, y1 + dy}; }
    PixelBox intersected(const PixelBox& o) const {
        return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    }
    // The smallest box holding both (an empty box adds nothing).
    PixelBox united(const PixelBox& o) const {
        if (empty())
            return o;
        if (o.empty())
            return *this;
        return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
    }
};

// Layers larger than this many pixels (64 MB) are not made: filters and blends of such an instance
// are left out and it is drawn directly.
inline constexpr int64_t kMaxLayerPixels = 16ll * 1024 * 1024;

struct PixelLayer {
    int x = 0, y = 0; // device position of the top-left pixel
    int width = 0, height = 0;
    std::vector<uint32_t> pixels; // rows of `width`, top first; transparent is 0

    PixelBox box() const { return {x, y, x + width, y + height}; }
    bool empty() const { return width <= 0 || height <= 0; }
    uint32_t* row(int r) { return pixels.data() + size_t(r) * size_t(width); }
    const uint32_t* row(int r) const { return pixels.data() + size_t(r) * size_t(width); }
    // The pixel at device position (px, py), transparent outside the layer.
    uint32_t at(int px, int py) const {
        px -= x;
        py -= y;
        if (px < 0 || py < 0 || px >= width || py >= height)
            return 0;
        return pixels[size_t(py) * size_t(width) + size_t(px)];
    }

    // A transparent layer covering `box`, or an empty layer when the box is empty or past kMaxLayerPixels.
    static PixelLayer covering(const PixelBox& box);
};

// Whether a layer of `box` may be made (not empty, within kMaxLayerPixels).
bool layerFits(const PixelBox& box);

// `layer` moved into a layer covering `box`: pixels outside it are dropped, new ones are transparent.
// Leaves the layer as it is when the box cannot be made.
void resizeLayer(PixelLayer& layer, const PixelBox& box);

// Channels of a packed pixel, and packing them.
inline uint32_t alphaOf(uint32_t p) {
    return p >> 24;
}
inline uint32_t redOf(uint32_t p) {
    return (p >> 16) & 0xFF;
}
inline uint32_t greenOf(uint32_t p) {
    return (p >> 8) & 0xFF;
}
inline uint32_t blueOf(uint32_t p) {
    return p & 0xFF;
}
inline uint32_t packArgb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return a << 24 | r << 16 | g << 8 | b;
}

// x / 255 rounded, for x in [0, 255 * 255 * 2].
inline uint32_t div255(uint32_t x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}

// A premultiplied pixel scaled by a / 255 (every channel).
inline uint32_t scalePixel(uint32_t p, uint32_t a) {
    return packArgb(div255(alphaOf(p) * a), div255(redOf(p) * a), div255(greenOf(p) * a),
                    div255(blueOf(p) * a));
}

// Premultiplied source-over: s + d * (1 - sa).
inline uint32_t overPixel(uint32_t s, uint32_t d) {
    uint32_t k = 255 - alphaOf(s);
    return packArgb(alphaOf(s) + div255(alphaOf(d) * k), redOf(s) + div255(redOf(d) * k),
                    greenOf(s) + div255(greenOf(d) * k), blueOf(s) + div255(blueOf(d) * k));
}

#if defined(__SSE2__)
// overPixel() of four pixels at once (exact: the products and their rounding fit 16-bit lanes).
inline __m128i overFourPixels(__m128i s, __m128i d) {
    const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi16(255), half = _mm_set1_epi16(128);
    auto part = [&](__m128i s16, __m128i d16) {
        __m128i k = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s16, 0xFF), 0xFF); // each pixel's alpha
        __m128i t = _mm_add_epi16(_mm_mullo_epi16(d16, _mm_sub_epi16(ones, k)), half);
        return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
    };
    __m128i lo = part(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
    __m128i hi = part(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
    return _mm_add_epi8(s, _mm_packus_epi16(lo, hi));
}
#endif

// An unpremultiplied colour premultiplied and packed.
inline uint32_t premultiplied(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return packArgb(a, div255(r * a), div255(g * a), div255(b * a));
}

} // namespace spoolmar
