#include "engine/render/narrow_blur.h"

#include "engine/render/blur_runs.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#endif

namespace spoolmar {

namespace {

// The largest radius whose sums over 2 * radius + 3 values of 255 fit a signed 16-bit lane.
constexpr int kMaxNarrowRadius = 62;

} // namespace

#if !defined(__SSE2__)

void allowWideBlur(bool) {}
void allowBlurShortcuts(bool) {}
bool narrowBlurTakes(const BoxKernel&) {
    return false;
}
void narrowBlurRows(uint8_t*, int, int, int, const BoxKernel&, int, const ParallelFor*,
                    std::vector<uint8_t>*) {}
void narrowBlurColumns(uint8_t*, size_t, int, const BoxKernel&, int, const ParallelFor*,
                       const std::vector<uint8_t>*) {}

#else

namespace {

// A box's weights as 16-bit fixed point: an output is (inner * S + outer * T + round) >> shift, where S
// sums the box and T the box with its two edge values (weighed edge / 256 of a whole one).
struct Weights {
    __m128i pair;  // inner and outer, interleaved as _mm_madd_epi16 takes them
    __m128i round; // half of 1 << shift
    __m128i shift;
    bool keepsFlat = false; // a run of one value comes out as that value (the weights add up closely)
};

Weights weightsOf(const BoxKernel& k) {
    const int64_t most = 255ll * (2 * k.radius + 3);
    for (int s = 21;; --s) {
        const double scale = double(1 << s) / double(k.total);
        const int64_t inner = int64_t(double(256 - k.edge) * scale + 0.5);
        const int64_t outer = int64_t(double(k.edge) * scale + 0.5);
        if ((inner <= 32767 && outer <= 32767 && (inner + outer) * most < (1ll << 31)) || s <= 8) {
            Weights w;
            w.pair = _mm_set1_epi32(int32_t(uint32_t(outer) << 16 | uint32_t(inner)));
            w.round = _mm_set1_epi32(1 << (s - 1));
            w.shift = _mm_cvtsi32_si128(s);
            w.keepsFlat = true;
            for (int64_t v = 0; v < 256; ++v)
                w.keepsFlat =
                    w.keepsFlat &&
                    ((inner * (2 * k.radius + 1) + outer * (2 * k.radius + 3)) * v + (1ll << (s - 1))) >> s ==
                        v;
            return w;
        }
    }
}

// One box along `n` elements of R registers each, from src to dst (both indexed from the first element;
// r + 1 elements of zeros lie before and after src's).
template <int R> void slide(const __m128i* src, __m128i* dst, int n, int r, const Weights& weights) {
    // Locals, so the stores (which may alias anything) do not reload them.
    const __m128i pair = weights.pair, round = weights.round, shift = weights.shift;
    __m128i s[R];
#pragma GCC unroll 8
    for (int i = 0; i < R; ++i)
        s[i] = _mm_setzero_si128();
    for (int j = -r; j <= r; ++j)
#pragma GCC unroll 8
        for (int i = 0; i < R; ++i)
            s[i] = _mm_add_epi16(s[i], src[j * R + i]);
    for (int x = 0; x < n; ++x) {
        const __m128i* before = src + (x - r - 1) * R; // the outer box's first value
        const __m128i* leaving = before + R;           // the inner box's first value
        const __m128i* entering = src + (x + r + 1) * R;
        __m128i* out = dst + x * R;
#pragma GCC unroll 8
        for (int i = 0; i < R; ++i) {
            const __m128i in = entering[i];
            const __m128i outer = _mm_add_epi16(s[i], _mm_add_epi16(before[i], in));
            __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi16(s[i], outer), pair);
            __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi16(s[i], outer), pair);
            lo = _mm_sra_epi32(_mm_add_epi32(lo, round), shift);
            hi = _mm_sra_epi32(_mm_add_epi32(hi, round), shift);
            s[i] = _mm_sub_epi16(_mm_add_epi16(s[i], in), leaving[i]);
            _mm_store_si128(out + i, _mm_packs_epi32(lo, hi));
        }
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define SPOOLMAR_WIDE_BLUR 1
__attribute__((target("avx2"))) inline __m256i at(const __m128i* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// slide() on machines with AVX2: two registers of an element at once (R even).
template <int R>
__attribute__((target("avx2"))) void slideWide(const __m128i* src, __m128i* dst, int n, int r,
                                               const Weights& weights) {
    constexpr int W = R / 2;
    const __m256i pair = _mm256_broadcastsi128_si256(weights.pair);
    const __m256i round = _mm256_broadcastsi128_si256(weights.round);
    const __m128i shift = weights.shift;
    __m256i s[W];
#pragma GCC unroll 8
    for (int i = 0; i < W; ++i)
        s[i] = _mm256_setzero_si256();
    for (int j = -r; j <= r; ++j)
#pragma GCC unroll 8
        for (int i = 0; i < W; ++i)
            s[i] = _mm256_add_epi16(s[i], at(src + j * R + 2 * i));
    for (int x = 0; x < n; ++x) {
        const __m128i* before = src + (x - r - 1) * R;
        const __m128i* leaving = before + R;
        const __m128i* entering = src + (x + r + 1) * R;
        __m128i* out = dst + x * R;
#pragma GCC unroll 8
        for (int i = 0; i < W; ++i) {
            const __m256i in = at(entering + 2 * i);
            const __m256i outer = _mm256_add_epi16(s[i], _mm256_add_epi16(at(before + 2 * i), in));
            __m256i lo = _mm256_madd_epi16(_mm256_unpacklo_epi16(s[i], outer), pair);
            __m256i hi = _mm256_madd_epi16(_mm256_unpackhi_epi16(s[i], outer), pair);
            lo = _mm256_sra_epi32(_mm256_add_epi32(lo, round), shift);
            hi = _mm256_sra_epi32(_mm256_add_epi32(hi, round), shift);
            s[i] = _mm256_sub_epi16(_mm256_add_epi16(s[i], in), at(leaving + 2 * i));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * i), _mm256_packs_epi32(lo, hi));
        }
    }
}

std::atomic<bool> wideAllowed{true};

bool hasWideBlur() {
    static const bool wide = __builtin_cpu_supports("avx2");
    return wide && wideAllowed.load(std::memory_order_relaxed);
}
#endif

// Where a run of elements is filtered: two buffers with zeros either side of the run.
struct alignas(16) Register {
    uint16_t lanes[8];
};
struct Lanes {
    std::vector<Register> a, b;
    int pad = 0;

    // Room for `elements` of `regs` registers with zeros either side; the run itself is left as it
    // is (each pass writes all of it before it is read).
    void prepare(size_t elements, int r, int regs) {
        pad = r + 1;
        const size_t before = size_t(pad) * size_t(regs), run = elements * size_t(regs);
        const size_t n = run + 2 * before;
        for (std::vector<Register>* v : {&a, &b}) {
            if (v->size() < n)
                v->resize(n);
            std::fill(v->begin(), v->begin() + ptrdiff_t(before), Register{});
            std::fill(v->begin() + ptrdiff_t(before + run), v->begin() + ptrdiff_t(n), Register{});
        }
    }
    // Zeros after the first `elements` of the run, for a run cut short.
    void endAt(size_t elements, int regs) {
        const size_t from = size_t(pad) * size_t(regs) + elements * size_t(regs);
        for (std::vector<Register>* v : {&a, &b})
            std::fill(v->begin() + ptrdiff_t(from), v->begin() + ptrdiff_t(from + size_t(pad) * size_t(regs)),
                      Register{});
    }
    __m128i* first(std::vector<Register>& v, int regs) {
        return reinterpret_cast<__m128i*>(v.data() + size_t(pad) * size_t(regs));
    }
};

// `passes` boxes over the elements gathered into lanes.a; returns where the result is.
template <int R> __m128i* slideAll(Lanes& lanes, int n, int r, const Weights& w, int passes) {
    __m128i* from = lanes.first(lanes.a, R);
    __m128i* to = lanes.first(lanes.b, R);
    for (int p = 0; p < passes; ++p) {
#if defined(SPOOLMAR_WIDE_BLUR)
        if constexpr (R % 2 == 0)
            if (hasWideBlur()) {
                slideWide<R>(from, to, n, r, w);
                std::swap(from, to);
                continue;
            }
#endif
        slide<R>(from, to, n, r, w);
        std::swap(from, to);
    }
    return from;
}

// Whether the blur may leave alone what it would not change (runs of equal values far enough from any
// other, columns like the ones before them); tests turn it off to compare.
std::atomic<bool> shortcutsAllowed{true};

// Whether runs of one value may be left alone by a blur of these weights.
bool flatKept(const Weights& w) {
    return w.keepsFlat && shortcutsAllowed.load(std::memory_order_relaxed);
}

using Span = ChangedSpan;

// Whether n bytes at a and at b are the same.
inline bool sameBytes(const uint8_t* a, const uint8_t* b, size_t n) {
    if (n != 64)
        return std::memcmp(a, b, n) == 0;
    auto at = [](const uint8_t* p, int q) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p) + q);
    };
    const __m128i e =
        _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(at(a, 0), at(b, 0)), _mm_cmpeq_epi8(at(a, 1), at(b, 1))),
                      _mm_and_si128(_mm_cmpeq_epi8(at(a, 2), at(b, 2)), _mm_cmpeq_epi8(at(a, 3), at(b, 3))));
    return _mm_movemask_epi8(e) == 0xFFFF;
}

// Rows of pixels: an element holds pixel x of four rows (two a register, four 16-bit channels each).
// Only the spans where the four rows change are blurred, each from its window of input.
void blurPixelRows(uint8_t* data, int width, int height, int y0, int y1, const BoxKernel& k, int passes,
                   const Weights& w, Lanes& lanes, const uint32_t* zeros, std::vector<uint32_t>& spill,
                   std::vector<Span>& spans, std::vector<Span>* marks) {
    const __m128i zero = _mm_setzero_si128();
    auto* pixels = reinterpret_cast<uint32_t*>(data);
    const int reach = k.reach() * passes;
#if defined(SPOOLMAR_WIDE_BLUR)
    const bool wide = hasWideBlur();
#else
    const bool wide = false;
#endif
    for (int y = y0; y < y1; y += 4) {
        const uint32_t* rows[4];
        for (int q = 0; q < 4; ++q)
            rows[q] = y + q < height ? pixels + size_t(y + q) * size_t(width) : zeros;
        const int count = std::min(4, height - y);
        changedSpans(
            width, reach, flatKept(w), [&](int x) { return nextPixelChange(rows, count, width, x, wide); },
            spans);
        if (marks)
            markSpans(spans, *marks);
        uint32_t* to[4];
        for (int q = 0; q < 4; ++q)
            to[q] = y + q < height ? pixels + size_t(y + q) * size_t(width) : spill.data();
        for (const Span& span : spans) {
            const int x0 = span.windowFrom, n = span.windowTo - span.windowFrom;
            __m128i* in = lanes.first(lanes.a, 2);
            auto load = [](const uint32_t* p) {
                return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            };
            int i = 0;
            // Four pixels of the four rows at a time, turned so each element gets its pixel of every row.
            for (; i + 4 <= n; i += 4) {
                const int x = x0 + i;
                const __m128i a0 = load(rows[0] + x), a1 = load(rows[1] + x), a2 = load(rows[2] + x),
                              a3 = load(rows[3] + x);
                const __m128i t0 = _mm_unpacklo_epi32(a0, a1), t1 = _mm_unpackhi_epi32(a0, a1);
                const __m128i t2 = _mm_unpacklo_epi32(a2, a3), t3 = _mm_unpackhi_epi32(a2, a3);
                __m128i* e = in + i * 2;
                e[0] = _mm_unpacklo_epi8(t0, zero);
                e[1] = _mm_unpacklo_epi8(t2, zero);
                e[2] = _mm_unpackhi_epi8(t0, zero);
                e[3] = _mm_unpackhi_epi8(t2, zero);
                e[4] = _mm_unpacklo_epi8(t1, zero);
                e[5] = _mm_unpacklo_epi8(t3, zero);
                e[6] = _mm_unpackhi_epi8(t1, zero);
                e[7] = _mm_unpackhi_epi8(t3, zero);
            }
            for (; i < n; ++i)
                for (int q = 0; q < 2; ++q) {
                    __m128i two = _mm_unpacklo_epi32(_mm_cvtsi32_si128(int32_t(rows[2 * q][x0 + i])),
                                                     _mm_cvtsi32_si128(int32_t(rows[2 * q + 1][x0 + i])));
                    in[i * 2 + q] = _mm_unpacklo_epi8(two, zero);
                }
            if (n < width)
                lanes.endAt(size_t(n), 2);
            const __m128i* out = slideAll<2>(lanes, n, k.radius, w, passes);
            int x = span.from;
            for (; x + 4 <= span.to; x += 4) {
                const __m128i* e = out + (x - x0) * 2;
                const __m128i b0 = _mm_packus_epi16(e[0], e[1]), b1 = _mm_packus_epi16(e[2], e[3]);
                const __m128i b2 = _mm_packus_epi16(e[4], e[5]), b3 = _mm_packus_epi16(e[6], e[7]);
                const __m128i u0 = _mm_unpacklo_epi32(b0, b1), u1 = _mm_unpackhi_epi32(b0, b1);
                const __m128i u2 = _mm_unpacklo_epi32(b2, b3), u3 = _mm_unpackhi_epi32(b2, b3);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to[0] + x), _mm_unpacklo_epi64(u0, u2));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to[1] + x), _mm_unpackhi_epi64(u0, u2));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to[2] + x), _mm_unpacklo_epi64(u1, u3));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to[3] + x), _mm_unpackhi_epi64(u1, u3));
            }
            for (; x < span.to; ++x) {
                __m128i bytes = _mm_packus_epi16(out[(x - x0) * 2], out[(x - x0) * 2 + 1]);
                to[0][x] = uint32_t(_mm_cvtsi128_si32(bytes));
                to[1][x] = uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(bytes, 1)));
                to[2][x] = uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(bytes, 2)));
                to[3][x] = uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(bytes, 3)));
            }
        }
    }
}

// Rows of single bytes: an element holds byte x of sixteen rows (eight a register). Only the spans where
// the rows change are blurred.
void blurByteRows(uint8_t* data, int width, int height, int y0, int y1, const BoxKernel& k, int passes,
                  const Weights& w, Lanes& lanes, std::vector<Span>& spans, std::vector<Span>* marks) {
    const int reach = k.reach() * passes;
    for (int y = y0; y < y1; y += 16) {
        const int rows = std::min(16, height - y);
        const uint8_t* first = data + size_t(y) * size_t(width);
        auto changed = [&](int x) {
            for (int q = 0; q < rows; ++q) {
                const uint8_t* row = first + size_t(q) * size_t(width);
                if ((x < width ? row[x] : 0) != (x > 0 ? row[x - 1] : 0))
                    return true;
            }
            return false;
        };
        changedSpans(
            width, reach, flatKept(w),
            [&](int x) {
                // The ends one by one, the middle sixteen positions at a time.
                for (; x <= width && (x < 1 || x > width - 16); ++x)
                    if (changed(x))
                        return x;
                for (; x + 16 <= width; x += 16) {
                    __m128i same = _mm_set1_epi8(-1);
                    for (int q = 0; q < rows; ++q) {
                        const uint8_t* row = first + size_t(q) * size_t(width) + x;
                        same = _mm_and_si128(
                            same, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row)),
                                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(row - 1))));
                    }
                    if (const int mask = _mm_movemask_epi8(same); mask != 0xFFFF)
                        return x + __builtin_ctz(uint32_t(~mask) & 0xFFFFu);
                }
                for (; x <= width; ++x)
                    if (changed(x))
                        return x;
                return width + 1;
            },
            spans);
        if (marks)
            markSpans(spans, *marks);
        for (const Span& span : spans) {
            const int x0 = span.windowFrom, n = span.windowTo - span.windowFrom;
            auto* in = reinterpret_cast<uint16_t*>(lanes.first(lanes.a, 2));
            for (int i = 0; i < n; ++i)
                for (int q = 0; q < 16; ++q)
                    in[i * 16 + q] = q < rows ? data[size_t(y + q) * size_t(width) + size_t(x0 + i)] : 0;
            if (n < width)
                lanes.endAt(size_t(n), 2);
            const __m128i* out = slideAll<2>(lanes, n, k.radius, w, passes);
            for (int x = span.from; x < span.to; ++x) {
                alignas(16) uint8_t bytes[16];
                const __m128i* e = out + 2 * (x - x0);
                _mm_store_si128(reinterpret_cast<__m128i*>(bytes), _mm_packus_epi16(e[0], e[1]));
                for (int q = 0; q < rows; ++q)
                    data[size_t(y + q) * size_t(width) + size_t(x)] = bytes[q];
            }
        }
    }
}

// Byte columns c0 .. c0 + 63 (those before rowBytes) down every row: an element is a row's 64 bytes.
constexpr size_t kStrip = 64;

// What one task of the column blur keeps from strip to strip: the input of the strip before, so a strip
// just like it takes its result.
struct StripMemory {
    std::vector<uint8_t> input; // kStrip bytes a row
    size_t c0 = 0;
    bool valid = false;     // input holds the strip at c0's
    bool spansKept = false; // the spans given hold where the strip at c0 was blurred
};

void blurStrip(uint8_t* data, size_t rowBytes, int height, size_t c0, const BoxKernel& k, int passes,
               const Weights& w, Lanes& lanes, std::vector<Span>& spans, StripMemory& before) {
    const __m128i zero = _mm_setzero_si128();
    const size_t n = std::min(kStrip, rowBytes - c0);
    auto rowAt = [&](int y) { return data + size_t(y) * rowBytes + c0; };
    const bool shortcuts = shortcutsAllowed.load(std::memory_order_relaxed);
    // Columns just like the strip's before (its input is kept) blur alike: its result is taken where the
    // blur changed it (`spans` still holds where that was).
    const bool next = shortcuts && before.spansKept && before.c0 + kStrip == c0;
    const bool follows = next && before.valid;
    int alike = 0;
    if (follows)
        while (alike < height && sameBytes(rowAt(alike), before.input.data() + size_t(alike) * kStrip, n))
            ++alike;
    if (follows && alike == height) {
        for (const Span& span : spans)
            for (int y = span.from; y < span.to; ++y)
                std::memcpy(rowAt(y), rowAt(y) - kStrip, n);
        before.c0 = c0;
        before.valid = before.valid && n == kStrip;
        return;
    }
    before.valid = shortcuts && n == kStrip;
    before.spansKept = shortcuts;
    before.c0 = c0;
    if (before.valid) {
        before.input.resize(kStrip * size_t(height));
        for (int y = follows ? alike : 0; y < height; ++y)
            std::memcpy(before.input.data() + size_t(y) * kStrip, rowAt(y), kStrip);
    }
    changedSpans(
        height, k.reach() * passes, flatKept(w),
        [&](int y) {
            for (; y <= height; ++y) {
                if (y == 0 || y == height) {
                    const uint8_t* row = rowAt(y == 0 ? 0 : height - 1);
                    for (size_t i = 0; i < n; ++i)
                        if (row[i])
                            return y;
                } else if (!sameBytes(rowAt(y), rowAt(y - 1), n)) {
                    return y;
                }
            }
            return height + 1;
        },
        spans);
    alignas(16) uint8_t part[kStrip] = {};
    for (const Span& span : spans) {
        __m128i* in = lanes.first(lanes.a, 8);
        const int y0 = span.windowFrom, count = span.windowTo - span.windowFrom;
        for (int j = 0; j < count; ++j) {
            const uint8_t* row = rowAt(y0 + j);
            if (j + 8 < count)
                _mm_prefetch(reinterpret_cast<const char*>(row + 8 * rowBytes), _MM_HINT_T0);
            if (n < kStrip) {
                std::memcpy(part, row, n);
                row = part;
            }
            for (int q = 0; q < 4; ++q) {
                __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 16 * q));
                in[j * 8 + 2 * q] = _mm_unpacklo_epi8(v, zero);
                in[j * 8 + 2 * q + 1] = _mm_unpackhi_epi8(v, zero);
            }
        }
        if (count < height)
            lanes.endAt(size_t(count), 8);
        const __m128i* out = slideAll<8>(lanes, count, k.radius, w, passes);
        for (int y = span.from; y < span.to; ++y) {
            uint8_t* row = rowAt(y);
            uint8_t* to = n < kStrip ? part : row;
            const __m128i* e = out + (y - y0) * 8;
            for (int q = 0; q < 4; ++q)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16 * q),
                                 _mm_packus_epi16(e[2 * q], e[2 * q + 1]));
            if (n < kStrip)
                std::memcpy(row, part, n);
        }
    }
}

} // namespace

void allowBlurShortcuts(bool allowed) {
    shortcutsAllowed = allowed;
}

void allowWideBlur(bool allowed) {
#if defined(SPOOLMAR_WIDE_BLUR)
    wideAllowed = allowed;
#else
    (void)allowed;
#endif
}

bool narrowBlurTakes(const BoxKernel& k) {
    return !k.none() && k.radius <= kMaxNarrowRadius;
}

void narrowBlurRows(uint8_t* data, int width, int height, int channels, const BoxKernel& k, int passes,
                    const ParallelFor* parallel, std::vector<uint8_t>* changed) {
    if (changed)
        changed->assign(size_t(std::max(width, 0)) * size_t(channels), 1);
    if (width <= 0 || height <= 0 || passes <= 0 || !narrowBlurTakes(k))
        return;
    const Weights w = weightsOf(k);
    // Bands of 32 rows a task (a multiple of the rows an element holds), each marking what it changed.
    constexpr int kBand = 32;
    const int bands = (height + kBand - 1) / kBand;
    std::vector<std::vector<Span>> marks(changed ? size_t(bands) : 0);
    std::vector<uint32_t> zeros(channels == 4 ? size_t(width) : 0, 0);
    runTasks(parallel, bands, [&](int band) {
        thread_local Lanes lanes;
        thread_local std::vector<Span> spans;
        const int y0 = band * kBand, y1 = std::min(height, y0 + kBand);
        std::vector<Span>* marked = changed ? &marks[size_t(band)] : nullptr;
        if (channels == 4) {
            thread_local std::vector<uint32_t> spill; // where rows past the last go
            spill.resize(size_t(width));
            lanes.prepare(size_t(width), k.radius, 2);
            blurPixelRows(data, width, height, y0, y1, k, passes, w, lanes, zeros.data(), spill, spans,
                          marked);
        } else {
            lanes.prepare(size_t(width), k.radius, 2);
            blurByteRows(data, width, height, y0, y1, k, passes, w, lanes, spans, marked);
        }
    });
    if (!changed)
        return;
    std::fill(changed->begin(), changed->end(), uint8_t(0));
    for (const std::vector<Span>& band : marks)
        for (const Span& span : band)
            std::fill(changed->begin() + ptrdiff_t(span.from) * channels,
                      changed->begin() + ptrdiff_t(span.to) * channels, uint8_t(1));
}

void narrowBlurColumns(uint8_t* data, size_t rowBytes, int height, const BoxKernel& k, int passes,
                       const ParallelFor* parallel, const std::vector<uint8_t>* changed) {
    if (rowBytes == 0 || height <= 0 || passes <= 0 || !narrowBlurTakes(k))
        return;
    const Weights w = weightsOf(k);
    // A strip repeats the one before it when no byte column of either was changed along the rows and
    // none differed from the one before it: every row is one value across both.
    std::vector<uint32_t> marked;
    if (changed && changed->size() == rowBytes) {
        marked.assign(rowBytes + 1, 0);
        for (size_t i = 0; i < rowBytes; ++i)
            marked[i + 1] = marked[i] + (*changed)[i];
    }
    auto repeats = [&](size_t c0) {
        return !marked.empty() && c0 >= kStrip &&
               marked[std::min(rowBytes, c0 + kStrip)] == marked[c0 - kStrip];
    };
    // Four strips a task, all of them in one without threads (each strip may take the result of the one
    // before it).
    const size_t taskBytes = parallel ? 4 * kStrip : rowBytes;
    const int tasks = int((rowBytes + taskBytes - 1) / taskBytes);
    runTasks(parallel, tasks, [&](int t) {
        thread_local Lanes lanes;
        thread_local std::vector<Span> spans;
        thread_local StripMemory before;
        before.valid = before.spansKept = false;
        lanes.prepare(size_t(height), k.radius, 8);
        const size_t c1 = std::min(rowBytes, size_t(t + 1) * taskBytes);
        // Strips known to repeat the last one blurred take its result where it changed, row by row (in
        // the order the rows lie).
        size_t runFrom = 0, runTo = 0;
        auto endRun = [&] {
            const size_t source = runFrom - kStrip;
            for (const Span& span : spans)
                for (int y = span.from; y < span.to; ++y) {
                    uint8_t* row = data + size_t(y) * rowBytes;
                    for (size_t c = runFrom; c < runTo; c += kStrip)
                        std::memcpy(row + c, row + source, std::min(kStrip, rowBytes - c));
                }
            runFrom = runTo = 0;
        };
        for (size_t c0 = size_t(t) * taskBytes; c0 < c1; c0 += kStrip) {
            if (repeats(c0) && before.spansKept && before.c0 + kStrip == c0) {
                if (runTo == 0)
                    runFrom = c0;
                runTo = c0 + kStrip;
                before.c0 = c0;
                continue;
            }
            if (runTo)
                endRun();
            blurStrip(data, rowBytes, height, c0, k, passes, w, lanes, spans, before);
        }
        if (runTo)
            endRun();
    });
}

#endif

} // namespace spoolmar
