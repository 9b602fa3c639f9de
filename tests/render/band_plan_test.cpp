// Bands cut by work: they cover the frame in order, none thinner than asked, more of them where the
// shapes are; and a frame drawn in such bands (masks and all) is the frame drawn in one.
#include <gtest/gtest.h>

#include "engine/render/band_plan.h"
#include "render_helpers.h"

namespace rendertest {
namespace {

PreparedFrame frameWith(int width, int height, std::initializer_list<Bounds> boxes) {
    PreparedFrame f;
    f.width = width;
    f.height = height;
    for (const Bounds& b : boxes) {
        PreparedShape s;
        s.pixelBounds = b;
        f.shapes.push_back(std::move(s));
    }
    return f;
}

TEST(BandPlan, BandsCoverTheFrameInOrderAndFollowTheWork) {
    struct Case {
        const char* name;
        PreparedFrame frame;
        int bands, minRows;
    };
    Case cases[] = {
        {"empty", frameWith(640, 1000, {}), 10, 16},
        {"work at the top", frameWith(640, 1000, {{0, 0, 640, 99}, {0, 0, 640, 99}, {0, 0, 640, 99}}), 10,
         16},
        {"off the frame and not finite",
         frameWith(640, 1000, {{-900, -900, -10, -10}, {0, 0, 1e308 * 10, 50}}), 8, 16},
        {"fewer rows than a band", frameWith(640, 10, {{0, 0, 640, 10}}), 8, 16},
        {"no rows", frameWith(640, 0, {}), 8, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<int> starts = balancedBands(c.frame, c.bands, c.minRows);
        ASSERT_GE(starts.size(), 2u);
        EXPECT_EQ(starts.front(), 0);
        EXPECT_EQ(starts.back(), c.frame.height);
        EXPECT_LE(static_cast<int>(starts.size()) - 1, c.bands);
        for (size_t i = 1; i < starts.size(); ++i) {
            if (starts.size() > 2)
                EXPECT_GE(starts[i] - starts[i - 1], c.minRows) << "band " << i - 1;
            else
                EXPECT_GE(starts[i], starts[i - 1]);
        }
    }
    // Only the fill: bands of equal rows.
    EXPECT_EQ(balancedBands(cases[0].frame, 10, 16),
              (std::vector<int>{0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}));
    // Three layers of shapes over the top tenth: most of the bands are there, each at least 16 rows.
    const std::vector<int> top = balancedBands(cases[1].frame, 10, 16);
    EXPECT_EQ(top.size(), 11u);
    EXPECT_GE(std::count_if(top.begin(), top.end(), [](int y) { return y > 0 && y < 100; }), 4);
}

// 40 masks, each over three squares, packed into the top fifth of an 800 x 600 output: bands of very
// different heights, drawn on four threads, give the pixels one band on one thread gives.
TEST(BandPlan, UnevenBandsDrawTheSamePixels) {
    swf::MovieWriter movie(8, {0, 16000, 0, 12000}, 12);
    movie.setBackgroundColor(kWhite);
    movie.defineShape(1, rect(0, 0, 300, 300, swf::solid({0, 0, 0, 255})));
    movie.defineShape(2, rect(0, 0, 400, 200, swf::solid({255, 0, 0, 255})));
    movie.defineShape(3, rect(0, 0, 200, 400, swf::solid({0, 128, 255, 160})));
    uint16_t depth = 1;
    for (int i = 0; i < 40; ++i) {
        const double x = (i % 20) * 780, y = (i / 20) * 1000 + (i % 3) * 250;
        movie.place({.depth = depth,
                     .character = uint16_t(1),
                     .matrix = Matrix::translate(x + 50, y + 50),
                     .clipDepth = uint16_t(depth + 3)});
        for (int k = 1; k <= 3; ++k)
            movie.place({.depth = uint16_t(depth + k),
                         .character = uint16_t(k == 3 ? 3 : 2),
                         .matrix = Matrix::translate(x + 60 * k, y + 40 * k)});
        depth = uint16_t(depth + 4);
    }
    movie.showFrame();
    auto drawn = [&](int threads) {
        auto session = load(movie.bytes());
        RenderOptions options;
        options.threads = threads;
        QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
        session->render(image, options);
        return image;
    };
    const QImage one = drawn(1), four = drawn(4);
    EXPECT_EQ(one, four);
    EXPECT_TRUE(near(one.pixelColor(10, 300), kWhite));
}

} // namespace
} // namespace rendertest
