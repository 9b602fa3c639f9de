// Source-over blending of premultiplied colours into a premultiplied ARGB32 band, with the span calls
// AGG's scanline renderers make (blend_solid_hspan, blend_hline, blend_color_hspan). Spans arrive
// already clipped by the rasterizer. Two channels are blended per multiply.
#pragma once

#include <agg_basics.h>
#include <agg_color_rgba.h>

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace spoolmar {

class FastBandRenderer {
public:
    using color_type = agg::rgba8;

    FastBandRenderer(uint8_t* firstRow, int stride, int width, int height)
        : rows_(firstRow), stride_(stride), width_(width), height_(height) {}

    uint8_t* firstRow() const { return rows_; }
    int stride() const { return stride_; }

    void blend_solid_hspan(int x, int y, unsigned len, const color_type& c, const agg::int8u* covers) {
        if (!clip(x, y, len, covers))
            return;
        blendCovered(row(y) + x, pack(c), covers, len);
    }

    void blend_hline(int x1, int y, int x2, const color_type& c, agg::int8u cover) {
        if (x2 < x1)
            return;
        unsigned len = static_cast<unsigned>(x2 - x1 + 1);
        const agg::int8u* none = nullptr;
        if (!clip(x1, y, len, none))
            return;
        blendRun(row(y) + x1, cover == 255 ? pack(c) : scale(pack(c), cover), len);
    }

    // One colour (packed as the image's pixels) over d[0..len), each pixel scaled by its cover.
    static void blendCovered(uint32_t* d, uint32_t src, const agg::int8u* covers, unsigned len) {
#if defined(__SSE2__)
        const unsigned done = blendSolidSse2(d, src, covers, len);
        d += done;
        covers += done;
        len -= done;
#endif
        if ((src >> 24) == 255) {
            for (unsigned i = 0; i < len; ++i) {
                unsigned cover = covers[i];
                d[i] = cover == 255 ? src : over(scale(src, cover), d[i]);
            }
        } else {
            for (unsigned i = 0; i < len; ++i)
                d[i] = over(covers[i] == 255 ? src : scale(src, covers[i]), d[i]);
        }
    }

    // One colour (packed), already scaled by its cover, over d[0..len).
    static void blendRun(uint32_t* d, uint32_t src, unsigned len) {
        if ((src >> 24) == 255) {
            unsigned i = 0;
#if defined(__SSE2__)
            const __m128i src4 = _mm_set1_epi32(static_cast<int>(src));
            for (; i + 4 <= len; i += 4)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), src4);
#endif
            for (; i < len; ++i)
                d[i] = src;
            return;
        }
        if ((src >> 24) == 0 && src == 0)
            return;
        const uint32_t keep = 256 - alphaScale(src >> 24);
        unsigned i = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128(), keep16 = _mm_set1_epi16(static_cast<short>(keep));
        const __m128i src4 = _mm_set1_epi32(static_cast<int>(src));
        for (; i + 4 <= len; i += 4) {
            __m128i* dp = reinterpret_cast<__m128i*>(d + i);
            const __m128i dst = _mm_loadu_si128(dp);
            const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(dst, zero), keep16), 8);
            const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(dst, zero), keep16), 8);
            _mm_storeu_si128(dp, _mm_add_epi32(src4, _mm_packus_epi16(lo, hi)));
        }
#endif
        for (; i < len; ++i)
            d[i] = src + mul(d[i], keep);
    }

    // A colour packed as the image's pixels, scaled by a cover.
    static uint32_t packed(const color_type& c, agg::int8u cover) {
        return cover == 255 ? pack(c) : scale(pack(c), cover);
    }

    void blend_color_hspan(int x, int y, unsigned len, const color_type* colors, const agg::int8u* covers,
                           agg::int8u cover = agg::cover_full) {
        int x0 = x;
        if (!clip(x, y, len, covers))
            return;
        colors += x - x0;
        blendColors(row(y) + x, colors, covers, cover, len);
    }

    // Source-over of `len` colours onto d, each scaled by its cover (covers[i], or `cover` for all
    // when covers is null).
    static void blendColors(uint32_t* d, const color_type* colors, const agg::int8u* covers, agg::int8u cover,
                            unsigned len) {
        unsigned i = 0;
#if defined(__SSE2__)
        i = blendColorsSse2(d, colors, covers, cover, len);
#endif
        for (; i < len; ++i) {
            uint32_t s = pack(colors[i]);
            unsigned c = covers ? covers[i] : cover;
            d[i] = over(c == 255 ? s : scale(s, c), d[i]);
        }
    }

private:
    // Cuts a span to the band; false when nothing is left. Moves `covers` along with the start.
    bool clip(int& x, int y, unsigned& len, const agg::int8u*& covers) const {
        if (y < 0 || y >= height_ || len == 0)
            return false;
        int end = x + static_cast<int>(len);
        int cx = x < 0 ? 0 : x;
        int ce = end > width_ ? width_ : end;
        if (ce <= cx)
            return false;
        if (covers)
            covers += cx - x;
        x = cx;
        len = static_cast<unsigned>(ce - cx);
        return true;
    }

    uint32_t* row(int y) const {
        return reinterpret_cast<uint32_t*>(rows_ + static_cast<ptrdiff_t>(y) * stride_);
    }

    static uint32_t pack(const color_type& c) {
        return uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
    }
    // 0..255 to 0..256, so that 255 keeps a value whole.
    static uint32_t alphaScale(uint32_t v) {
        return v + (v >> 7);
    }
    // Each channel times f/256, f in 0..256.
    static uint32_t mul(uint32_t p, uint32_t f) {
        uint32_t rb = (((p & 0x00FF00FFu) * f) >> 8) & 0x00FF00FFu;
        uint32_t ag = (((p >> 8) & 0x00FF00FFu) * f) & 0xFF00FF00u;
        return rb | ag;
    }
    static uint32_t scale(uint32_t p, unsigned cover) {
        return mul(p, alphaScale(cover));
    }
    static uint32_t over(uint32_t s, uint32_t d) {
        uint32_t a = s >> 24;
        if (a == 255)
            return s;
        if (s == 0)
            return d;
        return s + mul(d, 256 - alphaScale(a));
    }

#if defined(__SSE2__)
    // Four pixels at a time in 16-bit lanes, the same arithmetic as mul() and over(); returns how many
    // pixels it did.
    static unsigned blendColorsSse2(uint32_t* d, const color_type* colors, const agg::int8u* covers,
                                    agg::int8u cover, unsigned len) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i k256 = _mm_set1_epi16(256);
        const __m128i opaqueAlpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
        unsigned i = 0;
        for (; i + 4 <= len; i += 4) {
            __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colors + i)); // r g b a
            uint32_t c4;
            if (covers)
                std::memcpy(&c4, covers + i, 4);
            else
                c4 = cover * 0x01010101u;
            // From AGG's r, g, b, a order to the image's b, g, r, a.
            __m128i sLo = _mm_shufflehi_epi16(_mm_shufflelo_epi16(_mm_unpacklo_epi8(s, zero), 0xC6), 0xC6);
            __m128i sHi = _mm_shufflehi_epi16(_mm_shufflelo_epi16(_mm_unpackhi_epi8(s, zero), 0xC6), 0xC6);
            if (c4 != 0xFFFFFFFFu) {
                __m128i c = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(c4)), zero);
                c = _mm_add_epi16(c, _mm_srli_epi16(c, 7)); // 0..256
                c = _mm_unpacklo_epi16(c, c);
                sLo = _mm_srli_epi16(_mm_mullo_epi16(sLo, _mm_unpacklo_epi32(c, c)), 8);
                sHi = _mm_srli_epi16(_mm_mullo_epi16(sHi, _mm_unpackhi_epi32(c, c)), 8);
            }
            __m128i src = _mm_packus_epi16(sLo, sHi);
            const int opaque =
                _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(src, opaqueAlpha), opaqueAlpha));
            __m128i* dp = reinterpret_cast<__m128i*>(d + i);
            if (opaque == 0xFFFF) {
                _mm_storeu_si128(dp, src);
                continue;
            }
            __m128i dst = _mm_loadu_si128(dp);
            auto keep = [&](__m128i s16) {
                __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s16, 0xFF), 0xFF);
                return _mm_sub_epi16(k256, _mm_add_epi16(a, _mm_srli_epi16(a, 7)));
            };
            __m128i dLo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(dst, zero), keep(sLo)), 8);
            __m128i dHi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(dst, zero), keep(sHi)), 8);
            _mm_storeu_si128(dp, _mm_add_epi8(src, _mm_packus_epi16(dLo, dHi)));
        }
        return i;
    }
#endif

#if defined(__SSE2__)
    // One colour (packed) over four pixels at a time, each scaled by its cover first: the arithmetic
    // of scale() and over(), which for a cover of 255 keep the colour whole; returns how many pixels
    // it did.
    static unsigned blendSolidSse2(uint32_t* d, uint32_t src, const agg::int8u* covers, unsigned len) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i k256 = _mm_set1_epi16(256);
        const __m128i s4 = _mm_set1_epi32(static_cast<int>(src));
        const __m128i s16 = _mm_unpacklo_epi8(s4, zero);
        const bool opaque = (src >> 24) == 255;
        const __m128i keepWhole = _mm_set1_epi16(static_cast<short>(256 - alphaScale(src >> 24)));
        unsigned i = 0;
        for (; i + 4 <= len; i += 4) {
            uint32_t c4;
            std::memcpy(&c4, covers + i, 4);
            __m128i* dp = reinterpret_cast<__m128i*>(d + i);
            if (c4 == 0)
                continue;
            if (c4 == 0xFFFFFFFFu) {
                // Whole cover keeps the colour whole: only the destination is scaled.
                if (opaque) {
                    _mm_storeu_si128(dp, s4);
                } else {
                    const __m128i dst = _mm_loadu_si128(dp);
                    const __m128i dLo =
                        _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(dst, zero), keepWhole), 8);
                    const __m128i dHi =
                        _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(dst, zero), keepWhole), 8);
                    _mm_storeu_si128(dp, _mm_add_epi32(s4, _mm_packus_epi16(dLo, dHi)));
                }
                continue;
            }
            __m128i c = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(c4)), zero);
            c = _mm_add_epi16(c, _mm_srli_epi16(c, 7)); // 0..256
            c = _mm_unpacklo_epi16(c, c);
            const __m128i sLo = _mm_srli_epi16(_mm_mullo_epi16(s16, _mm_unpacklo_epi32(c, c)), 8);
            const __m128i sHi = _mm_srli_epi16(_mm_mullo_epi16(s16, _mm_unpackhi_epi32(c, c)), 8);
            auto keep = [&](__m128i v) {
                __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xFF), 0xFF);
                return _mm_sub_epi16(k256, _mm_add_epi16(a, _mm_srli_epi16(a, 7)));
            };
            const __m128i dst = _mm_loadu_si128(dp);
            const __m128i dLo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(dst, zero), keep(sLo)), 8);
            const __m128i dHi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(dst, zero), keep(sHi)), 8);
            _mm_storeu_si128(dp, _mm_add_epi32(_mm_packus_epi16(sLo, sHi), _mm_packus_epi16(dLo, dHi)));
        }
        return i;
    }
#endif

    uint8_t* rows_;
    int stride_, width_, height_;
};

} // namespace spoolmar
