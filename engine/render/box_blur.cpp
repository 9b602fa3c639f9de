#include "engine/render/box_blur.h"

#include "engine/render/narrow_blur.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace spoolmar {

BoxKernel boxKernel(double size) {
    BoxKernel k;
    if (!(size > 1))
        size = 1;
    size = std::min(size, kMaxBlurPixels);
    double half = (size - 1) / 2;
    k.radius = int(std::floor(half));
    k.edge = uint32_t(std::lround((half - k.radius) * 256));
    if (k.edge >= 256) {
        ++k.radius;
        k.edge = 0;
    }
    k.total = 256 * uint32_t(2 * k.radius + 1) + 2 * k.edge;
    return k;
}

namespace {

int clampPasses(int passes) {
    return std::clamp(passes, 0, kMaxBlurPasses);
}

#if defined(__SSE2__)
// Sixteen byte columns at a time: the output row from the sums, then the sums moved on by a row.
inline void blurColumns16(const uint8_t* inAdd, const uint8_t* inSub, const uint8_t* outAdd,
                          const uint8_t* outSub, int32_t* sin, int32_t* sout, uint8_t* o, __m128 inner,
                          __m128 outer) {
    const __m128i zero = _mm_setzero_si128();
    const __m128 half = _mm_set1_ps(0.5f);
    auto load = [](const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); };
    auto deltas = [&](const uint8_t* add, const uint8_t* sub, __m128i d[4]) {
        __m128i a = load(add), b = load(sub);
        __m128i lo = _mm_sub_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
        __m128i hi = _mm_sub_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
        d[0] = _mm_srai_epi32(_mm_unpacklo_epi16(lo, lo), 16);
        d[1] = _mm_srai_epi32(_mm_unpackhi_epi16(lo, lo), 16);
        d[2] = _mm_srai_epi32(_mm_unpacklo_epi16(hi, hi), 16);
        d[3] = _mm_srai_epi32(_mm_unpackhi_epi16(hi, hi), 16);
    };
    __m128i dIn[4], dOut[4], res[4];
    deltas(inAdd, inSub, dIn);
    deltas(outAdd, outSub, dOut);
    for (int q = 0; q < 4; ++q) {
        __m128i* pa = reinterpret_cast<__m128i*>(sin + 4 * q);
        __m128i* pb = reinterpret_cast<__m128i*>(sout + 4 * q);
        __m128i a = _mm_loadu_si128(pa), b = _mm_loadu_si128(pb);
        __m128 v = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(a), inner), _mm_mul_ps(_mm_cvtepi32_ps(b), outer));
        res[q] = _mm_cvttps_epi32(_mm_add_ps(v, half));
        _mm_storeu_si128(pa, _mm_add_epi32(a, dIn[q]));
        _mm_storeu_si128(pb, _mm_add_epi32(b, dOut[q]));
    }
    __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(res[0], res[1]), _mm_packs_epi32(res[2], res[3]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), bytes);
}
#endif

// One box down byte columns c0..c1-1 of a buffer of `rows` rows `stride` bytes apart, in place:
// running sums per byte column, so rows are read in order. Each output row is the sums weighed and
// divided, then the row entering the box is added and the one leaving it taken away.
void blurColumns(uint8_t* data, size_t stride, size_t c0, size_t c1, int rows, const BoxKernel& k,
                 std::vector<uint8_t>& out, std::vector<int32_t>& sums, std::vector<uint8_t>& zeros) {
    const int r = k.radius;
    const size_t n = c1 - c0;
    // The weights of the sums over the inner and the outer box, divided by the total weight.
    const float inner = float(256 - k.edge) / float(k.total), outer = float(k.edge) / float(k.total);
    out.resize(n * size_t(rows));
    sums.assign(n * 2, 0);
    zeros.assign(n, 0);
    int32_t* sin = sums.data();
    int32_t* sout = sums.data() + n;
    auto rowAt = [&](int y) -> const uint8_t* {
        return y >= 0 && y < rows ? data + size_t(y) * stride + c0 : zeros.data();
    };
    for (int j = -r - 1; j <= r + 1; ++j) {
        const uint8_t* p = rowAt(j);
        bool in = j >= -r && j <= r;
        for (size_t i = 0; i < n; ++i) {
            sout[i] += p[i];
            sin[i] += in ? p[i] : 0;
        }
    }
    for (int y = 0; y < rows; ++y) {
        uint8_t* o = out.data() + size_t(y) * n;
        const uint8_t *inAdd = rowAt(y + r + 1), *inSub = rowAt(y - r);
        const uint8_t *outAdd = rowAt(y + r + 2), *outSub = rowAt(y - r - 1);
        size_t i = 0;
#if defined(__SSE2__)
        const __m128 vi = _mm_set1_ps(inner), vo = _mm_set1_ps(outer);
        for (; i + 16 <= n; i += 16)
            blurColumns16(inAdd + i, inSub + i, outAdd + i, outSub + i, sin + i, sout + i, o + i, vi, vo);
#endif
        for (; i < n; ++i) {
            o[i] = uint8_t(float(sin[i]) * inner + float(sout[i]) * outer + 0.5f);
            sin[i] += int32_t(inAdd[i]) - inSub[i];
            sout[i] += int32_t(outAdd[i]) - outSub[i];
        }
    }
    for (int y = 0; y < rows; ++y)
        std::memcpy(data + size_t(y) * stride + c0, out.data() + size_t(y) * n, n);
}

// What one task of the column blur works in, kept from one call to the next.
struct ColumnScratch {
    std::vector<uint8_t> out, zeros;
    std::vector<int32_t> sums;
};

// `passes` boxes down every byte column; with threads to share them, bands of columns are tasks.
void blurAllColumns(uint8_t* data, size_t rowBytes, int rows, const BoxKernel& k, int passes,
                    const ParallelFor* parallel, std::vector<ColumnScratch>& scratch) {
    const size_t chunk = parallel ? std::max<size_t>(1024, (rowBytes / 8 + 15) / 16 * 16) : rowBytes;
    const int tasks = int((rowBytes + chunk - 1) / chunk);
    if (scratch.size() < size_t(tasks))
        scratch.resize(size_t(tasks));
    runTasks(parallel, tasks, [&](int t) {
        ColumnScratch& s = scratch[size_t(t)];
        size_t c0 = size_t(t) * chunk, c1 = std::min(rowBytes, c0 + chunk);
        for (int p = 0; p < passes; ++p)
            blurColumns(data, rowBytes, c0, c1, rows, k, s.out, s.sums, s.zeros);
    });
}

// dst (h wide, w high) = src (w wide, h high) turned about its diagonal, in tiles that stay in cache;
// bands of tile rows are tasks.
template <class T> void transpose(const T* src, int w, int h, T* dst, const ParallelFor* parallel) {
    constexpr int kTile = 32;
    const int tileRows = (h + kTile - 1) / kTile;
    runTasks(parallel, tileRows, [src, w, h, dst](int band) {
        // Locals, so the stores (bytes may alias anything) do not reload them.
        const T* from = src;
        T* to = dst;
        const size_t width = size_t(w), height = size_t(h);
        const int y0 = band * kTile, y1 = std::min(h, y0 + kTile);
        for (int x0 = 0; x0 < w; x0 += kTile) {
            int x1 = std::min(w, x0 + kTile);
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    to[size_t(x) * height + size_t(y)] = from[size_t(y) * width + size_t(x)];
        }
    });
}

// Pixels of C bytes: rows are blurred as the columns of the buffer turned about its diagonal.
template <int C>
void blurBuffer(uint8_t* data, int width, int height, double sizeX, double sizeY, int passes,
                const ParallelFor* parallel) {
    using Pixel = std::conditional_t<C == 4, uint32_t, uint8_t>;
    if (width <= 0 || height <= 0)
        return;
    passes = clampPasses(passes);
    if (passes == 0)
        return;
    BoxKernel kx = boxKernel(sizeX), ky = boxKernel(sizeY);
    std::vector<ColumnScratch> scratch;
    std::vector<uint8_t> changed; // byte columns the row blur changed or found changing
    const bool rowsMark = narrowBlurTakes(kx) && narrowBlurTakes(ky);
    if (narrowBlurTakes(kx)) {
        narrowBlurRows(data, width, height, C, kx, passes, parallel, rowsMark ? &changed : nullptr);
    } else if (!kx.none()) {
        std::vector<Pixel> turned(size_t(width) * size_t(height));
        Pixel* pixels = reinterpret_cast<Pixel*>(data);
        transpose(pixels, width, height, turned.data(), parallel);
        blurAllColumns(reinterpret_cast<uint8_t*>(turned.data()), size_t(height) * C, width, kx, passes,
                       parallel, scratch);
        transpose(turned.data(), height, width, pixels, parallel);
    }
    if (narrowBlurTakes(ky))
        narrowBlurColumns(data, size_t(width) * C, height, ky, passes, parallel,
                          rowsMark ? &changed : nullptr);
    else if (!ky.none())
        blurAllColumns(data, size_t(width) * C, height, ky, passes, parallel, scratch);
}

} // namespace

int blurReach(double size, int passes) {
    return boxKernel(size).reach() * clampPasses(passes);
}

void blurPlane(std::vector<uint8_t>& plane, int width, int height, double sizeX, double sizeY, int passes,
               const ParallelFor* parallel) {
    if (plane.size() < size_t(std::max(width, 0)) * size_t(std::max(height, 0)))
        return;
    blurBuffer<1>(plane.data(), width, height, sizeX, sizeY, passes, parallel);
}

void blurLayer(PixelLayer& layer, double sizeX, double sizeY, int passes, const ParallelFor* parallel) {
    if (layer.empty())
        return;
    // All four channels are blurred alike, so the bytes' order in a word does not matter.
    blurBuffer<4>(reinterpret_cast<uint8_t*>(layer.pixels.data()), layer.width, layer.height, sizeX, sizeY,
                  passes, parallel);
}

} // namespace spoolmar
