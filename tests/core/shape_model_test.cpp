// Shapes and morphs read back from the writer: styles of every kind, paths split at style changes,
// new-styles records flattened into one table, morph edges paired.
#include "tests/core/model_test_util.h"

using namespace spoolmar;
using coretest::load;

namespace {

Gradient gradient(SpreadMode s, InterpolationMode i, std::vector<GradientRecord> r, double focal = 0) {
    Gradient g;
    g.spread = s;
    g.interpolation = i;
    g.records = std::move(r);
    g.focalPoint = focal;
    return g;
}

FillStyle fill(FillType t, RGBA c, Matrix m = {}, Gradient g = {}, uint16_t bitmap = 0) {
    FillStyle f;
    f.type = t;
    f.color = c;
    f.matrix = m;
    f.gradient = std::move(g);
    f.bitmapId = bitmap;
    return f;
}

const ShapeCharacter* readOne(const Movie& m) {
    return m.get<ShapeCharacter>(1);
}

} // namespace

TEST(ShapeModel, FillStylesOfEveryKindRoundTrip) {
    const Matrix scaled{0.5, 0, 0, 2, 100, -40};
    const Matrix rotated{0, 1.25, -1.25, 0, 7, 9};
    const auto twoStops = std::vector<GradientRecord>{{0, {255, 0, 0, 128}}, {255, {0, 0, 255, 255}}};
    struct Case {
        const char* name;
        int version;
        FillStyle written;
        RGBA expectColor; // alpha dropped before DefineShape3
    };
    const Case cases[] = {
        {"solid v1", 1, fill(FillType::Solid, {1, 2, 3, 40}), {1, 2, 3, 255}},
        {"solid v3 alpha", 3, fill(FillType::Solid, {1, 2, 3, 40}), {1, 2, 3, 40}},
        {"linear pad",
         3,
         fill(FillType::LinearGradient, {}, scaled,
              gradient(SpreadMode::Pad, InterpolationMode::Normal, twoStops)),
         {0, 0, 0, 255}},
        {"linear reflect linear-rgb",
         4,
         fill(FillType::LinearGradient, {}, rotated,
              gradient(SpreadMode::Reflect, InterpolationMode::Linear, twoStops)),
         {0, 0, 0, 255}},
        {"radial repeat",
         4,
         fill(FillType::RadialGradient, {}, scaled,
              gradient(SpreadMode::Repeat, InterpolationMode::Normal, twoStops)),
         {0, 0, 0, 255}},
        {"focal",
         4,
         fill(FillType::FocalRadialGradient, {}, scaled,
              gradient(SpreadMode::Pad, InterpolationMode::Normal, twoStops, -0.75)),
         {0, 0, 0, 255}},
        {"fifteen stops",
         4,
         fill(FillType::LinearGradient, {}, {},
              gradient(SpreadMode::Pad, InterpolationMode::Normal,
                       std::vector<GradientRecord>(15, {9, {1, 1, 1, 1}}))),
         {0, 0, 0, 255}},
        {"repeating bitmap",
         3,
         fill(FillType::RepeatingBitmap, {}, Matrix{20, 0, 0, 20, 0, 0}, {}, 7),
         {0, 0, 0, 255}},
        {"clipped bitmap", 3, fill(FillType::ClippedBitmap, {}, rotated, {}, 8), {0, 0, 0, 255}},
        {"non-smoothed repeating",
         4,
         fill(FillType::NonSmoothedRepeatingBitmap, {}, scaled, {}, 9),
         {0, 0, 0, 255}},
        {"non-smoothed clipped",
         4,
         fill(FillType::NonSmoothedClippedBitmap, {}, {}, {}, 0xFFFF),
         {0, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        swf::MovieWriter w = coretest::oneFrame();
        swf::ShapeBuilder s;
        s.rectangle(0, 0, 100, 100, s.addFill(c.written));
        w.defineShape(1, s, c.version).showFrame();
        Movie m = load(w);
        auto* shape = readOne(m);
        ASSERT_TRUE(shape);
        EXPECT_EQ(shape->shapeVersion, c.version);
        ASSERT_EQ(shape->shape.fills.size(), 1u);
        FillStyle expect = c.written;
        if (expect.type == FillType::Solid)
            expect.color = c.expectColor;
        else
            expect.color = {};
        EXPECT_EQ(shape->shape.fills[0], expect);
    }
}

TEST(ShapeModel, LineStylesRoundTrip) {
    LineStyle two = swf::line(60, {10, 20, 30, 40});
    two.startCap = CapStyle::None;
    two.endCap = CapStyle::Square;
    two.join = JoinStyle::Miter;
    two.miterLimit = 2.5;
    two.noHScale = true;
    two.pixelHinting = true;
    two.noClose = true;
    LineStyle bevel = swf::line(0, {1, 1, 1, 1});
    bevel.join = JoinStyle::Bevel;
    bevel.noVScale = true;
    LineStyle filled = swf::line(200, {});
    filled.hasFill = true;
    filled.fill = fill(FillType::LinearGradient, {}, {},
                       gradient(SpreadMode::Pad, InterpolationMode::Normal, {{0, {1, 2, 3, 4}}}));
    struct Case {
        const char* name;
        int version;
        LineStyle written, expect;
    };
    LineStyle rgbOnly = swf::line(20, {5, 6, 7, 255});
    const Case cases[] = {
        {"v1 rgb", 1, swf::line(20, {5, 6, 7, 99}), rgbOnly},
        {"v3 rgba", 3, swf::line(20, {5, 6, 7, 99}), swf::line(20, {5, 6, 7, 99})},
        {"v4 caps, miter, flags", 4, two, two},
        {"v4 bevel hairline", 4, bevel, bevel},
        {"v4 gradient stroke", 4, filled, filled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        swf::MovieWriter w = coretest::oneFrame();
        swf::ShapeBuilder s;
        s.rectangle(0, 0, 100, 100, 0, s.addLine(c.written));
        w.defineShape(1, s, c.version).showFrame();
        Movie m = load(w);
        auto* shape = readOne(m);
        ASSERT_TRUE(shape);
        ASSERT_EQ(shape->shape.lines.size(), 1u);
        EXPECT_EQ(shape->shape.lines[0], c.expect);
    }
}

// Paths split where styles change or the pen moves; indices after a new-styles record point past the
// first table; edges keep their absolute end points and controls.
TEST(ShapeModel, PathsSplitAtStyleChangesAndNewStylesAreFlattened) {
    swf::ShapeBuilder s;
    uint32_t red = s.addFill(swf::solid({255, 0, 0}));
    uint32_t green = s.addFill(swf::solid({0, 255, 0}));
    uint32_t thin = s.addLine(swf::line(20, {0, 0, 0}));
    s.setFill1(red).setLine(thin).moveTo(0, 0).lineTo(100, 0).curveTo(150, 50, 100, 100);
    s.setFill0(green).lineTo(0, 100);    // same pen, new style: a new path from (100, 100)
    s.moveTo(500, 500).lineTo(600, 500); // a move: a new path, styles kept
    s.newStyles();
    uint32_t blue = s.addFill(swf::solid({0, 0, 255}));
    s.addFill(swf::solid({9, 9, 9}));
    uint32_t thick = s.addLine(swf::line(100, {9, 9, 9}));
    s.setFill1(blue).setLine(thick).moveTo(-300, -300).lineTo(-200, -300);
    s.setFill0(3); // beyond the second table (two fills): none
    s.lineTo(-200, -200);

    swf::MovieWriter w = coretest::oneFrame();
    w.defineShape(1, s, 2).showFrame();
    Movie m = load(w);
    auto* shape = readOne(m);
    ASSERT_TRUE(shape);
    const ShapeData& d = shape->shape;
    ASSERT_EQ(d.fills.size(), 4u);
    ASSERT_EQ(d.lines.size(), 2u);
    EXPECT_EQ(d.fills[2].color, (RGBA{0, 0, 255, 255}));
    EXPECT_EQ(d.lines[1].width, 100);

    struct P {
        uint32_t fill0, fill1, line;
        TwipPoint start;
        std::vector<Edge> edges;
    };
    auto L = [](int32_t x, int32_t y) { return Edge{{}, {x, y}, false}; };
    const std::vector<P> expect = {
        {0, 1, 1, {0, 0}, {L(100, 0), Edge{{150, 50}, {100, 100}, true}}},
        {2, 1, 1, {100, 100}, {L(0, 100)}},
        {2, 1, 1, {500, 500}, {L(600, 500)}},
        {0, 3, 2, {-300, -300}, {L(-200, -300)}},
        {0, 3, 2, {-200, -300}, {L(-200, -200)}},
    };
    ASSERT_EQ(d.paths.size(), expect.size());
    for (size_t i = 0; i < expect.size(); ++i) {
        SCOPED_TRACE("path " + std::to_string(i));
        EXPECT_EQ(d.paths[i].fill0, expect[i].fill0);
        EXPECT_EQ(d.paths[i].fill1, expect[i].fill1);
        EXPECT_EQ(d.paths[i].line, expect[i].line);
        EXPECT_EQ(d.paths[i].start, expect[i].start);
        EXPECT_EQ(d.paths[i].edges.decoded(), expect[i].edges);
    }
    EXPECT_EQ(d.bounds, s.bounds());
}

TEST(ShapeModel, DefineShape4CarriesEdgeBoundsAndStrokeFlags) {
    swf::ShapeBuilder s;
    LineStyle ns = swf::line(40, {0, 0, 0});
    ns.noHScale = true;
    s.rectangle(0, 0, 100, 100, s.addFill(swf::solid({1, 2, 3})), s.addLine(ns));
    swf::MovieWriter w = coretest::oneFrame();
    w.defineShape(1, s, 4).showFrame();
    Movie m = load(w);
    auto* shape = readOne(m);
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->shape.edgeBounds, s.bounds());
    EXPECT_TRUE(shape->shape.usesNonScalingStrokes);
    EXPECT_FALSE(shape->shape.usesScalingStrokes);
}

// Morph sides have the same structure edge for edge; a straight edge paired with a curve becomes a curve
// through its midpoint, on whichever side it is.
TEST(ShapeModel, MorphEdgesArePairedAndStraightEdgesMeetingCurvesBecomeCurves) {
    for (int version : {1, 2}) {
        SCOPED_TRACE("DefineMorphShape" + std::to_string(version));
        swf::MorphBuilder mb;
        FillStyle startGrad =
            fill(FillType::RadialGradient, {}, Matrix{0.5, 0, 0, 0.5, 0, 0},
                 gradient(version == 2 ? SpreadMode::Reflect : SpreadMode::Pad, InterpolationMode::Normal,
                          {{0, {255, 0, 0, 255}}, {255, {0, 0, 0, 0}}}));
        FillStyle endGrad = startGrad;
        endGrad.matrix = Matrix{2, 0, 0, 2, 40, 40};
        endGrad.gradient.records = {{10, {0, 255, 0, 255}}, {200, {0, 0, 255, 128}}};
        mb.fills = {{swf::solid({255, 0, 0, 255}), swf::solid({0, 0, 255, 100})}, {startGrad, endGrad}};
        mb.lines = {{swf::line(20, {0, 0, 0, 255}), swf::line(200, {255, 255, 255, 255})}};
        mb.start.setFill0(1).setLine(1).moveTo(0, 0).lineTo(100, 0).curveTo(150, 50, 100, 100).lineTo(0, 100);
        mb.start.setFill0(2).lineTo(0, 0);
        mb.end.moveTo(10, 10).curveTo(60, -40, 110, 10).lineTo(110, 110).lineTo(10, 110).lineTo(10, 10);
        swf::MovieWriter w = coretest::oneFrame();
        w.defineMorphShape(1, mb, version).showFrame();
        Movie m = load(w);
        auto* morph = m.get<MorphCharacter>(1);
        ASSERT_TRUE(morph);
        const ShapeData& s = morph->morph.start;
        const ShapeData& e = morph->morph.end;
        ASSERT_EQ(s.paths.size(), 2u);
        ASSERT_EQ(e.paths.size(), 2u);
        EXPECT_EQ(s.fills[0].color, (RGBA{255, 0, 0, 255}));
        EXPECT_EQ(e.fills[0].color, (RGBA{0, 0, 255, 100}));
        EXPECT_EQ(e.fills[1].matrix, endGrad.matrix);
        EXPECT_EQ(e.fills[1].gradient.records, endGrad.gradient.records);
        EXPECT_EQ(e.fills[1].gradient.spread, startGrad.gradient.spread);
        EXPECT_EQ(s.lines[0].width, 20);
        EXPECT_EQ(e.lines[0].width, 200);
        EXPECT_EQ(e.lines[0].color, (RGBA{255, 255, 255, 255}));
        for (size_t i = 0; i < 2; ++i) {
            const std::vector<Edge> se = s.paths[i].edges.decoded(), ee = e.paths[i].edges.decoded();
            ASSERT_EQ(se.size(), ee.size());
            EXPECT_EQ(s.paths[i].fill0, e.paths[i].fill0);
            for (size_t j = 0; j < se.size(); ++j)
                EXPECT_EQ(se[j].curve(), ee[j].curve()) << i << "," << j;
        }
        // Start's first edge was straight, end's a curve: the start edge gets its midpoint as control.
        EXPECT_EQ(s.paths[0].edges.decoded()[0], (Edge{{50, 0}, {100, 0}, true}));
        EXPECT_EQ(e.paths[0].edges.decoded()[0], (Edge{{60, -40}, {110, 10}, true}));
        // Start's second edge was curved, end's straight: the end edge gets its midpoint.
        EXPECT_EQ(e.paths[0].edges.decoded()[1], (Edge{{110, 60}, {110, 110}, true}));
        EXPECT_EQ(e.paths[0].start, (TwipPoint{10, 10}));
        EXPECT_EQ(e.paths[1].start, (TwipPoint{10, 110}));
        EXPECT_EQ(morph->morph.endBounds, mb.end.bounds());
    }
}

// Counts and sizes that lie are errors of that tag, never allocations or reads beyond it.
TEST(ShapeModel, DamagedShapeTagsAreSkippedWithAReason) {
    struct Case {
        const char* name;
        std::vector<uint8_t> body;
        const char* warning;
    };
    // id 1, bounds (5-bit nbits = 0: one byte), then the style arrays.
    const Case cases[] = {
        {"fill count beyond the tag",
         {1, 0, 0x00, 0xFF, 0xFF, 0xFF},
         "DefineShape3 1: runs past the end of its tag"},
        {"unknown fill type", {1, 0, 0x00, 1, 0x33}, "DefineShape3 1: unknown fill style type 51"},
        {"records without an end",
         {1, 0, 0x00, 0, 0, 0x11, 0xFF},
         "DefineShape3 1: runs past the end of its tag"},
        {"empty", {}, "DefineShape3 0: runs past the end of its tag"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        swf::MovieWriter w = coretest::oneFrame();
        w.tag(TagCode::DefineShape3, c.body).showFrame();
        auto bytes = w.bytes();
        auto m = LoadMovie(bytes);
        ASSERT_TRUE(m) << m.error();
        EXPECT_EQ(m->damage, "");
        ASSERT_EQ(m->warnings.size(), 1u);
        EXPECT_EQ(m->warnings[0], c.warning);
        EXPECT_EQ(m->character(1), nullptr);
        EXPECT_EQ(m->playableFrames(), 1);
        auto strict = LoadMovie(bytes, {.strict = true});
        ASSERT_FALSE(strict);
        EXPECT_EQ(strict.error(), c.warning);
    }
}
