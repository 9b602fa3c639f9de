// Spans of a shape drawn through its coverage curve (see coverage_curve.h): a scanline renderer's
// target with every cover taken through the curve's table first.
//
//   CurvedCoverageRenderer<FastBandRenderer> curved(fast, curve, scratch);
//   agg::render_scanlines_aa_solid(ras, sl, curved, color);
#pragma once

#include <agg_basics.h>

#include <vector>

#include "engine/render/coverage_curve.h"

namespace spoolmar {

template <class Base> class CurvedCoverageRenderer {
public:
    using color_type = typename Base::color_type;

    CurvedCoverageRenderer(Base& target, const CoverageCurve& curve, std::vector<agg::int8u>& scratch)
        : target_(target), table_(curve.table), covers_(scratch) {}

    void blend_solid_hspan(int x, int y, unsigned len, const color_type& c, const agg::int8u* covers) {
        target_.blend_solid_hspan(x, y, len, c, curved(covers, len));
    }
    void blend_hline(int x1, int y, int x2, const color_type& c, agg::int8u cover) {
        target_.blend_hline(x1, y, x2, c, table_[cover]);
    }
    void blend_color_hspan(int x, int y, unsigned len, const color_type* colors, const agg::int8u* covers,
                           agg::int8u cover = agg::cover_full) {
        if (covers)
            target_.blend_color_hspan(x, y, len, colors, curved(covers, len), cover);
        else
            target_.blend_color_hspan(x, y, len, colors, nullptr, table_[cover]);
    }

private:
    const agg::int8u* curved(const agg::int8u* covers, unsigned len) {
        if (covers_.size() < len)
            covers_.resize(len);
        for (unsigned i = 0; i < len; ++i)
            covers_[i] = table_[covers[i]];
        return covers_.data();
    }
    Base& target_;
    const std::array<uint8_t, 256>& table_;
    std::vector<agg::int8u>& covers_;
};

} // namespace spoolmar
