// flash.geom.Matrix and the Graphics drawing beyond plain fills: Matrix's arithmetic, gradient fills
// placed by createGradientBox, cubic curves, paths and their winding, triangles and their culling,
// line caps, complex round rectangles, copied drawings and Transform.matrix.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/as3/as3_test_movie.h"

namespace {

using namespace spoolmar;
using namespace spoolmar::as3test;

const std::string kGraphics = "getlocal0\ngetproperty graphics\n";
const std::string kHalfPi = "getlex Math\ngetproperty PI\npushbyte 2\ndivide\n";

std::string pushes(const std::vector<std::string>& numbers) {
    std::string code;
    for (const auto& n : numbers)
        code += (n.find('.') != std::string::npos ? "pushdouble " : "pushint ") + n + "\n";
    return code;
}

// new Matrix(args...) left on the stack.
std::string matrix(const std::vector<std::string>& args = {}) {
    return "findpropstrict flash.geom::Matrix\n" + pushes(args) + "constructprop flash.geom::Matrix " +
           std::to_string(args.size()) + "\n";
}

// "a,b,c,d,tx,ty" of the matrix in local 1, each rounded to three decimals.
std::string fields() {
    std::string code = "pushstring \"\"\n";
    const char* names[] = {"a", "b", "c", "d", "tx", "ty"};
    for (int k = 0; k < 6; ++k) {
        code += std::string("getlex Math\ngetlocal1\ngetproperty ") + names[k] +
                "\npushshort 1000\nmultiply\ncallproperty round 1\npushshort 1000\ndivide\nadd\n";
        if (k < 5)
            code += "pushstring \",\"\nadd\n";
    }
    return code;
}

// A Vector.<T> of the pushed items, left on the stack.
std::string vector(const std::string& type, const std::vector<std::string>& items) {
    std::string code = "getlex __AS3__.vec::Vector\ngetlex " + type + "\napplytype 1\nconstruct 0\n";
    for (const auto& item : items)
        code += "dup\n" + pushes({item}) + "callpropvoid push 1\n";
    return code;
}

// An Array of the pushed items, left on the stack (pushed one at a time: a method's stack is small).
std::string array(const std::vector<std::string>& items) {
    std::string code = "newarray 0\n";
    for (const auto& item : items)
        code += "dup\n" + pushes({item}) + "callpropvoid push 1\n";
    return code;
}

bool near(const QColor& a, const QColor& b, int tolerance = 10) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

const QColor kWhite(255, 255, 255), kRed(255, 0, 0), kGreen(0, 255, 0), kBlue(0, 0, 255);

TEST(As3Graphics, MatrixMethods) {
    struct Case {
        std::string code; // leaves the matrix in local 1, or (a text in parentheses expected) the text
        std::string expected;
    };
    const std::string m1 = "setlocal1\ngetlocal1\n";
    const Case cases[] = {
        {matrix() + "callproperty toString 0", "(a=1, b=0, c=0, d=1, tx=0, ty=0)"},
        {matrix({"2", "0", "0", "3", "10", "20"}) + m1 + "pushbyte 5\npushbyte -5\ncallpropvoid translate 2",
         "2,0,0,3,15,15"},
        // Scaling scales the offset too.
        {matrix({"1", "0", "0", "1", "10", "20"}) + m1 + "pushbyte 2\npushbyte 3\ncallpropvoid scale 2",
         "2,0,0,3,20,60"},
        // concat applies this matrix first, then the other.
        {matrix({"1", "0", "0", "1", "10", "0"}) + m1 + matrix({"2", "0", "0", "3", "0", "0"}) +
             "callpropvoid concat 1",
         "2,0,0,3,20,0"},
        {matrix({"2", "0", "0", "4", "10", "20"}) + m1 + "callpropvoid invert 0", "0.5,0,0,0.25,-5,-5"},
        {matrix({"1", "0", "0", "1", "10", "0"}) + m1 + kHalfPi + "callpropvoid rotate 1", "0,1,-1,0,0,10"},
        // createBox rotates, then scales, then moves.
        {matrix() + m1 + "pushbyte 2\npushbyte 3\n" + kHalfPi +
             "pushbyte 4\npushbyte 5\ncallpropvoid createBox 5",
         "0,3,-2,0,4,5"},
        // The 1638.4-pixel gradient square fitted to 200 x 100 at (10, 20): centred at (110, 70).
        {matrix() + m1 +
             "pushshort 200\npushbyte 100\npushbyte 0\npushbyte 10\npushbyte 20\n"
             "callpropvoid createGradientBox 5",
         "0.122,0,0,0.061,110,70"},
        {matrix() + m1 + pushes({"1", "2", "3", "4", "5", "6"}) + "callpropvoid setTo 6\n" + matrix() +
             "setlocal2\ngetlocal2\ngetlocal1\ncallpropvoid copyFrom 1\ngetlocal2\ncallproperty clone 0\n"
             "setlocal1",
         "1,2,3,4,5,6"},
        {matrix({"1", "2", "3", "4", "5", "6"}) + m1 + "callpropvoid identity 0", "1,0,0,1,0,0"},
        {matrix({"2", "0", "0", "3", "10", "20"}) +
             "findpropstrict flash.geom::Point\npushbyte 1\npushbyte 1\nconstructprop flash.geom::Point 2\n"
             "callproperty transformPoint 1\ncallproperty toString 0",
         "(x=12, y=23)"},
        {matrix({"2", "0", "0", "3", "10", "20"}) +
             "findpropstrict flash.geom::Point\npushbyte 1\npushbyte 1\nconstructprop flash.geom::Point 2\n"
             "callproperty deltaTransformPoint 1\ncallproperty toString 0",
         "(x=2, y=3)"},
    };
    for (const Case& c : cases) {
        const std::string code =
            c.expected.starts_with("(") ? traced(c.code) : c.code + "\n" + traced(fields());
        auto p = play(movieWith({mainClass(code)}));
        ASSERT_TRUE(p->session);
        EXPECT_EQ(p->joined(), c.expected) << c.code;
    }
}

// beginGradientFill over a 100 x 100 square: red at the gradient's start, blue at its end, half of
// each in the middle, and past the end the last colour (pad). A radial gradient runs from the box's
// centre to its edge.
TEST(As3Graphics, GradientFillFromCreateGradientBox) {
    struct Case {
        std::string type, box; // createGradientBox's arguments
        std::vector<std::pair<QPoint, QColor>> samples;
    };
    const QColor mid(128, 0, 127);
    const Case cases[] = {
        {"linear",
         "pushbyte 100\npushbyte 100\npushbyte 0\npushbyte 0\npushbyte 0\n",
         {{{1, 50}, kRed}, {{50, 50}, mid}, {{98, 50}, kBlue}, {{50, 5}, mid}}},
        {"linear",
         "pushbyte 100\npushbyte 100\n" + kHalfPi + "pushbyte 0\npushbyte 0\n",
         {{{50, 1}, kRed}, {{50, 50}, mid}, {{50, 98}, kBlue}, {{5, 50}, mid}}},
        {"linear",
         "pushbyte 50\npushbyte 100\npushbyte 0\npushbyte 0\npushbyte 0\n",
         {{{1, 50}, kRed}, {{25, 50}, mid}, {{75, 50}, kBlue}, {{98, 50}, kBlue}}},
        {"radial",
         "pushbyte 100\npushbyte 100\npushbyte 0\npushbyte 0\npushbyte 0\n",
         {{{50, 50}, kRed}, {{75, 50}, mid}, {{50, 25}, mid}, {{2, 2}, kBlue}}},
    };
    for (const Case& c : cases) {
        const std::string code = matrix() + "setlocal1\ngetlocal1\n" + c.box +
                                 "callpropvoid createGradientBox 5\n" + kGraphics + "pushstring \"" + c.type +
                                 "\"\n" + array({"16711680", "255"}) + array({"1", "1"}) +
                                 array({"0", "255"}) + "getlocal1\ncallpropvoid beginGradientFill 5\n" +
                                 kGraphics + pushes({"0", "0", "100", "100"}) + "callpropvoid drawRect 4\n";
        auto p = play(movieWith({mainClass(code)}));
        ASSERT_TRUE(p->session);
        const QImage frame = frameOf(*p->session);
        for (const auto& [at, colour] : c.samples)
            EXPECT_TRUE(near(frame.pixelColor(at), colour))
                << c.type << " " << c.box << " at " << at.x() << "," << at.y() << ": "
                << frame.pixelColor(at).name().toStdString();
    }
}

// lineGradientStyle: a 20-pixel line across the stage takes the gradient, red at its left end and
// blue at its right, where lineStyle alone would make it black.
TEST(As3Graphics, LineGradientStyle) {
    const std::string code = matrix() + "setlocal1\ngetlocal1\n" + pushes({"100", "100", "0", "0", "0"}) +
                             "callpropvoid createGradientBox 5\n" + kGraphics +
                             "pushbyte 20\ncallpropvoid lineStyle 1\n" + kGraphics +
                             "pushstring \"linear\"\n" + array({"16711680", "255"}) + array({"1", "1"}) +
                             array({"0", "255"}) + "getlocal1\ncallpropvoid lineGradientStyle 5\n" +
                             kGraphics + pushes({"0", "50"}) + "callpropvoid moveTo 2\n" + kGraphics +
                             pushes({"100", "50"}) + "callpropvoid lineTo 2\n";
    auto p = play(movieWith({mainClass(code)}));
    ASSERT_TRUE(p->session);
    const QImage frame = frameOf(*p->session);
    EXPECT_TRUE(near(frame.pixelColor(2, 50), kRed)) << frame.pixelColor(2, 50).name().toStdString();
    EXPECT_TRUE(near(frame.pixelColor(97, 45), kBlue)) << frame.pixelColor(97, 45).name().toStdString();
    EXPECT_EQ(frame.pixelColor(50, 70), kWhite);
}

// The cubic from (10, 90) through controls (10, 10) and (90, 10) to (90, 90), closed along the
// bottom: its top is at y = 30 in the middle, and at t = 1/4 it passes (22.5, 45). One quadratic
// curve through the same ends would pass (23, 57), leaving (23, 48) unfilled.
TEST(As3Graphics, CubicCurveFollowsTheCurve) {
    const std::string code = kGraphics + "pushint 16711680\ncallpropvoid beginFill 1\n" + kGraphics +
                             pushes({"10", "90"}) + "callpropvoid moveTo 2\n" + kGraphics +
                             pushes({"10", "10", "90", "10", "90", "90"}) + "callpropvoid cubicCurveTo 6\n" +
                             kGraphics + "callpropvoid endFill 0\n";
    auto p = play(movieWith({mainClass(code)}));
    ASSERT_TRUE(p->session);
    const QImage frame = frameOf(*p->session);
    EXPECT_EQ(frame.pixelColor(50, 33), kRed);
    EXPECT_EQ(frame.pixelColor(50, 27), kWhite);
    EXPECT_EQ(frame.pixelColor(23, 48), kRed);
    EXPECT_EQ(frame.pixelColor(23, 41), kWhite);
    EXPECT_EQ(frame.pixelColor(50, 88), kRed);
    EXPECT_EQ(frame.pixelColor(50, 93), kWhite);
}

// Two overlapping squares in one drawPath (10..60 and 40..90, both clockwise): even-odd leaves the
// overlap empty, non-zero fills it. The commands come in a Vector.<int>, the data in an Array.
TEST(As3Graphics, DrawPathWinding) {
    const std::vector<std::string> commands = {"1", "2", "2", "2", "2", "1", "2", "2", "2", "2"};
    const std::vector<std::string> data = {"10", "10", "60", "10", "60", "60", "10", "60", "10", "10",
                                           "40", "40", "90", "40", "90", "90", "40", "90", "40", "40"};
    const std::pair<const char*, QColor> cases[] = {{"evenOdd", kWhite}, {"nonZero", kBlue}};
    for (const auto& [winding, overlap] : cases) {
        const std::string code = kGraphics + "pushint 255\ncallpropvoid beginFill 1\n" + kGraphics +
                                 vector("int", commands) + array(data) + "pushstring \"" + winding +
                                 "\"\ncallpropvoid drawPath 3\n";
        auto p = play(movieWith({mainClass(code)}));
        ASSERT_TRUE(p->session);
        const QImage frame = frameOf(*p->session);
        EXPECT_EQ(frame.pixelColor(15, 50), kBlue) << winding;
        EXPECT_EQ(frame.pixelColor(80, 80), kBlue) << winding;
        EXPECT_EQ(frame.pixelColor(50, 50), overlap) << winding;
        EXPECT_EQ(frame.pixelColor(80, 20), kWhite) << winding;
    }
}

// The triangle (10, 10), (90, 10), (10, 90) turns clockwise on the screen: "positive" culls it.
TEST(As3Graphics, DrawTrianglesFillsAndCulls) {
    struct Case {
        std::string vertices, indices, culling;
        bool drawn;
    };
    const std::string corners = vector("Number", {"10", "10", "90", "10", "10", "90"});
    const std::string square = vector("Number", {"90", "90", "10", "10", "90", "10", "10", "90"});
    const Case cases[] = {
        {corners, "pushnull\n", "none", true},
        {corners, "pushnull\n", "negative", true},
        {corners, "pushnull\n", "positive", false},
        // By indices into four corners.
        {square, vector("int", {"1", "2", "3"}), "none", true},
    };
    for (const Case& c : cases) {
        const std::string code = kGraphics + "pushint 65280\ncallpropvoid beginFill 1\n" + kGraphics +
                                 c.vertices + c.indices + "pushnull\npushstring \"" + c.culling +
                                 "\"\ncallpropvoid drawTriangles 4\n";
        auto p = play(movieWith({mainClass(code)}));
        ASSERT_TRUE(p->session);
        const QImage frame = frameOf(*p->session);
        EXPECT_EQ(frame.pixelColor(20, 20), c.drawn ? kGreen : kWhite) << c.culling;
        EXPECT_EQ(frame.pixelColor(60, 30), c.drawn ? kGreen : kWhite) << c.culling;
        EXPECT_EQ(frame.pixelColor(60, 45), kWhite) << c.culling;
        EXPECT_EQ(frame.pixelColor(80, 80), kWhite) << c.culling;
    }
}

// A 10-pixel line from (20, 50) to (80, 50): round and square caps reach 5 pixels past its ends,
// no caps stop at them; the thickness covers 45..55 either way.
TEST(As3Graphics, LineStyleCaps) {
    const std::pair<const char*, bool> cases[] = {{"round", true}, {"square", true}, {"none", false}};
    for (const auto& [caps, pastEnds] : cases) {
        const std::string code = kGraphics +
                                 "pushbyte 10\npushint 16711680\npushbyte 1\npushfalse\npushstring "
                                 "\"normal\"\npushstring \"" +
                                 caps + "\"\npushstring \"miter\"\npushbyte 3\ncallpropvoid lineStyle 8\n" +
                                 kGraphics + pushes({"20", "50"}) + "callpropvoid moveTo 2\n" + kGraphics +
                                 pushes({"80", "50"}) + "callpropvoid lineTo 2\n";
        auto p = play(movieWith({mainClass(code)}));
        ASSERT_TRUE(p->session);
        const QImage frame = frameOf(*p->session);
        EXPECT_EQ(frame.pixelColor(50, 47), kRed) << caps;
        EXPECT_EQ(frame.pixelColor(50, 58), kWhite) << caps;
        EXPECT_EQ(frame.pixelColor(17, 50), pastEnds ? kRed : kWhite) << caps;
        EXPECT_EQ(frame.pixelColor(83, 50), pastEnds ? kRed : kWhite) << caps;
    }
}

// drawRoundRectComplex rounds only the corners given a radius; copyFrom gives a second shape the
// same drawing, which then shows where that shape is.
TEST(As3Graphics, RoundRectComplexAndCopyFrom) {
    const std::string code =
        kGraphics + "pushint 255\ncallpropvoid beginFill 1\n" + kGraphics +
        pushes({"10", "10", "40", "40", "20", "0", "0", "0"}) + "callpropvoid drawRoundRectComplex 8\n" +
        "findpropstrict flash.display::Shape\nconstructprop flash.display::Shape 0\nsetlocal1\n"
        "getlocal1\npushbyte 50\nsetproperty x\n"
        "getlocal1\ngetproperty graphics\n" +
        kGraphics + "callpropvoid copyFrom 1\ngetlocal0\ngetlocal1\ncallpropvoid addChild 1\n";
    auto p = play(movieWith({mainClass(code)}));
    ASSERT_TRUE(p->session);
    const QImage frame = frameOf(*p->session);
    for (int dx : {0, 50}) {
        EXPECT_EQ(frame.pixelColor(dx + 12, 12), kWhite) << dx; // the rounded corner
        EXPECT_EQ(frame.pixelColor(dx + 48, 12), kBlue) << dx;  // square corners
        EXPECT_EQ(frame.pixelColor(dx + 12, 48), kBlue) << dx;
        EXPECT_EQ(frame.pixelColor(dx + 30, 30), kBlue) << dx;
    }
}

// Setting transform.matrix places and scales a sprite; reading it back and concatenatedMatrix give
// the matrix in pixels, a parent's included.
TEST(As3Graphics, TransformMatrixMovesASprite) {
    const std::string code =
        newSprite("box", "getlocal0\n", 0, 0, 10, 10, 0xFF0000) +
        "getlocal0\ngetproperty box\ngetproperty transform\n" + matrix({"2", "0", "0", "2", "50", "40"}) +
        "setproperty matrix\n" +
        traced("getlocal0\ngetproperty box\ngetproperty transform\ngetproperty matrix\ncallproperty toString "
               "0") +
        traced("getlocal0\ngetproperty box\ngetproperty scaleX") + "getlocal0\npushbyte 5\nsetproperty x\n" +
        traced("getlocal0\ngetproperty box\ngetproperty transform\ngetproperty concatenatedMatrix\n"
               "callproperty toString 0");
    auto p = play(movieWith({mainClass(code)}));
    ASSERT_TRUE(p->session);
    EXPECT_EQ(p->joined(), "(a=2, b=0, c=0, d=2, tx=50, ty=40)|2|(a=2, b=0, c=0, d=2, tx=55, ty=40)");
    const QImage frame = frameOf(*p->session);
    EXPECT_EQ(frame.pixelColor(58, 45), kRed);
    EXPECT_EQ(frame.pixelColor(72, 58), kRed);
    EXPECT_EQ(frame.pixelColor(53, 45), kWhite);
    EXPECT_EQ(frame.pixelColor(77, 58), kWhite);
}

} // namespace
