// The blender's four-pixel paths give exactly what its one-pixel path gives: spans long enough for
// the wide loops against the same spans blended a pixel at a time, over translucent and opaque
// backgrounds, for opaque and translucent colours and every kind of cover.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/render/fast_blend.h"

namespace spoolmar {
namespace {

TEST(FastBlend, WideSpansBlendAsPixelByPixel) {
    constexpr int kLength = 37; // wide loops and a tail
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> byte(0, 255);
    auto premultiplied = [&](int alpha) {
        const int a = alpha < 0 ? byte(rng) : alpha;
        return agg::rgba8(byte(rng) * a / 255, byte(rng) * a / 255, byte(rng) * a / 255, a);
    };
    for (int round = 0; round < 200; ++round) {
        std::vector<uint32_t> background(kLength);
        for (uint32_t& p : background) {
            const agg::rgba8 c = premultiplied(round % 2 ? 255 : -1);
            p = uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
        }
        std::vector<agg::int8u> covers(kLength);
        for (int i = 0; i < kLength; ++i) // runs of 0, of 255, and anything
            covers[size_t(i)] = (i / 8) % 3 == 0 ? 0 : (i / 8) % 3 == 1 ? 255 : agg::int8u(byte(rng));
        const agg::rgba8 color = premultiplied(round % 3 == 0 ? 255 : -1);
        const agg::int8u lineCover = round % 4 == 0 ? 255 : agg::int8u(byte(rng));
        std::vector<uint32_t> wide = background, narrow = background, line = background,
                              lineNarrow = background;
        FastBandRenderer wideRen(reinterpret_cast<uint8_t*>(wide.data()), kLength * 4, kLength, 1);
        FastBandRenderer narrowRen(reinterpret_cast<uint8_t*>(narrow.data()), kLength * 4, kLength, 1);
        FastBandRenderer lineRen(reinterpret_cast<uint8_t*>(line.data()), kLength * 4, kLength, 1);
        FastBandRenderer lineNarrowRen(reinterpret_cast<uint8_t*>(lineNarrow.data()), kLength * 4, kLength,
                                       1);
        wideRen.blend_solid_hspan(0, 0, kLength, color, covers.data());
        lineRen.blend_hline(0, 0, kLength - 1, color, lineCover);
        for (int i = 0; i < kLength; ++i) {
            narrowRen.blend_solid_hspan(i, 0, 1, color, covers.data() + i);
            lineNarrowRen.blend_hline(i, 0, i, color, lineCover);
        }
        ASSERT_EQ(wide, narrow) << "round " << round;
        ASSERT_EQ(line, lineNarrow) << "round " << round;
    }
}

} // namespace
} // namespace spoolmar
