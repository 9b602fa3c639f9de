// Shapes filled by exact areas, drawn through the frame renderer onto white: the winding folded by
// each fill rule where sub-paths overlap or coincide, and shapes of several fill styles whose
// regions meet along a shared edge through the middle of pixels.
#include <gtest/gtest.h>

#include <vector>

#include "engine/render/frame_renderer.h"
#include "render_helpers.h"

using namespace rendertest;

namespace {

// 100 x 100 pixels, 20 twips a pixel.
QImage draw(const ShapeData& s) {
    FrameRenderer r(1);
    r.begin(100, 100, kWhite, Matrix::scale(0.05, 0.05), {0, 0, 100, 100}, RenderOptions{});
    r.addShape(s, Matrix{}, ColorTransform{});
    QImage image;
    r.finish(image);
    return image;
}

using Points = std::vector<TwipPoint>;

// Straight edges through `points` (twips), fill `right` on their right and `left` on their left.
Path chain(const Points& points, uint32_t right, uint32_t left = 0) {
    Path p;
    p.fill1 = right;
    p.fill0 = left;
    p.start = points[0];
    for (size_t i = 1; i < points.size(); ++i)
        p.edges.push_back(Edge{{}, points[i]});
    return p;
}

// The same, closed back to its first point.
Path ring(Points points, uint32_t right) {
    points.push_back(points[0]);
    return chain(points, right);
}

Points square(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

Points reversed(Points p) {
    return {p.rbegin(), p.rend()};
}

constexpr RGBA kMidGrey{128, 128, 128, 255};

TEST(ShapeFills, WindingFoldedByTheFillRule) {
    // Squares from pixel 10.5 to 30.5 (or 20.5 to 80.5 inside them). The pixel a side halves is half
    // covered by each square on it: two coinciding squares give it a winding of 1 whichever way they
    // turn alike, so it is full under both rules while their inside (2) is empty by even-odd.
    const auto a = square(210, 210, 610, 610), inner = square(410, 410, 1610, 1610);
    struct Case {
        const char* name;
        std::vector<Points> rings;
        bool winding;
        RGBA inside, side; // pixel (20, 20), pixel (10, 20)
    };
    const std::vector<Case> cases = {
        {"one square, even-odd", {a}, false, kBlack, kMidGrey},
        {"one square, winding", {a}, true, kBlack, kMidGrey},
        {"turned the other way, winding", {reversed(a)}, true, kBlack, kMidGrey},
        {"coinciding, even-odd", {a, a}, false, kWhite, kBlack},
        {"coinciding, winding", {a, a}, true, kBlack, kBlack},
        {"coinciding opposite ways, winding", {a, reversed(a)}, true, kWhite, kWhite},
        {"three coinciding, even-odd", {a, a, a}, false, kBlack, kMidGrey},
    };
    for (const Case& c : cases) {
        ShapeData s;
        s.fills.push_back(swf::solid(kBlack));
        for (const auto& r : c.rings)
            s.paths.push_back(ring(r, 1));
        s.usesFillWindingRule = c.winding;
        expectProbes(draw(s), {{20, 20, c.inside}, {10, 20, c.side}, {5, 20, kWhite}, {31, 20, kWhite}},
                     c.name);
    }
    // A square inside another, both turning the same way: winding 2 inside the inner one, 1.5 on the
    // pixel its side halves (half covered by even-odd, full by winding).
    for (bool winding : {false, true}) {
        ShapeData s;
        s.fills.push_back(swf::solid(kBlack));
        s.paths = {ring(square(200, 200, 1800, 1800), 1), ring(inner, 1)};
        s.usesFillWindingRule = winding;
        expectProbes(
            draw(s),
            {{15, 50, kBlack}, {50, 50, winding ? kBlack : kWhite}, {20, 50, winding ? kBlack : kMidGrey}},
            winding ? "nested, winding" : "nested, even-odd");
    }
}

TEST(ShapeFills, StylesSharingAnEdgeLeaveNoSeam) {
    // Red and blue meeting along an edge given once, red on one side and blue on the other. Where the
    // edge halves a pixel each colour covers half, and together they cover it whole: no white shows.
    constexpr RGBA kRedBlue{128, 0, 128, 255};
    struct Case {
        const char* name;
        std::vector<Path> paths;
        std::vector<Probe> probes;
    };
    const std::vector<Case> cases = {
        {"upright edge at 50.5",
         {chain({{1010, 2000}, {0, 2000}, {0, 0}, {1010, 0}}, 1), chain({{1010, 0}, {1010, 2000}}, 1, 2),
          chain({{1010, 2000}, {2000, 2000}, {2000, 0}, {1010, 0}}, 0, 2)},
         {{20, 50, kRed},
          {80, 50, kBlue},
          {50, 10, kRedBlue},
          {50, 90, kRedBlue},
          {49, 50, kRed},
          {51, 50, kBlue}}},
        {"diagonal",
         {chain({{2000, 2000}, {0, 2000}, {0, 0}}, 1), chain({{0, 0}, {2000, 2000}}, 1, 2),
          chain({{2000, 2000}, {2000, 0}, {0, 0}}, 0, 2)},
         {{20, 80, kRed},
          {80, 20, kBlue},
          {30, 30, kRedBlue},
          {71, 71, kRedBlue},
          {40, 41, kRed},
          {41, 40, kBlue}}},
    };
    for (bool winding : {false, true}) {
        for (const Case& c : cases) {
            ShapeData s;
            s.fills = {swf::solid(kRed), swf::solid(kBlue)};
            s.paths = c.paths;
            s.usesFillWindingRule = winding;
            const QImage image = draw(s);
            ASSERT_FALSE(image.isNull());
            for (const Probe& p : c.probes)
                EXPECT_TRUE(near(image.pixelColor(p.x, p.y), p.color))
                    << c.name << (winding ? ", winding" : ", even-odd") << " at " << p.x << "," << p.y;
        }
    }
}

} // namespace
