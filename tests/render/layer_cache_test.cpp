// What the painter keeps between frames. Layers: a movie played frame after frame (its layers reused
// where the instance only moved by whole pixels) draws every frame exactly as the same frame drawn
// afresh, including the frames where the kept layer must not be used (something inside changed, a
// move by half a pixel, a new colour transform). A script's bitmap: shown again as it now is once its
// version says it changed.
#include "render_helpers.h"

#include "engine/io/movie_reader.h"
#include "engine/render/scene_painter.h"
#include "engine/scene/scene_look.h"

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

TEST(ScriptBitmapImages, AChangedBitmapShowsItsNewPixels) {
    auto movie = LoadMovie(squareMovie().bytes());
    ASSERT_TRUE(movie);
    ScenePainter painter(*movie);
    FrameRenderer renderer(1);
    auto bitmap = std::make_shared<PixelBitmap>(4, 4, false, 0xFFFF0000);
    SceneNode node;
    node.depth = 1;
    node.bitmap = bitmap;
    node.matrix = Matrix::scale(20, 20); // a bitmap pixel is 20 twips: 20 device pixels here
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    auto draw = [&] {
        renderer.begin(100, 100, {255, 255, 255, 255}, Matrix::scale(1.0 / 20, 1.0 / 20), {0, 0, 100, 100},
                       RenderOptions{});
        painter.paint(renderer, {node});
        renderer.finish(image);
    };
    draw();
    EXPECT_EQ(image.pixel(30, 30), qRgb(255, 0, 0));
    draw(); // unchanged: the same
    EXPECT_EQ(image.pixel(30, 30), qRgb(255, 0, 0));
    bitmap->at(1, 1) = 0xFF0000FF;
    ++bitmap->version;
    draw();
    EXPECT_EQ(image.pixel(30, 30), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(50, 50), qRgb(255, 0, 0));
}

// A kept layer is drawn again when the quality changes: a square on half pixels, blurred, shows its
// anti-aliased edge at high quality and a hard one at low.
TEST(LayerCache, AChangeOfQualityDrawsAgain) {
    auto m = squareMovie();
    m.defineShape(1, rect(0, 0, 400, 400, swf::solid(kRed)));
    m.placeObject3({.depth = 1,
                    .character = 1,
                    .matrix = Matrix::translate(410, 410),
                    .filters = swf::filterList({BlurFilter{2, 2, 1}}),
                    .cacheAsBitmap = true});
    m.showFrame();
    auto session = load(m.bytes());
    ASSERT_TRUE(session);
    RenderOptions options;
    options.threads = 2;
    const QImage high = session->renderAtStageSize(options);
    options.quality = Quality::Low;
    const QImage low = session->renderAtStageSize(options);
    EXPECT_TRUE(high == render(m, 0, {}, Quality::High));
    EXPECT_TRUE(low == render(m, 0, {}, Quality::Low));
    EXPECT_FALSE(low == high);
}

// A script mask inside a cached layer: a red 80 px square at the stage's origin, under a sprite drawn
// apart (bitmap caching), seen through a 20 px square mask at (0, 0), then at (40, 40). The layer made
// for the first frame must not be shown for the second, and the scene's look tells them apart.
TEST(LayerCache, AMovedScriptMaskDrawsTheLayerAgain) {
    auto m = squareMovie();
    m.defineShape(1, rect(0, 0, 1600, 1600, swf::solid(kRed)));
    m.defineShape(2, rect(0, 0, 400, 400, swf::solid({0, 0, 255, 255})));
    auto movie = LoadMovie(m.bytes());
    ASSERT_TRUE(movie);
    ScenePainter painter(*movie);
    FrameRenderer renderer(1);
    auto mask = std::make_shared<SceneNode>();
    mask->character = movie->get<ShapeCharacter>(2);
    SceneNode masked;
    masked.depth = 1;
    masked.character = movie->get<ShapeCharacter>(1);
    masked.scriptMask = mask;
    SceneNode holder;
    holder.depth = 1;
    holder.cacheAsBitmap = true;
    holder.children = {masked};
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    auto draw = [&] {
        renderer.begin(100, 100, {255, 255, 255, 255}, Matrix::scale(1.0 / 20, 1.0 / 20), {0, 0, 100, 100},
                       RenderOptions{});
        painter.paint(renderer, {holder});
        renderer.finish(image);
    };
    SceneLook first, second;
    first.add(holder);
    draw();
    EXPECT_EQ(image.pixel(10, 10), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(30, 30), qRgb(255, 255, 255));
    draw(); // the same again, from the kept layer
    EXPECT_EQ(image.pixel(10, 10), qRgb(255, 0, 0));

    auto moved = std::make_shared<SceneNode>(*mask);
    moved->matrix = Matrix::translate(800, 800);
    holder.children[0].scriptMask = moved;
    second.add(holder);
    EXPECT_FALSE(first == second);
    draw();
    EXPECT_EQ(image.pixel(10, 10), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(50, 50), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(70, 70), qRgb(255, 255, 255));
}
