// The colours of a shape's fill styles over one strip of its box, gathered before any reaches the
// pixels: each style adds its colour times its coverage, so where two styles share an edge their
// parts sum to the whole pixel and nothing behind shows through the seam. A fully covered pixel
// takes the style's colour outright, so a later style covers an earlier one. The strip is then
// blended over the pixels, row by row, over the columns the styles reached.
#pragma once

#include <cstdint>
#include <vector>

#include <agg_basics.h>
#include <agg_color_rgba.h>

namespace spoolmar {

class StyleMix {
public:
    // Columns x0..x0+width-1, rows top..top+rows-1 (the caller's pixels), all clear.
    void begin(int x0, int top, int width, int rows);

    // One colour at each of len pixels from (x, y), times covers[i].
    void addSolid(int x, int y, unsigned len, agg::rgba8 color, const uint8_t* covers);
    // colors[i] times covers[i].
    void addColors(int x, int y, unsigned len, const agg::rgba8* colors, const uint8_t* covers);

    // Blends each row's reached columns as ren.blend_color_hspan(x, y, len, colors, nullptr,
    // cover_full) and leaves the strip clear.
    template <class Ren> void blendInto(Ren& ren) {
        for (int r = 0; r < rows_; ++r) {
            Reach& reach = reach_[static_cast<size_t>(r)];
            if (reach.last < reach.first)
                continue;
            agg::rgba8* colors = row(r) + reach.first;
            const unsigned len = static_cast<unsigned>(reach.last - reach.first + 1);
            ren.blend_color_hspan(x0_ + reach.first, top_ + r, len, colors, nullptr, agg::cover_full);
            clear(colors, len);
            reach = Reach{};
        }
    }

private:
    struct Reach {
        int first = 1 << 30, last = -1; // columns of the strip a style reached
    };
    agg::rgba8* row(int r) { return pixels_.data() + static_cast<size_t>(r) * static_cast<size_t>(width_); }
    agg::rgba8* reach(int x, int y, unsigned len);
    static void clear(agg::rgba8* colors, unsigned len);

    std::vector<agg::rgba8> pixels_; // all clear between strips
    std::vector<Reach> reach_;
    int x0_ = 0, top_ = 0, width_ = 0, rows_ = 0;
};

} // namespace spoolmar
