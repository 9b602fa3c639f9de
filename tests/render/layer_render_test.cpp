// Instances drawn apart into layers, in whole movies: filters from PlaceObject3 and button records,
// blend modes over a known backdrop, alpha and erase on the layer around them, and the root's own
// transform. Stage 100 x 100 pixels on white; a square from 20 to 40 pixels unless said otherwise.
#include "render_helpers.h"
#include "tests/script/assembler.h"

using namespace rendertest;
using spoolmar::script::test::Asm;
using spoolmar::script::test::Op;

namespace {

constexpr double kPi = 3.14159265358979323846;

DropShadowFilter hardShadow(double angle, double distance, FilterFlags flags = {}) {
    DropShadowFilter f;
    f.color = {0, 0, 0, 255};
    f.blurX = f.blurY = 0;
    f.angle = angle;
    f.distance = distance;
    f.flags = flags;
    return f;
}

// A red square from 20 to 40 pixels placed with `place`'s other fields.
QImage squareWith(swf::Place place, RGBA color = kRed,
                  const std::function<void(swf::MovieWriter&)>& under = {}) {
    auto m = squareMovie();
    m.defineShape(1, rect(0, 0, 400, 400, swf::solid(color)));
    if (under)
        under(m);
    place.depth = 2;
    place.character = 1;
    if (!place.matrix)
        place.matrix = Matrix::translate(400, 400);
    m.place(place);
    m.showFrame();
    return render(m);
}

} // namespace

TEST(LayerRender, DropShadowsOfAPlacedSquare) {
    struct Case {
        const char* name;
        DropShadowFilter filter;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {"right 10",
         hardShadow(0, 10),
         {{30, 30, kRed}, {45, 30, kBlack}, {45, 15, kWhite}, {55, 30, kWhite}}},
        {"down 5", hardShadow(kPi / 2, 5), {{30, 30, kRed}, {30, 42, kBlack}, {30, 47, kWhite}}},
        {"knockout", hardShadow(0, 10, {false, true}), {{30, 30, kWhite}, {45, 30, kBlack}}},
        {"inner", hardShadow(0, 5, {true}), {{22, 30, kBlack}, {30, 30, kRed}, {45, 30, kWhite}}},
        {"object hidden", hardShadow(0, 10, {false, false, false}), {{30, 30, kBlack}, {45, 30, kBlack}}},
    };
    for (const Case& c : cases) {
        QImage image = squareWith({.filters = swf::filterList({c.filter})});
        for (const Probe& p : c.probes)
            EXPECT_TRUE(near(image.pixelColor(p.x, p.y), p.color)) << c.name << " at " << p.x << "," << p.y;
    }
}

// The shadow's angle is the instance's: turned a quarter, "right" points down. Its distance is in
// stage pixels, whatever the instance's scale.
TEST(LayerRender, ShadowOffsetsTurnWithTheInstance) {
    QImage turned =
        squareWith({.matrix = Matrix{0, 1, -1, 0, 800, 400}, .filters = swf::filterList({hardShadow(0, 5)})});
    expectProbes(turned, {{30, 30, kRed}, {30, 42, kBlack}, {42, 30, kWhite}}, "turned");
    QImage doubled = squareWith(
        {.matrix = Matrix{0.5, 0, 0, 0.5, 400, 400}, .filters = swf::filterList({hardShadow(0, 5)})});
    expectProbes(doubled, {{25, 25, kRed}, {32, 25, kBlack}, {36, 25, kWhite}}, "half size");
}

// A green glow 5 pixels wide: one pixel out the box still holds 2 of its 5 pixels of square
// (alpha 102 over white), two pixels out 1 of 5.
TEST(LayerRender, GlowFadesWithDistance) {
    GlowFilter g;
    g.color = {0, 255, 0, 255};
    g.blurX = g.blurY = 5;
    g.strength = 1;
    QImage image = squareWith({.filters = swf::filterList({g})});
    expectProbes(
        image,
        {{30, 30, kRed}, {40, 30, {153, 255, 153, 255}}, {41, 30, {204, 255, 204, 255}}, {43, 30, kWhite}},
        "glow");
}

TEST(LayerRender, FiltersOnButtonStates) {
    auto m = squareMovie();
    m.defineShape(1, rect(0, 0, 400, 400, swf::solid(kRed)));
    ButtonRecord up;
    up.states = kButtonUp | kButtonHitTest;
    up.characterId = 1;
    up.depth = 1;
    up.filters = swf::filterList({hardShadow(0, 10)});
    m.defineButton(9, {up}, {});
    m.place({.depth = 1, .character = 9, .matrix = Matrix::translate(400, 400)});
    m.showFrame();
    expectProbes(render(m), {{30, 30, kRed}, {45, 30, kBlack}, {55, 30, kWhite}}, "button");
}

// A square (100, 150, 250) over a backdrop (200, 100, 50) covering the stage.
TEST(LayerRender, BlendModesOverTheBackdrop) {
    struct Case {
        const char* name;
        uint8_t mode;
        RGBA expected;
    };
    const Case cases[] = {
        {"layer", 2, {100, 150, 250, 255}},      {"multiply", 3, {78, 59, 49, 255}},
        {"screen", 4, {222, 191, 251, 255}},     {"lighten", 5, {200, 150, 250, 255}},
        {"darken", 6, {100, 100, 50, 255}},      {"difference", 7, {100, 50, 200, 255}},
        {"add", 8, {255, 250, 255, 255}},        {"subtract", 9, {100, 0, 0, 255}},
        {"invert", 10, {55, 155, 205, 255}},     {"overlay", 13, {188, 118, 98, 255}},
        {"hardlight", 14, {157, 127, 247, 255}},
    };
    const RGBA backdrop{200, 100, 50, 255};
    for (const Case& c : cases) {
        QImage image = squareWith({.blendMode = c.mode}, {100, 150, 250, 255}, [&](swf::MovieWriter& m) {
            m.defineShape(3, rect(0, 0, 2000, 2000, swf::solid(backdrop)));
            m.place({.depth = 1, .character = 3});
        });
        expectProbes(image, {{30, 30, c.expected}, {60, 60, backdrop}}, c.name);
    }
}

// A sprite drawn as a layer holds a red square from 20 to 80 pixels and, over it, a square from 40 to
// 60 blended with alpha or erase: they keep or remove the red of the layer, not the stage's white.
TEST(LayerRender, AlphaAndEraseActOnTheLayerAroundThem) {
    struct Case {
        const char* name;
        uint8_t parentMode, childMode;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {"erase", 2, 12, {{30, 30, kRed}, {50, 50, kWhite}}},
        {"alpha", 2, 11, {{30, 30, kWhite}, {50, 50, kRed}}},
        {"erase with no layer around", 0, 12, {{30, 30, kRed}, {50, 50, kRed}}},
    };
    for (const Case& c : cases) {
        auto m = squareMovie();
        m.defineShape(1, rect(0, 0, 1200, 1200, swf::solid(kRed)));
        m.defineShape(2, rect(0, 0, 400, 400, swf::solid(kBlack)));
        swf::Sprite s;
        s.place({.depth = 1, .character = 1});
        s.placeObject3(
            {.depth = 2, .character = 2, .matrix = Matrix::translate(400, 400), .blendMode = c.childMode});
        s.showFrame();
        m.defineSprite(5, s);
        m.placeObject3(
            {.depth = 1, .character = 5, .matrix = Matrix::translate(400, 400), .blendMode = c.parentMode});
        m.showFrame();
        QImage image = render(m);
        for (const Probe& p : c.probes)
            EXPECT_TRUE(near(image.pixelColor(p.x, p.y), p.color)) << c.name << " at " << p.x << "," << p.y;
    }
}

TEST(LayerRender, CachedAsBitmapLooksTheSame) {
    QImage cached = squareWith({.cacheAsBitmap = true});
    expectProbes(cached, {{20, 20, kRed}, {39, 39, kRed}, {19, 30, kWhite}, {40, 30, kWhite}}, "cached");
}

// Scripts moving, fading or hiding the root move the whole picture.
TEST(LayerRender, TheRootsOwnTransformMovesThePicture) {
    struct Case {
        const char* name;
        double property, value;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {"_x", 0, 30, {{30, 30, kWhite}, {55, 30, kRed}}},
        {"_y", 1, -10, {{30, 35, kWhite}, {30, 15, kRed}}},
        {"_alpha", 6, 50, {{30, 30, {255, 128, 128, 255}}}},
        {"_visible", 7, 0, {{30, 30, kWhite}}},
    };
    for (const Case& c : cases) {
        auto m = squareMovie(6);
        m.defineShape(1, rect(0, 0, 400, 400, swf::solid(kRed)));
        m.place({.depth = 1, .character = 1, .matrix = Matrix::translate(400, 400)});
        Asm a;
        a.push({"_root", c.property, c.value}).op(Op::SetProperty).op(Op::Stop);
        m.doAction(a.bytes());
        m.showFrame();
        QImage image = render(m);
        for (const Probe& p : c.probes)
            EXPECT_TRUE(near(image.pixelColor(p.x, p.y), p.color)) << c.name << " at " << p.x << "," << p.y;
    }
}

TEST(LayerRender, ButtonsOfAMovedRootAreHitWhereTheyAreDrawn) {
    auto m = squareMovie(6);
    m.defineShape(1, rect(0, 0, 400, 400, swf::solid(kRed)));
    m.defineShape(2, rect(0, 0, 400, 400, swf::solid(kBlue)));
    ButtonRecord up, over;
    up.states = kButtonUp | kButtonHitTest;
    up.characterId = 1;
    over.states = kButtonOver;
    over.characterId = 2;
    up.depth = over.depth = 1;
    m.defineButton(9, {up, over}, {});
    m.place({.depth = 1, .character = 9, .matrix = Matrix::translate(400, 400)});
    Asm a;
    a.push({"_root", 0.0, 30.0}).op(Op::SetProperty).op(Op::Stop);
    m.doAction(a.bytes());
    m.showFrame();
    auto session = load(m.bytes());
    ASSERT_TRUE(session);
    RenderOptions options;
    auto colorAt55 = [&] { return session->renderAtStageSize(options).pixelColor(55, 30); };
    session->mouseMove(30, 30, 100, 100); // where the button was before the root moved
    EXPECT_TRUE(near(colorAt55(), kRed));
    session->mouseMove(55, 30, 100, 100);
    EXPECT_TRUE(near(colorAt55(), kBlue));
}

// Blurs as wide and as many passes as the format allows, on many instances: past the frame's layer
// budget they are drawn as they are, unfiltered, and the frame is done in bounded time.
TEST(LayerRender, LayersPastTheFramesBudgetDrawDirectly) {
    auto m = squareMovie();
    m.defineShape(1, rect(0, 0, 400, 400, swf::solid(kRed)));
    BlurFilter blur{255, 255, 31};
    GlowFilter glow;
    glow.blurX = glow.blurY = 255;
    glow.flags.passes = 15;
    for (int i = 0; i < 200; ++i)
        m.place({.depth = uint16_t(i + 1),
                 .character = 1,
                 .matrix = Matrix::translate(400, 400),
                 .filters = swf::filterList({blur, glow, blur})});
    m.showFrame();
    expectProbes(render(m, 0, {400, 400}), {{120, 120, kRed}, {40, 40, kWhite}}, "budget");
}

// A sprite drawn as a layer is faded as one picture: where its blue square overlaps its red one, only
// the blue shows, at half over white; drawn directly, each square is faded on its own.
TEST(LayerRender, ALayerIsFadedAsOnePicture) {
    struct Case {
        const char* name;
        uint8_t mode;
        RGBA overlap;
    };
    const Case cases[] = {{"layer", 2, {128, 128, 255, 255}}, {"normal", 1, {128, 64, 191, 255}}};
    for (const Case& c : cases) {
        auto m = squareMovie();
        m.defineShape(1, rect(0, 0, 800, 800, swf::solid(kRed)));
        m.defineShape(2, rect(0, 0, 800, 800, swf::solid(kBlue)));
        swf::Sprite s;
        s.place({.depth = 1, .character = 1});
        s.place({.depth = 2, .character = 2, .matrix = Matrix::translate(400, 400)});
        s.showFrame();
        m.defineSprite(5, s);
        ColorTransform half;
        half.aMul = 128;
        m.placeObject3({.depth = 1,
                        .character = 5,
                        .matrix = Matrix::translate(400, 400),
                        .colorTransform = half,
                        .blendMode = c.mode});
        m.showFrame();
        expectProbes(render(m),
                     {{25, 25, {255, 128, 128, 255}}, {50, 50, c.overlap}, {75, 75, {128, 128, 255, 255}}},
                     c.name);
    }
}

// A mask over the left half of the stage clips a filtered square's layer as it clips shapes: the
// shadow shows left of x = 45 only.
TEST(LayerRender, MasksClipLayers) {
    QImage image =
        squareWith({.filters = swf::filterList({hardShadow(0, 10)})}, kRed, [](swf::MovieWriter& m) {
            m.defineShape(4, rect(0, 0, 900, 2000, swf::solid(kBlack)));
            m.place({.depth = 1, .character = 4, .clipDepth = 5});
        });
    expectProbes(image, {{30, 30, kRed}, {42, 30, kBlack}, {47, 30, kWhite}, {30, 10, kWhite}}, "masked");
}

// A blurred, shadowed square running off the stage's right edge is filtered only as far as can be
// seen, and what is seen is what a stage wide enough to hold all of it shows.
TEST(LayerRender, FilteredPastTheStageEdgeAsIfItWereSeen) {
    GlowFilter glow;
    glow.color = {0, 0, 255, 255};
    glow.blurX = glow.blurY = 6;
    auto movie = [&](int stageWidth) {
        swf::MovieWriter m(8, {0, stageWidth * 20, 0, 2000}, 12);
        m.setBackgroundColor({255, 255, 255, 255});
        m.defineShape(1, rect(0, 0, 1400, 1000, swf::solid(kRed)));
        m.place({.depth = 1,
                 .character = 1,
                 .matrix = Matrix::translate(1300, 500),
                 .filters = swf::filterList({BlurFilter{10, 4, 2}, glow, hardShadow(0, 6)})});
        m.showFrame();
        return m;
    };
    const QImage cut = render(movie(100)), whole = render(movie(200));
    ASSERT_EQ(cut.size(), QSize(100, 100));
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(cut.pixel(x, y), whole.pixel(x, y)) << x << "," << y;
}
