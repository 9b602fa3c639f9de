// Filters and blend modes of ActionScript 3 display objects: the flash.filters classes, filters set by
// script and drawn, copies read back, blend modes over a known backdrop, and what a timeline place
// gives its object.
#include <gtest/gtest.h>

#include <QColor>

#include <string>

#include "engine/model/filter_list.h"
#include "tests/as3/as3_test_movie.h"

namespace {

using namespace spoolmar;
using namespace spoolmar::as3test;

const std::string kSprite = "getlocal0\ngetproperty s\n";

// new flash.filters::<cls>(<args>), the arguments' code given.
std::string made(const std::string& cls, const std::string& args, int count) {
    return "findpropstrict flash.filters::" + cls + "\n" + args + "constructprop flash.filters::" + cls +
           " " + std::to_string(count) + "\n";
}

// A green glow 5 pixels wide at strength 2: the layer code's box of 5 holds 2 of the square's pixels
// at the first pixel out, 1 at the second.
const std::string kGreenGlow =
    made("GlowFilter", "pushint 65280\npushbyte 1\npushbyte 5\npushbyte 5\npushbyte 2\n", 5);

// A red 20 x 20 square at 40, 40 in the Sprite s, then `code`.
std::unique_ptr<Played> squareThen(const std::string& code, int rgb = 0xFF0000) {
    auto p = play(movieWith({mainClass(newSprite("s", "getlocal0\n", 40, 40, 20, 20, rgb) + code)}));
    EXPECT_TRUE(p->session);
    return p;
}

TEST(As3Filters, ConstructorsPropertiesAndClone) {
    struct Case {
        const char* name;
        std::string code, heard;
    } cases[] = {
        {"glow defaults",
         made("GlowFilter", "", 0) + "coerce_a\nsetlocal1\n" + traced("getlocal1\ngetproperty color") +
             traced("getlocal1\ngetproperty blurX") + traced("getlocal1\ngetproperty strength") +
             traced("getlocal1\ngetproperty inner"),
         "16711680|6|2|false"},
        {"shadow and bevel defaults",
         traced(made("DropShadowFilter", "", 0) + "getproperty angle") +
             traced(made("BevelFilter", "", 0) + "getproperty highlightColor") +
             traced(made("BevelFilter", "", 0) + "getproperty type") +
             traced(made("ConvolutionFilter", "", 0) + "getproperty divisor"),
         "45|16777215|inner|1"},
        // The identity matrix by default; each read is a new array.
        {"colour matrix",
         traced(made("ColorMatrixFilter", "", 0) + "getproperty matrix\ngetproperty length") +
             traced(made("ColorMatrixFilter", "", 0) +
                    "getproperty matrix\npushstring \",\"\ncallproperty join 1"),
         "20|1,0,0,0,0,0,1,0,0,0,0,0,1,0,0,0,0,0,1,0"},
        // Arguments in the reference's order, coerced to the properties' types.
        {"arguments",
         traced(made("BlurFilter", "pushdouble 2.5\npushbyte 3\npushdouble 2.7\n", 3) +
                "getproperty quality") +
             traced(made("DropShadowFilter", "pushbyte 7\n", 1) + "getproperty distance"),
         "2|7"},
        // A clone is a filter of its own: changing it leaves the first as it was.
        {"clone",
         kGreenGlow +
             "coerce_a\nsetlocal1\ngetlocal1\ncallproperty clone 0\ncoerce_a\nsetlocal2\n"
             "getlocal2\npushbyte 9\nsetproperty blurX\n" +
             traced("getlocal1\ngetproperty blurX") + traced("getlocal2\ngetproperty blurX") +
             traced("getlocal2\ngetproperty color"),
         "5|9|65280"},
        {"constants",
         traced("getlex flash.filters::BitmapFilterQuality\ngetproperty HIGH") +
             traced("getlex flash.filters::BitmapFilterType\ngetproperty OUTER") +
             traced("getlex flash.display::BlendMode\ngetproperty HARDLIGHT"),
         "3|outer|hardlight"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = play(movieWith({mainClass(c.code)}));
        ASSERT_TRUE(p->session);
        EXPECT_EQ(joined(p->lines), c.heard);
    }
}

TEST(As3Filters, GlowSetByScriptIsDrawnAtItsDistance) {
    auto p = squareThen(kSprite + kGreenGlow + "newarray 1\nsetproperty filters\n" +
                        traced(kSprite + "getproperty cacheAsBitmap"));
    ASSERT_TRUE(p->session);
    EXPECT_EQ(joined(p->lines), "true");
    const QImage f = frameOf(*p->session);
    // 204 of green over white at the first pixel right of the square, 102 at the second, none after.
    EXPECT_EQ(f.pixelColor(50, 50), QColor(255, 0, 0));
    EXPECT_EQ(f.pixelColor(60, 50), QColor(51, 255, 51));
    EXPECT_EQ(f.pixelColor(61, 50), QColor(153, 255, 153));
    EXPECT_EQ(f.pixelColor(62, 50), QColor(255, 255, 255));
    EXPECT_EQ(f.pixelColor(50, 39), QColor(51, 255, 51));
}

TEST(As3Filters, FiltersReadBackAreCopies) {
    // The glow read back and turned blue: drawn green until the array is assigned again.
    const std::string turnedBlue = kSprite + kGreenGlow + "newarray 1\nsetproperty filters\n" + kSprite +
                                   "getproperty filters\ncallproperty pop 0\ncoerce_a\nsetlocal1\n"
                                   "getlocal1\npushint 255\nsetproperty color\n";
    struct Case {
        const char* name;
        std::string code, heard;
        QColor beside;
    } cases[] = {
        {"changed",
         turnedBlue + traced(kSprite + "getproperty filters\ncallproperty pop 0\ngetproperty color"), "65280",
         QColor(51, 255, 51)},
        {"assigned again",
         turnedBlue + kSprite + "getlocal1\nnewarray 1\nsetproperty filters\n" +
             traced(kSprite + "getproperty filters\ncallproperty pop 0\ngetproperty color"),
         "255", QColor(51, 51, 255)},
        // A displacement map is kept in its place in the list, though not drawn.
        {"displacement kept",
         kSprite + made("DisplacementMapFilter", "", 0) + kGreenGlow + "newarray 2\nsetproperty filters\n" +
             traced(kSprite + "getproperty filters\ngetproperty length") +
             traced(kSprite + "getproperty filters\ncallproperty shift 0\ngetproperty mode"),
         "2|wrap", QColor(51, 255, 51)},
        {"cleared",
         turnedBlue + kSprite + "pushnull\nsetproperty filters\n" +
             traced(kSprite + "getproperty filters\ngetproperty length"),
         "0", QColor(255, 255, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = squareThen(c.code);
        ASSERT_TRUE(p->session);
        EXPECT_EQ(joined(p->lines), c.heard);
        EXPECT_EQ(pixel(*p->session, 60, 50), c.beside);
    }
}

TEST(As3Filters, WrongFilterElementsAndBlendModesThrow) {
    struct Case {
        const char* name;
        std::string code, error;
    } cases[] = {
        {"filters", kSprite + "pushbyte 1\nnewarray 1\nsetproperty filters\n", "ArgumentError: Error #2005"},
        {"blend mode", kSprite + "pushstring \"sparkle\"\nsetproperty blendMode\n",
         "ArgumentError: Error #2008"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = squareThen(traced(kSprite + "getproperty blendMode") + c.code);
        ASSERT_TRUE(p->session);
        ASSERT_GE(p->lines.size(), 2u);
        EXPECT_EQ(p->lines[0], "normal");
        EXPECT_EQ(p->lines[1].rfind(c.error, 0), 0u) << p->lines[1];
    }
}

TEST(As3Filters, AddBlendSumsWithTheBackdrop) {
    // The stage drawn 0x804020, the square 0x903010 added: red saturates, green and blue sum.
    const std::string backdrop =
        "getlocal0\ngetproperty graphics\npushint 8405024\ncallpropvoid beginFill 1\n"
        "getlocal0\ngetproperty graphics\npushbyte 0\npushbyte 0\npushbyte 100\n"
        "pushbyte 100\ncallpropvoid drawRect 4\n";
    auto p = squareThen(backdrop + kSprite +
                            "getlex flash.display::BlendMode\ngetproperty ADD\n"
                            "setproperty blendMode\n" +
                            traced(kSprite + "getproperty blendMode"),
                        0x903010);
    ASSERT_TRUE(p->session);
    EXPECT_EQ(joined(p->lines), "add");
    EXPECT_EQ(pixel(*p->session, 50, 50), QColor(255, 112, 48));
    EXPECT_EQ(pixel(*p->session, 20, 20), QColor(128, 64, 32));
}

TEST(As3Filters, ColorMatrixTurnsAColourIntoTheComputedOne) {
    // Red from blue, green halved plus 10, blue from red: (128, 64, 32) becomes (32, 42, 128).
    const char* rows[4][5] = {{"0", "0", "1", "0", "0"},
                              {"0", "0.5", "0", "0", "10"},
                              {"1", "0", "0", "0", "0"},
                              {"0", "0", "0", "1", "0"}};
    std::string matrix = "newarray 0\ncoerce_a\nsetlocal1\n";
    for (const auto& row : rows) {
        matrix += "getlocal1\n";
        for (const char* v : row)
            matrix += std::string("pushdouble ") + v + "\n";
        matrix += "callpropvoid push 5\n";
    }
    auto p = squareThen(matrix + kSprite + made("ColorMatrixFilter", "getlocal1\n", 1) +
                            "newarray 1\nsetproperty filters\n",
                        0x804020);
    ASSERT_TRUE(p->session);
    EXPECT_EQ(pixel(*p->session, 50, 50), QColor(32, 42, 128));
    EXPECT_EQ(pixel(*p->session, 20, 20), QColor(255, 255, 255));
}

TEST(As3Filters, TimelineObjectReadsItsPlacedFiltersAndBlendMode) {
    const std::string child = "getlocal0\npushstring \"s\"\ncallproperty getChildByName 1\n";
    auto block = mainClass(traced(child + "getproperty filters\ngetproperty length") +
                           traced(child + "getproperty filters\ncallproperty pop 0\ngetproperty blurX") +
                           traced(child + "getproperty filters\ncallproperty pop 0\ngetproperty quality") +
                           traced(child + "getproperty blendMode"));
    auto p = play(movieWith({block}, 1, [](swf::MovieWriter& w) {
        swf::ShapeBuilder shape;
        shape.rectangle(0, 0, 400, 400, shape.addFill(swf::solid({0, 0, 255, 255})));
        w.defineShape(1, shape);
        swf::Sprite sprite;
        sprite.place({.depth = 1, .character = uint16_t(1)}).showFrame();
        w.defineSprite(2, sprite);
        BlurFilter blur;
        blur.blurX = 6, blur.blurY = 6, blur.passes = 2;
        w.place({.depth = 1,
                 .character = uint16_t(2),
                 .name = std::string("s"),
                 .filters = swf::filterList({blur}),
                 .blendMode = uint8_t(BlendMode::Multiply)});
    }));
    ASSERT_TRUE(p->session);
    EXPECT_EQ(joined(p->lines), "1|6|2|multiply");
}

TEST(As3Filters, TheStillPictureCheckSeesFiltersChange) {
    // Each frame assigns the same glow: the first assignment changes the picture, the next ones not.
    auto q = play(movieWith(
        {mainClass(newSprite("s", "getlocal0\n", 40, 40, 20, 20, 0xFF0000) +
                       "getlocal0\npushstring \"enterFrame\"\ngetlocal0\n"
                       "getproperty onFrame\ncallpropvoid addEventListener 2\n",
                   {{.name = "Main.onFrame",
                     .params = {"*"},
                     .code = kSprite + kGreenGlow + "newarray 1\nsetproperty filters\n" + "returnvoid"}})}));
    ASSERT_TRUE(q->session);
    RenderOptions options;
    options.threads = 1;
    MovieSession& s = *q->session;
    s.renderAtStageSize(options);
    EXPECT_EQ(s.renderAtStageSize(options).pixelColor(60, 50), QColor(255, 255, 255));
    s.advance(1);
    EXPECT_TRUE(s.pictureChanged(100, 100, options));
    EXPECT_EQ(s.renderAtStageSize(options).pixelColor(60, 50), QColor(51, 255, 51));
    s.advance(1);
    EXPECT_FALSE(s.pictureChanged(100, 100, options));
}

} // namespace
