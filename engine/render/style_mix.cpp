#include "style_mix.h"

#include <algorithm>
#include <cstring>

namespace spoolmar {

namespace {

// A full cover takes the colour outright (a later style over an earlier one); a part adds its share.
inline void add(agg::rgba8& to, const agg::rgba8& c, uint8_t cover) {
    if (cover == agg::cover_full)
        to = c;
    else if (cover != 0)
        to.add(c, cover);
}

} // namespace

void StyleMix::begin(int x0, int top, int width, int rows) {
    x0_ = x0;
    top_ = top;
    width_ = std::max(0, width);
    rows_ = std::max(0, rows);
    const size_t cells = static_cast<size_t>(width_) * static_cast<size_t>(rows_);
    if (pixels_.size() < cells)
        pixels_.resize(cells, agg::rgba8(0, 0, 0, 0));
    if (reach_.size() < static_cast<size_t>(rows_))
        reach_.resize(static_cast<size_t>(rows_));
}

agg::rgba8* StyleMix::reach(int x, int y, unsigned len) {
    const int r = y - top_, first = x - x0_;
    Reach& in = reach_[static_cast<size_t>(r)];
    in.first = std::min(in.first, first);
    in.last = std::max(in.last, first + static_cast<int>(len) - 1);
    return row(r) + first;
}

void StyleMix::addSolid(int x, int y, unsigned len, agg::rgba8 color, const uint8_t* covers) {
    if (len == 0 || color.a == 0)
        return;
    agg::rgba8* to = reach(x, y, len);
    for (unsigned i = 0; i < len; ++i)
        add(to[i], color, covers[i]);
}

void StyleMix::addColors(int x, int y, unsigned len, const agg::rgba8* colors, const uint8_t* covers) {
    if (len == 0)
        return;
    agg::rgba8* to = reach(x, y, len);
    for (unsigned i = 0; i < len; ++i)
        add(to[i], colors[i], covers[i]);
}

void StyleMix::clear(agg::rgba8* colors, unsigned len) {
    std::memset(static_cast<void*>(colors), 0, sizeof(agg::rgba8) * len);
}

} // namespace spoolmar
