// Graphics filled and stroked with a BitmapData's pixels: a 2 x 2 bitmap of four colours (red, green
// on top; blue, yellow below) laid out by a matrix, tiled or with its edges stretched, sampled nearest
// or smoothed, changed after the fill, and laid over triangles by their u, v coordinates.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/as3/as3_test_movie.h"

namespace {

using namespace spoolmar;
using namespace spoolmar::as3test;
using avm2test::slot;

const std::string kGraphics = "getlocal0\ngetproperty graphics\n";
const QColor kWhite(255, 255, 255), kRed(255, 0, 0), kGreen(0, 255, 0), kBlue(0, 0, 255),
    kYellow(255, 255, 0);

std::string pushes(const std::vector<std::string>& numbers) {
    std::string code;
    for (const auto& n : numbers)
        code += (n.find('.') != std::string::npos ? "pushdouble " : "pushint ") + n + "\n";
    return code;
}

// The four-colour bitmap, left in the document's slot bd.
std::string fourColours() {
    std::string code =
        "getlocal0\nfindpropstrict flash.display::BitmapData\npushint 2\npushint 2\npushfalse\n"
        "pushuint 4294901760\nconstructprop flash.display::BitmapData 4\nsetproperty bd\n";
    const char* set[] = {"1\npushint 0\npushint 65280", "0\npushint 1\npushint 255",
                         "1\npushint 1\npushint 16776960"};
    for (const char* s : set)
        code += std::string("getlocal0\ngetproperty bd\npushint ") + s + "\ncallpropvoid setPixel 3\n";
    return code;
}

// new Matrix(args...) left on the stack.
std::string matrix(const std::vector<std::string>& args) {
    return "findpropstrict flash.geom::Matrix\n" + pushes(args) + "constructprop flash.geom::Matrix " +
           std::to_string(args.size()) + "\n";
}

// A Vector.<T> of the pushed items, left on the stack.
std::string vector(const std::string& type, const std::vector<std::string>& items) {
    std::string code = "getlex __AS3__.vec::Vector\ngetlex " + type + "\napplytype 1\nconstruct 0\n";
    for (const auto& item : items)
        code += "dup\n" + pushes({item}) + "callpropvoid push 1\n";
    return code;
}

std::string rect(int x, int y, int w, int h) {
    return kGraphics + pushes({std::to_string(x), std::to_string(y), std::to_string(w), std::to_string(h)}) +
           "callpropvoid drawRect 4\n";
}

using Samples = std::vector<std::pair<QPoint, QColor>>;

void expectSamples(const QImage& frame, const Samples& samples, const std::string& what) {
    for (const auto& [at, colour] : samples)
        EXPECT_EQ(frame.pixelColor(at), colour)
            << what << " at " << at.x() << "," << at.y() << ": " << frame.pixelColor(at).name().toStdString();
}

} // namespace

// Each bitmap pixel 20 x 20 through the matrix: a 40 x 40 rectangle shows the four colours a quadrant
// each. A wider one (80 x 60) tiles them when repeating and stretches the edge pixels when not; a
// matrix moving the bitmap by (10, 10) moves the quadrants with it. Smoothing blends neighbours where
// nearest sampling keeps them apart.
TEST(As3BitmapFill, MatrixRepeatAndSmoothing) {
    struct Case {
        std::string what, args, shape; // beginBitmapFill's arguments after the bitmap
        Samples samples;
    };
    const std::string scale20 = matrix({"20", "0", "0", "20"});
    const Case cases[] = {
        {"quadrants",
         scale20,
         rect(0, 0, 40, 40),
         {{{5, 5}, kRed},
          {{35, 5}, kGreen},
          {{5, 35}, kBlue},
          {{35, 35}, kYellow},
          {{19, 19}, kRed},
          {{20, 19}, kGreen},
          {{19, 20}, kBlue},
          {{45, 20}, kWhite}}},
        {"repeated",
         scale20 + "pushtrue\n",
         rect(0, 0, 80, 60),
         {{{45, 5}, kRed}, {{65, 5}, kGreen}, {{45, 25}, kBlue}, {{5, 45}, kRed}, {{75, 55}, kGreen}}},
        {"clamped",
         scale20 + "pushfalse\n",
         rect(0, 0, 80, 60),
         {{{45, 5}, kGreen}, {{75, 5}, kGreen}, {{75, 55}, kYellow}, {{5, 55}, kBlue}, {{5, 5}, kRed}}},
        {"moved",
         matrix({"20", "0", "0", "20", "10", "10"}),
         rect(10, 10, 40, 40),
         {{{15, 15}, kRed}, {{29, 29}, kRed}, {{31, 15}, kGreen}, {{15, 31}, kBlue}, {{45, 45}, kYellow}}},
        {"no matrix: one pixel each",
         "pushnull\n",
         rect(0, 0, 40, 40),
         {{{0, 0}, kRed}, {{1, 0}, kGreen}, {{0, 1}, kBlue}, {{1, 1}, kYellow}, {{2, 0}, kRed}}},
    };
    for (const Case& c : cases) {
        const int args =
            c.args.find("pushtrue") != std::string::npos || c.args.find("pushfalse") != std::string::npos ? 3
                                                                                                          : 2;
        const std::string code = fourColours() + kGraphics + "getlocal0\ngetproperty bd\n" + c.args +
                                 "callpropvoid beginBitmapFill " + std::to_string(args) + "\n" + c.shape;
        auto p = play(movieWith({mainClass(code, {}, {slot("bd")})}));
        ASSERT_TRUE(p->session);
        expectSamples(frameOf(*p->session), c.samples, c.what);
    }
    // Smoothed, the pixel left of the red-green edge takes nearly half of the green: its centre, at
    // 19.5 / 20 = 0.975 texels, is 0.475 of the way from the red texel's centre to the green one's.
    for (bool smooth : {false, true}) {
        const std::string code = fourColours() + kGraphics + "getlocal0\ngetproperty bd\n" + scale20 +
                                 "pushtrue\n" + (smooth ? "pushtrue\n" : "pushfalse\n") +
                                 "callpropvoid beginBitmapFill 4\n" + rect(0, 0, 40, 40);
        auto p = play(movieWith({mainClass(code, {}, {slot("bd")})}));
        ASSERT_TRUE(p->session);
        const QColor edge = frameOf(*p->session).pixelColor(19, 10);
        if (smooth) {
            EXPECT_NEAR(edge.red(), 134, 12) << edge.name().toStdString();
            EXPECT_NEAR(edge.green(), 121, 12) << edge.name().toStdString();
        } else {
            EXPECT_EQ(edge, kRed);
        }
        const QColor inside = frameOf(*p->session).pixelColor(10, 10);
        EXPECT_TRUE(std::abs(inside.red() - 255) <= 12 && inside.green() <= 12)
            << inside.name().toStdString();
    }
}

// The fill shows the BitmapData's pixels as they are: each ENTER_FRAME paints its top left pixel
// white, which the next frame's red quadrant shows, and the still-picture check sees the change.
TEST(As3BitmapFill, ShowsTheBitmapAsItChanges) {
    const std::string ctor = fourColours() + kGraphics + "getlocal0\ngetproperty bd\n" +
                             matrix({"20", "0", "0", "20"}) + "callpropvoid beginBitmapFill 2\n" +
                             rect(0, 0, 40, 40) +
                             "getlocal0\npushstring \"enterFrame\"\ngetlocal0\ngetproperty tick\n"
                             "callpropvoid addEventListener 2\n";
    auto p = play(movieWith({mainClass(ctor,
                                       {{.name = "Main.tick",
                                         .params = {"*"},
                                         .code = "getlocal0\ngetproperty bd\npushint 0\npushint 0\n"
                                                 "getlocal0\ngetproperty shade\ncallpropvoid setPixel 3\n"
                                                 "getlocal0\ngetlocal0\ngetproperty shade\npushint 65793\n"
                                                 "add\nsetproperty shade\nreturnvoid"}},
                                       {slot("bd"), slot("shade", "int")})}));
    ASSERT_TRUE(p->session);
    EXPECT_EQ(pixel(*p->session, 10, 10), kRed);
    p->session->advance(1);
    EXPECT_EQ(pixel(*p->session, 10, 10), QColor(0, 0, 0));
    EXPECT_EQ(pixel(*p->session, 30, 10), kGreen);
    RenderOptions options;
    options.threads = 1;
    EXPECT_FALSE(p->session->pictureChanged(100, 100, options));
    p->session->advance(1);
    EXPECT_TRUE(p->session->pictureChanged(100, 100, options));
    EXPECT_EQ(pixel(*p->session, 10, 10), QColor(1, 1, 1));
}

// lineBitmapStyle: a 20-pixel line along y = 30 (covering 20..40, the bitmap's lower row) from
// x = 0 to 80 shows blue and yellow in turn, tiled, where lineStyle alone would make it black.
TEST(As3BitmapFill, LineBitmapStyle) {
    const std::string code = fourColours() + kGraphics +
                             "pushbyte 20\npushint 0\npushint 1\npushfalse\n"
                             "pushstring \"normal\"\npushstring \"none\"\ncallpropvoid lineStyle 6\n" +
                             kGraphics + "getlocal0\ngetproperty bd\n" + matrix({"20", "0", "0", "20"}) +
                             "callpropvoid lineBitmapStyle 2\n" + kGraphics + pushes({"0", "30"}) +
                             "callpropvoid moveTo 2\n" + kGraphics + pushes({"80", "30"}) +
                             "callpropvoid lineTo 2\n";
    auto p = play(movieWith({mainClass(code, {}, {slot("bd")})}));
    ASSERT_TRUE(p->session);
    expectSamples(frameOf(*p->session),
                  {{{10, 30}, kBlue},
                   {{30, 25}, kYellow},
                   {{50, 35}, kBlue},
                   {{70, 30}, kYellow},
                   {{50, 15}, kWhite},
                   {{50, 45}, kWhite}},
                  "line");
}

// drawTriangles with u, v: the square 10..90 as two triangles with the bitmap's corners at its
// corners shows the quadrants (a bitmap pixel 40 x 40); u, v, t the same (t unused). One triangle
// (10, 10), (90, 10), (10, 90) taking u, v (1, 0), (1, 1), (0, 0) turns the bitmap: at (x, y) it
// shows bitmap pixel (2 - (y - 10) / 40, (x - 10) / 40), so (20, 20) is (1.75, 0.25), green;
// (60, 30) is (1.5, 1.25), yellow; (20, 60) is (0.75, 0.25), red.
TEST(As3BitmapFill, TexturedTriangles) {
    struct Case {
        std::string what, vertices, indices, uvt;
        Samples samples;
    };
    const std::string square = vector("Number", {"10", "10", "90", "10", "90", "90", "10", "90"});
    const std::string twoHalves = vector("int", {"0", "1", "2", "0", "2", "3"});
    const Samples quadrants = {{{30, 20}, kRed},   {{20, 30}, kRed},    {{70, 30}, kGreen},
                               {{30, 70}, kBlue},  {{70, 60}, kYellow}, {{60, 70}, kYellow},
                               {{95, 50}, kWhite}, {{50, 5}, kWhite}};
    const Case cases[] = {
        {"u, v", square, twoHalves, vector("Number", {"0", "0", "1", "0", "1", "1", "0", "1"}), quadrants},
        {"u, v, t", square, twoHalves,
         vector("Number", {"0", "0", "1", "1", "0", "1", "1", "1", "1", "0", "1", "1"}), quadrants},
        {"turned",
         vector("Number", {"10", "10", "90", "10", "10", "90"}),
         "pushnull\n",
         vector("Number", {"1", "0", "1", "1", "0", "0"}),
         {{{20, 20}, kGreen}, {{60, 30}, kYellow}, {{20, 60}, kRed}, {{80, 80}, kWhite}}},
    };
    for (const Case& c : cases) {
        const std::string code = fourColours() + kGraphics + "getlocal0\ngetproperty bd\n" +
                                 "callpropvoid beginBitmapFill 1\n" + kGraphics + c.vertices + c.indices +
                                 c.uvt + "callpropvoid drawTriangles 3\n";
        auto p = play(movieWith({mainClass(code, {}, {slot("bd")})}));
        ASSERT_TRUE(p->session);
        expectSamples(frameOf(*p->session), c.samples, c.what);
    }
}
