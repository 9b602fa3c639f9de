#include "engine/render/narrow_blur.h"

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
bool narrowBlurTakes(const BoxKernel&) {
    return false;
}
void narrowBlurRows(uint8_t*, int, int, int, const BoxKernel&, int, const ParallelFor*) {}
void narrowBlurColumns(uint8_t*, size_t, int, const BoxKernel&, int, const ParallelFor*) {}

#else

namespace {

// A box's weights as 16-bit fixed point: an output is (inner * S + outer * T + round) >> shift, where S
// sums the box and T the box with its two edge values (weighed edge / 256 of a whole one).
struct Weights {
    __m128i pair;  // inner and outer, interleaved as _mm_madd_epi16 takes them
    __m128i round; // half of 1 << shift
    __m128i shift;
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

// Rows of pixels: an element holds pixel x of four rows (two a register, four 16-bit channels each).
void blurPixelRows(uint8_t* data, int width, int height, int y0, int y1, const BoxKernel& k, int passes,
                   const Weights& w, Lanes& lanes, const uint32_t* zeros, std::vector<uint32_t>& spill) {
    const __m128i zero = _mm_setzero_si128();
    auto* pixels = reinterpret_cast<uint32_t*>(data);
    for (int y = y0; y < y1; y += 4) {
        const uint32_t* rows[4];
        for (int q = 0; q < 4; ++q)
            rows[q] = y + q < height ? pixels + size_t(y + q) * size_t(width) : zeros;
        __m128i* in = lanes.first(lanes.a, 2);
        auto load = [](const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
        int x = 0;
        // Four pixels of the four rows at a time, turned so each element gets its pixel of every row.
        for (; x + 4 <= width; x += 4) {
            const __m128i a0 = load(rows[0] + x), a1 = load(rows[1] + x), a2 = load(rows[2] + x),
                          a3 = load(rows[3] + x);
            const __m128i t0 = _mm_unpacklo_epi32(a0, a1), t1 = _mm_unpackhi_epi32(a0, a1);
            const __m128i t2 = _mm_unpacklo_epi32(a2, a3), t3 = _mm_unpackhi_epi32(a2, a3);
            __m128i* e = in + x * 2;
            e[0] = _mm_unpacklo_epi8(t0, zero);
            e[1] = _mm_unpacklo_epi8(t2, zero);
            e[2] = _mm_unpackhi_epi8(t0, zero);
            e[3] = _mm_unpackhi_epi8(t2, zero);
            e[4] = _mm_unpacklo_epi8(t1, zero);
            e[5] = _mm_unpacklo_epi8(t3, zero);
            e[6] = _mm_unpackhi_epi8(t1, zero);
            e[7] = _mm_unpackhi_epi8(t3, zero);
        }
        for (; x < width; ++x)
            for (int q = 0; q < 2; ++q) {
                __m128i two = _mm_unpacklo_epi32(_mm_cvtsi32_si128(int32_t(rows[2 * q][x])),
                                                 _mm_cvtsi32_si128(int32_t(rows[2 * q + 1][x])));
                in[x * 2 + q] = _mm_unpacklo_epi8(two, zero);
            }
        const __m128i* out = slideAll<2>(lanes, width, k.radius, w, passes);
        uint32_t* to[4];
        for (int q = 0; q < 4; ++q)
            to[q] = y + q < height ? pixels + size_t(y + q) * size_t(width) : spill.data();
        x = 0;
        for (; x + 4 <= width; x += 4) {
            const __m128i* e = out + x * 2;
            const __m128i b0 = _mm_packus_epi16(e[0], e[1]), b1 = _mm_packus_epi16(e[2], e[3]);
            const __m128i b2 = _mm_packus_epi16(e[4], e[5]), b3 = _mm_packus_epi16(e[6], e[7]);
            const __m128i u0 = _mm_unpacklo_epi32(b0, b1), u1 = _mm_unpackhi_epi32(b0, b1);
            const __m128i u2 = _mm_unpacklo_epi32(b2, b3), u3 = _mm_unpackhi_epi32(b2, b3);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to[0] + x), _mm_unpacklo_epi64(u0, u2));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to[1] + x), _mm_unpackhi_epi64(u0, u2));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to[2] + x), _mm_unpacklo_epi64(u1, u3));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to[3] + x), _mm_unpackhi_epi64(u1, u3));
        }
        for (; x < width; ++x) {
            __m128i bytes = _mm_packus_epi16(out[x * 2], out[x * 2 + 1]);
            to[0][x] = uint32_t(_mm_cvtsi128_si32(bytes));
            to[1][x] = uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(bytes, 1)));
            to[2][x] = uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(bytes, 2)));
            to[3][x] = uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(bytes, 3)));
        }
    }
}

// Rows of single bytes: an element holds byte x of sixteen rows (eight a register).
void blurByteRows(uint8_t* data, int width, int height, int y0, int y1, const BoxKernel& k, int passes,
                  const Weights& w, Lanes& lanes) {
    for (int y = y0; y < y1; y += 16) {
        const int rows = std::min(16, height - y);
        auto* in = reinterpret_cast<uint16_t*>(lanes.first(lanes.a, 2));
        for (int x = 0; x < width; ++x)
            for (int q = 0; q < 16; ++q)
                in[x * 16 + q] = q < rows ? data[size_t(y + q) * size_t(width) + size_t(x)] : 0;
        const __m128i* out = slideAll<2>(lanes, width, k.radius, w, passes);
        for (int x = 0; x < width; ++x) {
            alignas(16) uint8_t bytes[16];
            _mm_store_si128(reinterpret_cast<__m128i*>(bytes), _mm_packus_epi16(out[2 * x], out[2 * x + 1]));
            for (int q = 0; q < rows; ++q)
                data[size_t(y + q) * size_t(width) + size_t(x)] = bytes[q];
        }
    }
}

// Byte columns c0 .. c0 + 63 (those before rowBytes) down every row: an element is a row's 64 bytes.
constexpr size_t kStrip = 64;

void blurStrip(uint8_t* data, size_t rowBytes, int height, size_t c0, const BoxKernel& k, int passes,
               const Weights& w, Lanes& lanes) {
    const __m128i zero = _mm_setzero_si128();
    const size_t n = std::min(kStrip, rowBytes - c0);
    alignas(16) uint8_t part[kStrip] = {};
    __m128i* in = lanes.first(lanes.a, 8);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = data + size_t(y) * rowBytes + c0;
        if (y + 8 < height)
            _mm_prefetch(reinterpret_cast<const char*>(row + 8 * rowBytes), _MM_HINT_T0);
        if (n < kStrip) {
            std::memcpy(part, row, n);
            row = part;
        }
        for (int q = 0; q < 4; ++q) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 16 * q));
            in[y * 8 + 2 * q] = _mm_unpacklo_epi8(v, zero);
            in[y * 8 + 2 * q + 1] = _mm_unpackhi_epi8(v, zero);
        }
    }
    const __m128i* out = slideAll<8>(lanes, height, k.radius, w, passes);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = data + size_t(y) * rowBytes + c0;
        uint8_t* to = n < kStrip ? part : row;
        for (int q = 0; q < 4; ++q)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16 * q),
                             _mm_packus_epi16(out[y * 8 + 2 * q], out[y * 8 + 2 * q + 1]));
        if (n < kStrip)
            std::memcpy(row, part, n);
    }
}

} // namespace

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
                    const ParallelFor* parallel) {
    if (width <= 0 || height <= 0 || passes <= 0 || !narrowBlurTakes(k))
        return;
    const Weights w = weightsOf(k);
    // Bands of 32 rows a task (a multiple of the rows an element holds).
    constexpr int kBand = 32;
    const int bands = (height + kBand - 1) / kBand;
    std::vector<uint32_t> zeros(channels == 4 ? size_t(width) : 0, 0);
    runTasks(parallel, bands, [&](int band) {
        thread_local Lanes lanes;
        const int y0 = band * kBand, y1 = std::min(height, y0 + kBand);
        if (channels == 4) {
            thread_local std::vector<uint32_t> spill; // where rows past the last go
            spill.resize(size_t(width));
            lanes.prepare(size_t(width), k.radius, 2);
            blurPixelRows(data, width, height, y0, y1, k, passes, w, lanes, zeros.data(), spill);
        } else {
            lanes.prepare(size_t(width), k.radius, 2);
            blurByteRows(data, width, height, y0, y1, k, passes, w, lanes);
        }
    });
}

void narrowBlurColumns(uint8_t* data, size_t rowBytes, int height, const BoxKernel& k, int passes,
                       const ParallelFor* parallel) {
    if (rowBytes == 0 || height <= 0 || passes <= 0 || !narrowBlurTakes(k))
        return;
    const Weights w = weightsOf(k);
    // Four strips a task.
    constexpr size_t kTaskBytes = 4 * kStrip;
    const int tasks = int((rowBytes + kTaskBytes - 1) / kTaskBytes);
    runTasks(parallel, tasks, [&](int t) {
        thread_local Lanes lanes;
        lanes.prepare(size_t(height), k.radius, 8);
        const size_t c1 = std::min(rowBytes, size_t(t + 1) * kTaskBytes);
        for (size_t c0 = size_t(t) * kTaskBytes; c0 < c1; c0 += kStrip)
            blurStrip(data, rowBytes, height, c0, k, passes, w, lanes);
    });
}

#endif

} // namespace spoolmar
