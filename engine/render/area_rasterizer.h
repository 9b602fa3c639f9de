// Anti-aliased coverage of one filled outline by exact areas: every line adds, to each pixel it
// crosses, the signed area it leaves to its right and, to the pixel after it, the rest of its height
// (its cover). A row's running sum of these is then its winding at each pixel, fractional where an
// edge passes, and the pixel's coverage is that winding folded by the fill rule. No cells are kept
// or sorted: the sums live in a grid over the outline's box, and each row is read once, left to
// right, from the first pixel a line touched to the last.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/render/paint_style.h"

namespace spoolmar {

// A coverage curve: 256 entries, coverage in -> coverage out.
using CoverageTable = uint8_t[256];

// The grid holds at most this many pixels at a time (4 bytes each): a taller box is drawn in strips
// of rows, the outline's lines given again for each.
inline constexpr int64_t kMaxAreaCells = int64_t{1} << 21;

class AreaRasterizer {
public:
    // Starts an outline drawn into columns x0..x1-1, rows y0..y1-1 (the caller's pixels); nothing
    // outside them is drawn, though lines left of x0 still count toward the pixels right of them.
    // Returns the rows of the first strip: lines are then given, drawn with sweep(), and for a box
    // too tall for one strip, nextStrip() moves on.
    // maxCells: fewer pixels a strip than kMaxAreaCells, for a caller keeping its own buffer per strip.
    void begin(int x0, int y0, int x1, int y1, int64_t maxCells = kMaxAreaCells);
    // The rows the current strip holds, y0..y1-1; empty once the box is done.
    int stripTop() const { return stripY0_; }
    int stripBottom() const { return stripY1_; }
    bool nextStrip();

    // A line of the outline, directed (the fill rules count which way it goes).
    void line(double ax, double ay, double bx, double by);
    // AGG's path calls: each path closes back to its start on the next move and at the end when
    // autoClose is set.
    void move_to_d(double x, double y);
    void line_to_d(double x, double y);
    void auto_close(bool on) { autoClose_ = on; }
    void closePath();

    // Reads out the strip's rows, each from the first pixel a line touched to the last, as
    // span(x, y, len, covers), cut where a long run of pixels is not covered at all. The grid is left
    // cleared for the next strip or outline. evenOdd: the even-odd rule, else non-zero. curve:
    // applied to every coverage, unless null.
    // The same for one colour over pixels of premultiplied ARGB32, blended as they are read: pixel
    // (x, y) at firstRow + y * stride + 4 x. The box must lie inside the pixels.
    void fillSolid(bool evenOdd, uint8_t* firstRow, ptrdiff_t stride, PremulColor color);

    template <class Span> void sweep(bool evenOdd, const uint8_t* curve, Span&& span) {
        closePath();
        for (int r = 0; r < stripY1_ - stripY0_; ++r) {
            if (!readRow(r, evenOdd))
                continue;
            const int y = stripY0_ + r;
            uint8_t* covers = covers_.data();
            for (const CoverSpan& c : spans_) {
                if (curve)
                    for (int i = c.start; i < c.start + c.length; ++i)
                        covers[i] = curve[covers[i]];
                span(x0_ + c.start, y, static_cast<unsigned>(c.length), covers + c.start);
            }
        }
    }

private:
    // The cells of a row that lines touched, as up to kRowIntervals intervals (first..last, box
    // columns) kept apart so the pixels between them, which no line crosses, are not read; a row
    // touched in more places than that is read whole from its first touched cell to its last.
    static constexpr int kRowIntervals = 4;
    struct Interval {
        int first, last;
    };

    // Pixels start..start+length-1 of a row read out, their covers in covers_.
    struct CoverSpan {
        int start, length;
    };
    // Uncovered pixels between two parts of a row: this many or more cut its span in two, so they
    // are neither generated nor blended.
    static constexpr int kGapPixels = 16;

    // Row r of the strip to 8-bit coverage (0..255) in covers_, cut into spans_, its cells zeroed
    // as they are read; false when it covers nothing.
    bool readRow(int r, bool evenOdd);
    template <class Out> bool walkRow(int r, bool evenOdd, Out& out);
    // Cells first..last-1 of `cells` (a row) summed on from `sum`; returns the sum after them.
    float readCells(float* cells, int first, int last, bool evenOdd, float sum);
    void touch(int r, int first, int last);
    static void clearCells(float* cells, int count);
    void accumulate(double ax, double ay, double bx, double by);
    void setStrip(int top);

    std::vector<float> cells_;          // rows of stride_ cells; all zero between outlines
    std::vector<Interval> touched_;     // kRowIntervals a row
    std::vector<uint8_t> touchedCount_; // intervals in use a row
    std::vector<uint8_t> covers_;
    std::vector<CoverSpan> spans_;
    int x0_ = 0, y0_ = 0, x1_ = 0, y1_ = 0; // the box
    int stripY0_ = 0, stripY1_ = 0;
    int64_t stripCells_ = kMaxAreaCells;
    int width_ = 0;
    size_t stride_ = 0;
    double startX_ = 0, startY_ = 0, lastX_ = 0, lastY_ = 0;
    bool open_ = false, autoClose_ = true;
};

} // namespace spoolmar
