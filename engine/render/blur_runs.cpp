#include "engine/render/blur_runs.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define SPOOLMAR_WIDE_RUNS 1
#endif
#endif

namespace spoolmar {

void markSpans(const std::vector<ChangedSpan>& spans, std::vector<ChangedSpan>& marks) {
    for (const ChangedSpan& s : spans) {
        auto at = std::lower_bound(marks.begin(), marks.end(), s.from,
                                   [](const ChangedSpan& m, int from) { return m.to < from; });
        if (at != marks.end() && at->from <= s.to) {
            at->from = std::min(at->from, s.from);
            at->to = std::max(at->to, s.to);
            auto next = at + 1;
            while (next != marks.end() && next->from <= at->to) {
                at->to = std::max(at->to, next->to);
                next = marks.erase(next);
            }
        } else {
            marks.insert(at, s);
        }
    }
}

#if defined(__SSE2__)

namespace {

#if defined(SPOOLMAR_WIDE_RUNS)
// From x on (x >= 1), eight positions at a time while they lie before n - 8: the first where one of
// `count` rows of pixels differs from the pixel before it, or where it stopped looking.
__attribute__((target("avx2"))) int widePixelChange(const uint32_t* const* rows, int count, int n, int x) {
    for (; x + 8 <= n; x += 8) {
        __m256i same = _mm256_set1_epi32(-1);
        for (int q = 0; q < count; ++q)
            same = _mm256_and_si256(
                same,
                _mm256_cmpeq_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[q] + x)),
                                   _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[q] + x - 1))));
        if (const uint32_t mask = uint32_t(_mm256_movemask_epi8(same)); mask != 0xFFFFFFFFu)
            return x + __builtin_ctz(~mask) / 4;
    }
    return x;
}
#endif

} // namespace

int nextPixelChange(const uint32_t* const* rows, int count, int n, int x, bool wide) {
    auto value = [&](int q, int i) { return i >= 0 && i < n ? rows[q][i] : 0u; };
    auto changed = [&](int i) {
        uint32_t d = 0;
        for (int q = 0; q < count; ++q)
            d |= value(q, i) ^ value(q, i - 1);
        return d != 0;
    };
    // The ends one by one, the middle four positions at a time.
    for (; x <= n && (x < 1 || x > n - 4); ++x)
        if (changed(x))
            return x;
    if (x > n)
        return n + 1;
#if defined(SPOOLMAR_WIDE_RUNS)
    if (wide) {
        x = widePixelChange(rows, count, n, x);
        if (x + 8 <= n)
            return x;
    }
#endif
    // Each row's four pixels against the same four moved on by one: the last of the four before and
    // the first three (one load a row for each four).
    auto load = [](const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    __m128i last[4];
    for (int q = 0; q < count; ++q)
        last[q] = _mm_cvtsi32_si128(int32_t(rows[q][x - 1]));
    for (; x + 4 <= n; x += 4) {
        __m128i same = _mm_set1_epi32(-1);
        for (int q = 0; q < count; ++q) {
            const __m128i now = load(rows[q] + x);
            const __m128i before = _mm_or_si128(_mm_slli_si128(now, 4), last[q]);
            same = _mm_and_si128(same, _mm_cmpeq_epi32(now, before));
            last[q] = _mm_srli_si128(now, 12);
        }
        if (const int mask = _mm_movemask_epi8(same); mask != 0xFFFF)
            return x + __builtin_ctz(uint32_t(~mask)) / 4;
    }
    for (; x <= n; ++x)
        if (changed(x))
            return x;
    return n + 1;
}

#else

int nextPixelChange(const uint32_t* const* rows, int count, int n, int x, bool) {
    auto value = [&](int q, int i) { return i >= 0 && i < n ? rows[q][i] : 0u; };
    for (; x <= n; ++x)
        for (int q = 0; q < count; ++q)
            if (value(q, x) != value(q, x - 1))
                return x;
    return n + 1;
}

#endif

} // namespace spoolmar
