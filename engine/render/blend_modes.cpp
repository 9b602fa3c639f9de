#include "engine/render/blend_modes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace spoolmar {

namespace {

// B of the mode for one colour channel, in 255ths squared.
template <BlendMode mode> inline int mix(int s, int d, int sa, int da) {
    switch (mode) {
    case BlendMode::Multiply:
        return s * d;
    case BlendMode::Screen:
        return s * da + d * sa - s * d;
    case BlendMode::Lighten:
        return std::max(s * da, d * sa);
    case BlendMode::Darken:
        return std::min(s * da, d * sa);
    case BlendMode::Difference:
        return std::abs(s * da - d * sa);
    case BlendMode::Add:
        return std::min(sa * da, s * da + d * sa);
    case BlendMode::Subtract:
        return std::max(0, d * sa - s * da);
    case BlendMode::Invert:
        return sa * (da - d);
    case BlendMode::HardLight:
        return 2 * s <= sa ? 2 * s * d : sa * da - 2 * (da - d) * (sa - s);
    case BlendMode::Overlay:
        return 2 * d <= da ? 2 * s * d : sa * da - 2 * (da - d) * (sa - s);
    default:
        return s * da + d * sa - s * d; // not reached: the other modes are not separable
    }
}

// A separable mode on one pixel.
template <BlendMode mode> inline uint32_t blendSeparable(uint32_t source, uint32_t backdrop) {
    const int sa = int(alphaOf(source)), da = int(alphaOf(backdrop));
    if (sa == 0)
        return backdrop;
    const int ra = sa + da - int(div255(uint32_t(sa * da)));
    auto channel = [&](int shift) {
        int s = int(source >> shift & 0xFF), d = int(backdrop >> shift & 0xFF);
        int v = s * (255 - da) + d * (255 - sa) + mix<mode>(s, d, sa, da);
        return uint32_t(std::min(ra, int(div255(uint32_t(std::max(v, 0))))));
    };
    return packArgb(uint32_t(ra), channel(16), channel(8), channel(0));
}

template <BlendMode mode> inline uint32_t blendOne(uint32_t s, uint32_t d) {
    if constexpr (mode == BlendMode::Normal || mode == BlendMode::Layer)
        return alphaOf(s) == 255 ? s : alphaOf(s) == 0 ? d : overPixel(s, d);
    else if constexpr (mode == BlendMode::Alpha)
        return scalePixel(d, alphaOf(s));
    else if constexpr (mode == BlendMode::Erase)
        return scalePixel(d, 255 - alphaOf(s));
    else
        return blendSeparable<mode>(s, d);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define SPOOLMAR_WIDE_OVER 1
// overFourPixels() eight pixels at a time, where the processor has AVX2; from d[i] on while eight are
// left, moving i on.
__attribute__((target("avx2"))) void overRowWide(uint32_t* d, const uint32_t* s, int n, int& i) {
    const __m256i zero = _mm256_setzero_si256(), ones = _mm256_set1_epi16(255), half = _mm256_set1_epi16(128);
    const __m256i opaque = _mm256_set1_epi32(int32_t(0xFF000000u));
    for (; i + 8 <= n; i += 8) {
        const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        if (_mm256_testz_si256(sv, sv))
            continue; // all clear: the backdrop stays
        auto* dp = reinterpret_cast<__m256i*>(d + i);
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(sv, opaque), opaque)) == -1) {
            _mm256_storeu_si256(dp, sv); // all opaque: the source replaces it
            continue;
        }
        const __m256i dv = _mm256_loadu_si256(dp);
        const __m256i slo = _mm256_unpacklo_epi8(sv, zero), shi = _mm256_unpackhi_epi8(sv, zero);
        const __m256i klo =
            _mm256_sub_epi16(ones, _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(slo, 0xFF), 0xFF));
        const __m256i khi =
            _mm256_sub_epi16(ones, _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(shi, 0xFF), 0xFF));
        __m256i tlo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(dv, zero), klo), half);
        __m256i thi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(dv, zero), khi), half);
        tlo = _mm256_srli_epi16(_mm256_add_epi16(tlo, _mm256_srli_epi16(tlo, 8)), 8);
        thi = _mm256_srli_epi16(_mm256_add_epi16(thi, _mm256_srli_epi16(thi, 8)), 8);
        _mm256_storeu_si256(dp, _mm256_add_epi8(sv, _mm256_packus_epi16(tlo, thi)));
    }
}

bool hasWideOver() {
    static const bool wide = __builtin_cpu_supports("avx2");
    return wide;
}
#endif

template <BlendMode mode> void blendRow(uint32_t* d, const uint32_t* s, int n) {
    int i = 0;
#if defined(SPOOLMAR_WIDE_OVER)
    if constexpr (mode == BlendMode::Normal || mode == BlendMode::Layer)
        if (hasWideOver())
            overRowWide(d, s, n, i);
#endif
#if defined(__SSE2__)
    if constexpr (mode == BlendMode::Normal || mode == BlendMode::Layer) {
        const __m128i zero = _mm_setzero_si128(), opaque = _mm_set1_epi32(int32_t(0xFF000000u));
        for (; i + 4 <= n; i += 4) {
            __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            // All clear: the backdrop stays; all opaque: the source replaces it.
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(sv, zero)) == 0xFFFF)
                continue;
            __m128i* dp = reinterpret_cast<__m128i*>(d + i);
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(sv, opaque), opaque)) == 0xFFFF)
                _mm_storeu_si128(dp, sv);
            else
                _mm_storeu_si128(dp, overFourPixels(sv, _mm_loadu_si128(dp)));
        }
    }
#endif
    for (; i < n; ++i)
        d[i] = blendOne<mode>(s[i], d[i]);
}

// Calls f with the mode as a template argument.
template <class F> auto withMode(BlendMode mode, F&& f) {
    switch (mode) {
    case BlendMode::Multiply:
        return f.template operator()<BlendMode::Multiply>();
    case BlendMode::Screen:
        return f.template operator()<BlendMode::Screen>();
    case BlendMode::Lighten:
        return f.template operator()<BlendMode::Lighten>();
    case BlendMode::Darken:
        return f.template operator()<BlendMode::Darken>();
    case BlendMode::Difference:
        return f.template operator()<BlendMode::Difference>();
    case BlendMode::Add:
        return f.template operator()<BlendMode::Add>();
    case BlendMode::Subtract:
        return f.template operator()<BlendMode::Subtract>();
    case BlendMode::Invert:
        return f.template operator()<BlendMode::Invert>();
    case BlendMode::Alpha:
        return f.template operator()<BlendMode::Alpha>();
    case BlendMode::Erase:
        return f.template operator()<BlendMode::Erase>();
    case BlendMode::Overlay:
        return f.template operator()<BlendMode::Overlay>();
    case BlendMode::HardLight:
        return f.template operator()<BlendMode::HardLight>();
    default:
        return f.template operator()<BlendMode::Normal>();
    }
}

} // namespace

uint32_t blendPixel(uint32_t source, uint32_t backdrop, BlendMode mode) {
    return withMode(mode, [&]<BlendMode M>() { return blendOne<M>(source, backdrop); });
}

void blendLayer(const PixelView& backdrop, const PixelLayer& source, BlendMode mode) {
    PixelBox common = backdrop.box.intersected(source.box());
    if (mode == BlendMode::Alpha) {
        for (int y = backdrop.box.y0; y < backdrop.box.y1; ++y) {
            uint32_t* row = backdrop.row(y);
            for (int x = backdrop.box.x0; x < backdrop.box.x1; ++x) {
                bool inside = y >= common.y0 && y < common.y1 && x >= common.x0 && x < common.x1;
                if (!inside)
                    row[x - backdrop.box.x0] = 0;
            }
        }
    }
    if (common.empty())
        return;
    for (int y = common.y0; y < common.y1; ++y) {
        uint32_t* d = backdrop.row(y) + (common.x0 - backdrop.box.x0);
        const uint32_t* s = source.row(y - source.y) + (common.x0 - source.x);
        const int n = common.width();
        withMode(mode, [&]<BlendMode M>() { blendRow<M>(d, s, n); });
    }
}

} // namespace spoolmar
