// The exact-area rasterizer's coverage of outlines whose areas per pixel are plain to see: squares on
// and off the pixel grid, a triangle over half a pixel, overlaps under both fill rules, outlines cut
// by the box on every side, a box tall enough to be drawn in strips, and a coverage curve.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/render/area_rasterizer.h"

namespace spoolmar {
namespace {

struct Pt {
    double x, y;
};
using Polygon = std::vector<Pt>;

Polygon rect(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// The coverage of the box's pixels (row by row) after drawing `polygons`.
std::vector<int> coverage(const std::vector<Polygon>& polygons, int x0, int y0, int x1, int y1, bool evenOdd,
                          const uint8_t* curve = nullptr) {
    AreaRasterizer ras;
    std::vector<int> out(static_cast<size_t>((x1 - x0) * (y1 - y0)), 0);
    ras.begin(x0, y0, x1, y1);
    do {
        for (const Polygon& p : polygons) {
            ras.move_to_d(p[0].x, p[0].y);
            for (size_t i = 1; i < p.size(); ++i)
                ras.line_to_d(p[i].x, p[i].y);
        }
        ras.sweep(evenOdd, curve, [&](int x, int y, unsigned len, const uint8_t* covers) {
            EXPECT_GE(x, x0);
            EXPECT_LE(x + int(len), x1);
            EXPECT_GE(y, y0);
            EXPECT_LT(y, y1);
            for (unsigned i = 0; i < len; ++i)
                out[static_cast<size_t>((y - y0) * (x1 - x0) + x + int(i) - x0)] = covers[i];
        });
    } while (ras.nextStrip());
    return out;
}

TEST(AreaRasterizer, CoversEachPixelByTheAreaInsideIt) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<Polygon> polygons;
        bool evenOdd;
        std::vector<int> expected; // 5 x 2 pixels, box (0,0)-(5,2)
    };
    const std::vector<Case> cases = {
        {"square on the grid", {rect(1, 0, 3, 2)}, true, {0, 255, 255, 0, 0, 0, 255, 255, 0, 0}},
        {"square turning the other way",
         {{{3, 0}, {3, 2}, {1, 2}, {1, 0}}},
         false,
         {0, 255, 255, 0, 0, 0, 255, 255, 0, 0}},
        // Half of pixels 1 and 3, a quarter of 1 and 3 on the second row.
        {"square between pixels", {rect(1.5, 0, 3.5, 1.5)}, true, {0, 128, 255, 128, 0, 0, 64, 128, 64, 0}},
        // The triangle under the diagonal of pixel 2: half of it.
        {"half a pixel", {{{2, 0}, {3, 0}, {3, 1}}}, true, {0, 0, 128, 0, 0, 0, 0, 0, 0, 0}},
        // Under a slope across three pixels of a row: 1/6, 1/2 and 5/6 of each, and past it the whole
        // row.
        {"gentle slope", {{{1, 0}, {4, 1}, {5, 1}, {5, 0}}}, true, {0, 42, 128, 213, 255, 0, 0, 0, 0, 0}},
        {"overlap, even-odd",
         {rect(0, 0, 3, 2), rect(2, 0, 5, 2)},
         true,
         {255, 255, 0, 255, 255, 255, 255, 0, 255, 255}},
        {"overlap, non-zero",
         {rect(0, 0, 3, 2), rect(2, 0, 5, 2)},
         false,
         {255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
        {"hole turning the same way, even-odd",
         {rect(0, 0, 5, 2), rect(1, 0, 2, 1)},
         true,
         {255, 0, 255, 255, 255, 255, 255, 255, 255, 255}},
        // Past the box's left, right, top and bottom: only what lies inside is drawn.
        {"cut by the box",
         {rect(-7.5, -3, 2.5, 1), rect(3.5, 1, 40, 9)},
         true,
         {255, 255, 128, 0, 0, 0, 0, 0, 128, 255}},
        {"wholly left of the box", {rect(-9, 0, -1, 2)}, true, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"points that are not numbers",
         {rect(1, 0, 3, 2), {{nan, 0}, {4, nan}, {4, 2}}},
         true,
         {0, 255, 255, 0, 0, 0, 255, 255, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(coverage(c.polygons, 0, 0, 5, 2, c.evenOdd), c.expected);
    }
}

TEST(AreaRasterizer, ABoxTooTallForOneStripIsDrawnWhole) {
    // Rows of 2,048 pixels: about a thousand of them a strip, so 2,500 rows are three strips.
    constexpr int kWidth = 2048, kHeight = 2500;
    ASSERT_GT(int64_t{kWidth + 2} * kHeight, kMaxAreaCells * 2);
    const std::vector<int> covers =
        coverage({rect(0.5, 0.5, kWidth - 0.5, kHeight - 0.5)}, 0, 0, kWidth, kHeight, true);
    auto at = [&](int x, int y) { return covers[static_cast<size_t>(y) * kWidth + x]; };
    for (int y : {0, 1, 1000, 1500, kHeight - 2, kHeight - 1}) {
        SCOPED_TRACE(y);
        const bool edgeRow = y == 0 || y == kHeight - 1;
        EXPECT_EQ(at(0, y), edgeRow ? 64 : 128);
        EXPECT_EQ(at(kWidth / 2, y), edgeRow ? 128 : 255);
        EXPECT_EQ(at(kWidth - 1, y), edgeRow ? 64 : 128);
    }
}

TEST(AreaRasterizer, ACoverageCurveAppliesToEveryPixel) {
    uint8_t threshold[256];
    for (int c = 0; c < 256; ++c)
        threshold[c] = c >= 128 ? 255 : 0;
    // 3/4, all, 1/4, 1/2 and all of the five pixels: only the quarter falls short of half.
    EXPECT_EQ(coverage({rect(0.25, 0, 2.25, 1), rect(3.5, 0, 5, 1)}, 0, 0, 5, 1, true, threshold),
              (std::vector<int>{255, 255, 0, 255, 255}));
}

} // namespace
} // namespace spoolmar
