// Layers kept between frames: a movie played frame after frame (its layers reused where the instance
// only moved by whole pixels) draws every frame exactly as the same frame drawn afresh, including the
// frames where the kept layer must not be used (something inside changed, a move by half a pixel, a
// new colour transform).
#include "render_helpers.h"

using namespace rendertest;

namespace {

// A sprite holding a red square (blue from its frame 2 on, the change inside it) and a black bar,
// placed blurred on a 100 x 100 stage; the main timeline moves it.
swf::MovieWriter cachedMovie(bool cacheAsBitmap, const FilterList& filters, uint8_t blendMode) {
    auto m = squareMovie();
    m.defineShape(1, rect(0, 0, 400, 400, swf::solid(kRed)));
    m.defineShape(2, rect(0, 0, 100, 300, swf::solid(kBlack)));
    swf::Sprite s;
    s.place({.depth = 1, .character = 1});
    s.place({.depth = 2, .character = 2, .matrix = Matrix::translate(500, 0)});
    s.showFrame(2);
    s.place({.depth = 1, .colorTransform = ColorTransform{0, 0, 256, 256, 0, 0, 0, 0}, .move = true});
    s.showFrame(4);
    m.defineSprite(5, s);
    auto at = [](double x, double y) { return Matrix::translate(x * 20, y * 20); };
    m.placeObject3({.depth = 1,
                    .character = 5,
                    .matrix = at(20, 20),
                    .filters = swf::filterList(filters),
                    .blendMode = blendMode,
                    .cacheAsBitmap = cacheAsBitmap});
    m.showFrame();
    const Matrix moves[] = {at(23, 18), at(23, 18), at(23.5, 18), at(30, 30)};
    for (int f = 0; f < 4; ++f) {
        m.place({.depth = 1, .matrix = moves[f], .move = true});
        if (f == 3)
            m.place(
                {.depth = 1, .colorTransform = ColorTransform{128, 256, 256, 256, 0, 0, 0, 0}, .move = true});
        m.showFrame();
    }
    return m;
}

} // namespace

TEST(LayerCache, PlayedFramesEqualFreshOnes) {
    struct Case {
        const char* name;
        bool cacheAsBitmap;
        FilterList filters;
        uint8_t blendMode;
    };
    GlowFilter glow;
    glow.color = {0, 200, 0, 255};
    glow.blurX = glow.blurY = 6;
    glow.flags.passes = 2;
    const Case cases[] = {
        {"blurred", false, {BlurFilter{6, 6, 2}}, 0},
        {"glowing and cached", true, {glow}, 0},
        {"cached only", true, {}, 0},
        {"multiplied", false, {}, 3},
    };
    for (const Case& c : cases) {
        auto movie = cachedMovie(c.cacheAsBitmap, c.filters, c.blendMode);
        auto played = load(movie.bytes());
        ASSERT_TRUE(played);
        RenderOptions options;
        options.threads = 2;
        QImage before;
        for (int f = 0; f < 5; ++f) {
            if (f > 0)
                played->advance(1);
            ASSERT_EQ(played->frame(), f);
            QImage got = played->renderAtStageSize(options);
            QImage fresh = render(movie, f);
            ASSERT_EQ(got.size(), fresh.size());
            EXPECT_TRUE(got == fresh) << c.name << ": frame " << f << " differs from the frame drawn afresh";
            // Every frame shows something new, so a stale layer would show.
            if (f > 0) {
                EXPECT_FALSE(got == before) << c.name << ": frame " << f;
            }
            before = got;
        }
    }
}
