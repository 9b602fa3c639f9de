#include "area_rasterizer.h"
#include "fast_blend.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace spoolmar {

namespace {

// A full pixel's winding of 1 is 256 coverage steps, as a rasterizer keeping 1/256-pixel positions
// counts it; a step is then cut to 0..255. The sums gather a little float error: this much of a step
// keeps an exact half from reading as 127.
constexpr float kStepsPerPixel = 256.0f;
constexpr float kRoundingSlack = 1.0f / 64;
// Windings past this are folded as this (the even-odd rule only needs the low bits; a sum this
// large is already bad input).
constexpr float kMostWinding = 65536.0f;
// Lines touching a row this few cells apart count as touching one interval of it.
constexpr int kJoinCells = 4;

inline uint8_t coverOf(float sum, bool evenOdd) {
    float a = std::fabs(sum);
    if (!(a == a))
        return 0;
    if (evenOdd) {
        int c = static_cast<int>(std::min(a, kMostWinding) * kStepsPerPixel + kRoundingSlack) & 511;
        if (c > 256)
            c = 512 - c;
        return static_cast<uint8_t>(std::min(c, 255));
    }
    const int c = static_cast<int>(std::min(a, 1.0f) * kStepsPerPixel + kRoundingSlack);
    return static_cast<uint8_t>(std::min(c, 255));
}

} // namespace

void AreaRasterizer::begin(int x0, int y0, int x1, int y1, int64_t maxCells) {
    stripCells_ = std::clamp<int64_t>(maxCells, 1, kMaxAreaCells);
    x0_ = x0;
    y0_ = y0;
    x1_ = std::max(x0, x1);
    y1_ = std::max(y0, y1);
    width_ = x1_ - x0_;
    stride_ = static_cast<size_t>(width_) + 2; // a line at the right edge adds to the two cells past it
    open_ = false;
    setStrip(y0_);
}

void AreaRasterizer::setStrip(int top) {
    const int64_t rows = std::max<int64_t>(1, stripCells_ / static_cast<int64_t>(stride_));
    stripY0_ = top;
    stripY1_ = static_cast<int>(std::min<int64_t>(y1_, top + rows));
    const size_t height = static_cast<size_t>(std::max(0, stripY1_ - stripY0_));
    if (cells_.size() < height * stride_)
        cells_.resize(height * stride_, 0.0f);
    if (touchedCount_.size() < height) {
        touchedCount_.resize(height, 0);
        touched_.resize(height * kRowIntervals);
    }
    if (covers_.size() < static_cast<size_t>(width_) + 4)
        covers_.resize(static_cast<size_t>(width_) + 4);
}

bool AreaRasterizer::nextStrip() {
    if (stripY1_ >= y1_ || width_ <= 0)
        return false;
    open_ = false;
    setStrip(stripY1_);
    return true;
}

void AreaRasterizer::move_to_d(double x, double y) {
    if (autoClose_)
        closePath();
    startX_ = lastX_ = x;
    startY_ = lastY_ = y;
    open_ = true;
}

void AreaRasterizer::line_to_d(double x, double y) {
    line(lastX_, lastY_, x, y);
    lastX_ = x;
    lastY_ = y;
    open_ = true;
}

void AreaRasterizer::closePath() {
    if (open_ && autoClose_ && (lastX_ != startX_ || lastY_ != startY_))
        line(lastX_, lastY_, startX_, startY_);
    lastX_ = startX_;
    lastY_ = startY_;
    open_ = false;
}

void AreaRasterizer::line(double ax, double ay, double bx, double by) {
    if (!std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(bx) || !std::isfinite(by) || ay == by ||
        width_ <= 0)
        return;
    const double top = stripY0_, bottom = stripY1_;
    if ((ay <= top && by <= top) || (ay >= bottom && by >= bottom))
        return;
    // The part inside the strip's rows, by the line's parameter t (0 at a, 1 at b).
    const double dx = bx - ax, dy = by - ay;
    double t0 = std::clamp((top - ay) / dy, 0.0, 1.0), t1 = std::clamp((bottom - ay) / dy, 0.0, 1.0);
    if (t0 > t1)
        std::swap(t0, t1);
    // Where it crosses the box's left and right sides, in order.
    double cuts[4] = {t0, 0, 0, 0};
    int n = 1;
    if (dx != 0) {
        double tl = (x0_ - ax) / dx, tr = (x1_ - ax) / dx;
        if (tl > tr)
            std::swap(tl, tr);
        if (tl > t0 && tl < t1)
            cuts[n++] = tl;
        if (tr > t0 && tr < t1)
            cuts[n++] = tr;
    }
    cuts[n++] = t1;
    const double left = x0_, right = x1_;
    for (int k = 0; k + 1 < n; ++k) {
        const double ta = cuts[k], tb = cuts[k + 1];
        if (tb <= ta)
            continue;
        const double mid = ax + dx * (ta + tb) / 2;
        double xa = ax + dx * ta, xb = ax + dx * tb;
        if (mid < left) {
            xa = xb = left; // left of the box: all its cover goes to the box's first column
        } else if (mid > right) {
            xa = xb = right; // right of it: it ends the row's winding past the last column
        } else {
            xa = std::clamp(xa, left, right);
            xb = std::clamp(xb, left, right);
        }
        accumulate(xa - x0_, ay + dy * ta - stripY0_, xb - x0_, ay + dy * tb - stripY0_);
    }
}

inline void AreaRasterizer::touch(int r, int first, int last) {
    Interval* in = touched_.data() + static_cast<size_t>(r) * kRowIntervals;
    uint8_t& count = touchedCount_[static_cast<size_t>(r)];
    for (int k = 0; k < count; ++k) {
        // Touching or a few cells apart: one interval (the cells between are read as untouched).
        if (first <= in[k].last + kJoinCells && last >= in[k].first - kJoinCells) {
            in[k].first = std::min(in[k].first, first);
            in[k].last = std::max(in[k].last, last);
            return;
        }
    }
    if (count < kRowIntervals) {
        in[count++] = {first, last};
        return;
    }
    for (int k = 1; k < count; ++k) {
        first = std::min(first, in[k].first);
        last = std::max(last, in[k].last);
    }
    in[0] = {std::min(first, in[0].first), std::max(last, in[0].last)};
    count = 1;
}

// Adds a line inside the strip (cell coordinates: x 0..width, y 0..strip height) to the cells of the
// rows it crosses.
void AreaRasterizer::accumulate(double ax, double ay, double bx, double by) {
    double dir = 1;
    if (ay > by) {
        std::swap(ax, bx);
        std::swap(ay, by);
        dir = -1;
    }
    if (!(by > ay))
        return;
    const int rows = stripY1_ - stripY0_;
    const double dxdy = (bx - ax) / (by - ay), w = width_;
    // Both ends are at y >= 0 and inside the strip, so truncation is floor here.
    const int first = std::max(0, static_cast<int>(ay));
    const int end = std::min(rows, static_cast<int>(by) + (static_cast<int>(by) < by ? 1 : 0));
    // Each row starts where the one above it ended.
    double rowTop = ay, xTop = std::min(std::max(ax, 0.0), w);
    for (int y = first; y < end; ++y) {
        const double rowBottom = std::min<double>(y + 1, by);
        const double height = rowBottom - rowTop;
        const double xa = xTop, xb = std::min(std::max(ax + (rowBottom - ay) * dxdy, 0.0), w);
        xTop = xb;
        rowTop = rowBottom;
        if (height <= 0)
            continue;
        const double d = height * dir;
        const double lo = std::min(xa, xb), hi = std::max(xa, xb);
        const int i0 = static_cast<int>(lo);
        float* row = cells_.data() + static_cast<size_t>(y) * stride_;
        int touchedEnd;
        if (hi - i0 <= 1) {
            // Within one pixel: the part right of the line's middle, the rest to the next pixel.
            const double xm = 0.5 * (xa + xb) - i0;
            row[i0] += static_cast<float>(d * (1 - xm));
            row[i0 + 1] += static_cast<float>(d * xm);
            touchedEnd = i0 + 1;
        } else {
            // Across pixels i0..i1-1: the area right of the line in each, a triangle in the first and
            // last and equal steps between.
            const int i1 = static_cast<int>(hi) + (static_cast<int>(hi) < hi ? 1 : 0);
            const double s = 1 / (hi - lo);
            const double f0 = lo - i0, f1 = hi - i1 + 1;
            const double a0 = 0.5 * s * (1 - f0) * (1 - f0);
            const double am = 0.5 * s * f1 * f1;
            row[i0] += static_cast<float>(d * a0);
            if (i1 == i0 + 2) {
                row[i0 + 1] += static_cast<float>(d * (1 - a0 - am));
            } else {
                const double a1 = s * (1.5 - f0);
                row[i0 + 1] += static_cast<float>(d * (a1 - a0));
                const float step = static_cast<float>(d * s);
                for (int k = i0 + 2; k < i1 - 1; ++k)
                    row[k] += step;
                const double a2 = a1 + (i1 - i0 - 3) * s;
                row[i1 - 1] += static_cast<float>(d * (1 - a2 - am));
            }
            row[i1] += static_cast<float>(d * am);
            touchedEnd = i1;
        }
        touch(y, i0, touchedEnd);
    }
}

void AreaRasterizer::clearCells(float* cells, int count) {
    if (count > 0)
        std::memset(cells, 0, sizeof(float) * static_cast<size_t>(count));
}

// Row r's touched intervals in order, each read as out.cells(first, end) after readCells() has put
// their coverage in covers_, and the untouched pixels between them as out.run(first, end, cover).
template <class Out> bool AreaRasterizer::walkRow(int r, bool evenOdd, Out& out) {
    uint8_t& count = touchedCount_[static_cast<size_t>(r)];
    if (count == 0)
        return false;
    Interval* in = touched_.data() + static_cast<size_t>(r) * kRowIntervals;
    const int n = count;
    count = 0;
    for (int k = 1; k < n; ++k) // in order of their first cells; a few at most
        for (int j = k; j > 0 && in[j].first < in[j - 1].first; --j)
            std::swap(in[j], in[j - 1]);
    float* row = cells_.data() + static_cast<size_t>(r) * stride_;
    float sum = 0;
    int at = in[0].first; // the first cell not yet read
    for (int k = 0; k < n; ++k) {
        const int first = std::max(in[k].first, at);
        const int last = in[k].last;
        if (last < first)
            continue;
        // Between intervals the winding does not change.
        const int gapEnd = std::min(first, width_);
        if (gapEnd > at)
            out.run(at, gapEnd, coverOf(sum, evenOdd));
        // Read in fours where the row allows: the cells past the interval are either untouched or
        // the next interval's, read here rather than there.
        const int readEnd = std::min(first + ((last + 1 - first + 3) & ~3), width_);
        if (first < readEnd) {
            sum = readCells(row, first, readEnd, evenOdd, sum);
            out.cells(first, readEnd);
        }
        clearCells(row + std::max(first, readEnd), last + 1 - std::max(first, readEnd));
        at = std::max(last + 1, readEnd);
    }
    return true;
}

bool AreaRasterizer::readRow(int r, bool evenOdd) {
    struct Spans {
        AreaRasterizer& ras;
        int start = -1, end = 0;
        void cut() {
            if (start >= 0 && end > start)
                ras.spans_.push_back({start, end - start});
            start = -1;
        }
        void extend(int from, int to) {
            if (start < 0)
                start = from;
            end = to;
        }
        void cells(int from, int to) { extend(from, to); }
        void run(int from, int to, uint8_t cover) {
            if (cover == 0 && to - from >= kGapPixels) {
                cut();
                return;
            }
            std::memset(ras.covers_.data() + from, cover, static_cast<size_t>(to - from));
            extend(from, to);
        }
    } spans{*this};
    spans_.clear();
    if (!walkRow(r, evenOdd, spans))
        return false;
    spans.cut();
    return !spans_.empty();
}

void AreaRasterizer::fillSolid(bool evenOdd, uint8_t* firstRow, ptrdiff_t stride, PremulColor color) {
    closePath();
    if (color.a == 0) {
        for (int r = 0; r < stripY1_ - stripY0_; ++r)
            if (touchedCount_[static_cast<size_t>(r)] != 0) {
                struct Nothing {
                    void cells(int, int) {}
                    void run(int, int, uint8_t) {}
                } nothing;
                walkRow(r, evenOdd, nothing);
            }
        return;
    }
    const agg::rgba8 c(color.r, color.g, color.b, color.a);
    struct Blend {
        uint32_t* pixels; // the row's pixel of the box's first column
        const uint8_t* covers;
        const agg::rgba8& color;
        uint32_t whole;
        void cells(int from, int to) {
            FastBandRenderer::blendCovered(pixels + from, whole, covers + from,
                                           static_cast<unsigned>(to - from));
        }
        void run(int from, int to, uint8_t cover) {
            if (cover != 0)
                FastBandRenderer::blendRun(pixels + from,
                                           cover == 255 ? whole : FastBandRenderer::packed(color, cover),
                                           static_cast<unsigned>(to - from));
        }
    };
    for (int r = 0; r < stripY1_ - stripY0_; ++r) {
        if (touchedCount_[static_cast<size_t>(r)] == 0)
            continue;
        Blend blend{reinterpret_cast<uint32_t*>(firstRow + static_cast<ptrdiff_t>(stripY0_ + r) * stride) +
                        x0_,
                    covers_.data(), c, FastBandRenderer::packed(c, 255)};
        walkRow(r, evenOdd, blend);
    }
}

float AreaRasterizer::readCells(float* cells, int first, int last, bool evenOdd, float sum) {
    uint8_t* out = covers_.data();
    int i = first;
#if defined(__SSE2__)
    {
        const __m128 zero = _mm_setzero_ps(), sign = _mm_set1_ps(-0.0f);
        const __m128 steps = _mm_set1_ps(kStepsPerPixel), slack = _mm_set1_ps(kRoundingSlack);
        const __m128 most = _mm_set1_ps(evenOdd ? kMostWinding : 1.0f);
        const __m128i mask511 = _mm_set1_epi32(511), k256 = _mm_set1_epi32(256), k512 = _mm_set1_epi32(512);
        __m128 carry = _mm_set1_ps(sum);
        for (; i + 4 <= last; i += 4) {
            __m128 v = _mm_loadu_ps(cells + i);
            _mm_storeu_ps(cells + i, zero);
            // Running sums within the four, then the sum of all before them.
            v = _mm_add_ps(v, _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(v), 4)));
            v = _mm_add_ps(v, _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(v), 8)));
            v = _mm_add_ps(v, carry);
            carry = _mm_shuffle_ps(v, v, 0xFF);
            // max(NaN, 0) is 0, so a NaN reads as nothing.
            const __m128 a = _mm_min_ps(_mm_max_ps(_mm_andnot_ps(sign, v), zero), most);
            __m128i c = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(a, steps), slack));
            if (evenOdd) {
                c = _mm_and_si128(c, mask511);
                const __m128i over = _mm_cmpgt_epi32(c, k256);
                c = _mm_or_si128(_mm_andnot_si128(over, c), _mm_and_si128(over, _mm_sub_epi32(k512, c)));
            }
            c = _mm_packs_epi32(c, c);
            c = _mm_packus_epi16(c, c); // 256 saturates to 255
            const int four = _mm_cvtsi128_si32(c);
            std::memcpy(out + i, &four, 4);
        }
        sum = _mm_cvtss_f32(carry);
    }
#endif
    for (; i < last; ++i) {
        sum += cells[i];
        cells[i] = 0;
        out[i] = coverOf(sum, evenOdd);
    }
    return sum;
}

} // namespace spoolmar
