// BitmapData and Bitmap in ActionScript 3 movies written by the tests: pixels read back after the
// operations that change them, a Bitmap on the stage showing its BitmapData as it changes, classes
// linked to a bitmap character, a sprite drawn into pixels, and the sizes refused.
#include <gtest/gtest.h>

#include <QColor>

#include <string>
#include <vector>

#include "tests/as3/as3_test_movie.h"

namespace {

using namespace spoolmar;
using namespace spoolmar::as3test;
using avm2test::AbcAssembler;
using avm2test::slot;

// new BitmapData(w, h, transparent, fill), left on the stack.
std::string newBitmapData(int w, int h, bool transparent, const std::string& fill) {
    return "findpropstrict flash.display::BitmapData\npushint " + std::to_string(w) + "\npushint " +
           std::to_string(h) + "\n" + (transparent ? "pushtrue" : "pushfalse") + "\npushuint " + fill +
           "\nconstructprop flash.display::BitmapData 4\n";
}
std::string newRect(int x, int y, int w, int h) {
    return "findpropstrict flash.geom::Rectangle\npushint " + std::to_string(x) + "\npushint " +
           std::to_string(y) + "\npushint " + std::to_string(w) + "\npushint " + std::to_string(h) +
           "\nconstructprop flash.geom::Rectangle 4\n";
}
std::string newPoint(int x, int y) {
    return "findpropstrict flash.geom::Point\npushint " + std::to_string(x) + "\npushint " +
           std::to_string(y) + "\nconstructprop flash.geom::Point 2\n";
}
// bitmap.getPixel32(x, y) in hexadecimal.
std::string pixel32(const std::string& bitmap, int x, int y) {
    return "getlocal" + bitmap + "\npushint " + std::to_string(x) + "\npushint " + std::to_string(y) +
           "\ncallproperty getPixel32 2\npushint 16\ncallproperty toString 1\n";
}

// The document's constructor with local1 an opaque white 4 x 4 BitmapData and local2 a
// transparent 2 x 2 one of translucent red (0x80FF0000): `ops` run, then `expr` is traced.
std::string traceAfter(const std::string& ops, const std::string& expr) {
    auto p = play(movieWith(
        {mainClass(newBitmapData(4, 4, false, "4294967295") + "coerce_a\nsetlocal1\n" +
                   newBitmapData(2, 2, true, "2164195328") + "coerce_a\nsetlocal2\n" + ops + traced(expr))}));
    return p->session ? p->joined() : "no session";
}

TEST(As3Bitmap, PixelsReadBackAfterEachOperation) {
    struct Case {
        const char* what;
        std::string ops, expr, expected;
    } cases[] = {
        {"the fill", "", pixel32("1", 3, 3), "ffffffff"},
        {"a translucent fill kept premultiplied", "", pixel32("2", 1, 1), "80ff0000"},
        {"measures", "", "getlocal1\ngetproperty width\ngetlocal1\ngetproperty height\nadd", "8"},
        {"outside the bitmap", "", pixel32("1", 4, 0), "0"},
        {"setPixel32 on an opaque bitmap drops the alpha",
         "getlocal1\npushint 1\npushint 2\npushuint 2147483903\ncallpropvoid setPixel32 3\n",
         pixel32("1", 1, 2), "ff0000ff"},
        {"setPixel keeps the alpha",
         "getlocal1\npushint 0\npushint 0\npushint 1193046\ncallpropvoid setPixel 3\n", pixel32("1", 0, 0),
         "ff123456"},
        {"fillRect inside",
         "getlocal1\n" + newRect(1, 1, 2, 2) + "pushuint 4278255360\ncallpropvoid fillRect 2\n",
         pixel32("1", 2, 2), "ff00ff00"},
        {"fillRect outside",
         "getlocal1\n" + newRect(1, 1, 2, 2) + "pushuint 4278255360\ncallpropvoid fillRect 2\n",
         pixel32("1", 3, 3), "ffffffff"},
        // Half-transparent red over white: 0x80 of 0xFF red and 0x7F of white.
        {"copyPixels with mergeAlpha",
         "getlocal1\ngetlocal2\ngetlocal2\ngetproperty rect\n" + newPoint(2, 2) +
             "pushnull\npushnull\npushtrue\ncallpropvoid copyPixels 6\n",
         pixel32("1", 3, 3), "ffff7f7f"},
        {"copyPixels replaces",
         "getlocal1\ngetlocal2\ngetlocal2\ngetproperty rect\n" + newPoint(2, 2) +
             "callpropvoid copyPixels 3\n",
         pixel32("1", 2, 3), "ffff0000"},
        {"copyPixels leaves the rest",
         "getlocal1\ngetlocal2\ngetlocal2\ngetproperty rect\n" + newPoint(2, 2) +
             "callpropvoid copyPixels 3\n",
         pixel32("1", 1, 1), "ffffffff"},
        {"a clone is its own",
         "getlocal1\ncallproperty clone 0\ncoerce_a\nsetlocal3\ngetlocal1\n" + newRect(0, 0, 4, 4) +
             "pushint 0\ncallpropvoid fillRect 2\n",
         pixel32("3", 0, 0), "ffffffff"},
        {"getPixels gives ARGB, alpha first",
         "getlocal2\n" + newRect(0, 0, 1, 1) + "callproperty getPixels 1\ncoerce_a\nsetlocal3\n",
         "getlocal3\ncallproperty readUnsignedInt 0\npushint 16\ncallproperty toString 1", "80ff0000"},
        {"setPixels reads ARGB",
         "getlocal2\n" + newRect(0, 0, 2, 2) + "callproperty getPixels 1\ncoerce_a\nsetlocal3\ngetlocal1\n" +
             newRect(1, 1, 2, 2) + "getlocal3\ncallpropvoid setPixels 2\n",
         pixel32("1", 2, 2), "ffff0000"},
        {"floodFill stops at other colours",
         "getlocal1\npushint 1\npushint 1\npushint 0\ncallpropvoid setPixel 3\ngetlocal1\npushint 0\npushint "
         "0\n"
         "pushuint 4278190335\ncallpropvoid floodFill 3\n",
         pixel32("1", 3, 3) + pixel32("1", 1, 1) + "add", "ff0000ffff000000"},
        {"scroll moves the pixels",
         "getlocal1\npushint 0\npushint 0\npushint 0\ncallpropvoid setPixel 3\ngetlocal1\npushint 2\npushint "
         "1\n"
         "callpropvoid scroll 2\n",
         pixel32("1", 2, 1), "ff000000"},
        {"threshold counts what matched",
         "getlocal1\n" + newRect(0, 0, 2, 2) + "pushuint 4294901760\ncallpropvoid fillRect 2\n",
         "getlocal1\ngetlocal1\ngetlocal1\ngetproperty rect\n" + newPoint(0, 0) +
             "pushstring \"==\"\npushuint 4294901760\npushuint 4278190080\ncallproperty threshold 6",
         "4"},
        {"getColorBoundsRect",
         "getlocal1\n" + newRect(1, 2, 2, 1) + "pushuint 4294901760\ncallpropvoid fillRect 2\n",
         "getlocal1\npushuint 4294967295\npushuint 4294901760\ncallproperty getColorBoundsRect 2\ncoerce_a\n"
         "setlocal3\ngetlocal3\ngetproperty x\ngetlocal3\ngetproperty y\nadd\ngetlocal3\ngetproperty "
         "width\nadd\n"
         "getlocal3\ngetproperty height\nadd",
         "6"},
        {"copyChannel red into blue",
         "getlocal1\ngetlocal2\ngetlocal2\ngetproperty rect\n" + newPoint(0, 0) +
             "pushint 1\npushint 4\ncallpropvoid copyChannel 5\n",
         pixel32("1", 0, 0), "ffffffff"},
        {"colorTransform",
         "getlocal1\ngetlocal1\ngetproperty rect\nfindpropstrict flash.geom::ColorTransform\n"
         "pushdouble 0.5\npushint 0\npushint 1\nconstructprop flash.geom::ColorTransform 3\n"
         "callpropvoid colorTransform 2\n",
         pixel32("1", 0, 0), "ff7f00ff"}, // 255 * 128 / 256, a multiplier kept in 1/256ths
        // An opaque red 2 x 2 through a colour matrix swapping red and blue, written at (2, 2).
        {"applyFilter writes the filtered rectangle at the point",
         "findpropstrict flash.filters::ColorMatrixFilter\npushint 0\npushint 0\npushint 1\npushint "
         "0\npushint 0\npushint 0\npushint 1\npushint 0\npushint 0\npushint 0\nnewarray 10\npushint "
         "1\npushint 0\npushint 0\npushint 0\npushint 0\npushint 0\npushint 0\npushint 0\npushint 1\npushint "
         "0\nnewarray 10\n"
         "callproperty concat 1\nconstructprop flash.filters::ColorMatrixFilter 1\ncoerce_a\nsetlocal3\n"
         "getlocal1\n" +
             newBitmapData(2, 2, false, "4294901760") + newRect(0, 0, 2, 2) + newPoint(2, 2) +
             "getlocal3\ncallpropvoid applyFilter 4\n",
         pixel32("1", 3, 3), "ff0000ff"},
        {"applyFilter leaves the rest",
         "getlocal1\n" + newBitmapData(2, 2, false, "4294901760") + newRect(0, 0, 2, 2) + newPoint(2, 2) +
             "findpropstrict flash.filters::BlurFilter\nconstructprop flash.filters::BlurFilter 0\n"
             "callpropvoid applyFilter 4\n",
         pixel32("1", 1, 1), "ffffffff"},
        // Half of opaque red with half of white: (255 * 128 + 0 * 128) / 256 and (0 + 255 * 128) / 256.
        {"merge",
         "getlocal1\n" + newBitmapData(2, 2, false, "4294901760") + newRect(0, 0, 2, 2) + newPoint(0, 0) +
             "pushint 128\npushint 128\npushint 128\npushint 128\ncallpropvoid merge 7\n",
         pixel32("1", 1, 1), "ffff7f7f"},
        {"compare of the same pixels", "",
         "getlocal1\ngetlocal1\ncallproperty clone 0\ncallproperty compare 1", "0"},
        {"compare of other widths", "", "getlocal1\ngetlocal2\ncallproperty compare 1", "-3"},
        // White less translucent red: each colour's difference modulo 256.
        {"compare of other colours",
         "getlocal1\n" + newBitmapData(4, 4, true, "2164195328") +
             "callproperty compare 1\ncoerce_a\nsetlocal3\n",
         pixel32("3", 0, 0), "ff00ffff"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(traceAfter(c.ops, c.expr), c.expected) << c.what;
}

TEST(As3Bitmap, SizesPastTheLimitsThrowArgumentError) {
    // make(w, h) traces "made", or the errorID of what was thrown.
    const std::string ctor =
        "getlocal0\npushint 1\npushint 1\ncallpropvoid make 2\n"
        "getlocal0\npushint 0\npushint 1\ncallpropvoid make 2\n"
        "getlocal0\npushint -1\npushint 5\ncallpropvoid make 2\n"
        "getlocal0\npushint 8192\npushint 1\ncallpropvoid make 2\n"
        "getlocal0\npushint 8191\npushint 2048\ncallpropvoid make 2\n"  // 16,775,168 pixels
        "getlocal0\npushint 4096\npushint 4096\ncallpropvoid make 2\n"; // 16,777,216 pixels
    auto p = play(movieWith({mainClass(
        ctor,
        {{.name = "Main.make",
          .params = {"*", "*"},
          .code =
              "getlocal0\npushscope\nfrom:\nfindpropstrict flash.display::BitmapData\ngetlocal1\ngetlocal2\n"
              "constructprop flash.display::BitmapData 2\npop\nto:\n" +
              traced("pushstring \"made\"") + "returnvoid\nhandler:\nsetlocal3\n" +
              traced("getlocal3\ngetproperty errorID") + "returnvoid",
          .handlers = {{"from", "to", "handler", "*", ""}}}})}));
    ASSERT_TRUE(p->session);
    EXPECT_EQ(p->joined(), "made|2015|2015|2015|made|2015");

    // A disposed bitmap's measures throw too.
    EXPECT_EQ(traceAfter("getlocal1\ncallpropvoid dispose 0\n", "getlocal1\ngetproperty width").substr(0, 48),
              "ArgumentError: Error #2015: Invalid BitmapData.|");
}

// A Bitmap at (30, 40) showing a blue 20 x 10 BitmapData; each ENTER_FRAME paints one more of its
// pixels green (x = the frames heard - 1), scaled 5 times by the Bitmap.
TEST(As3Bitmap, BitmapShowsItsPixelsAsTheyChange) {
    const std::string ctor =
        "getlocal0\n" + newBitmapData(4, 2, false, "4278190335") + "setproperty bd\n" +
        "findpropstrict flash.display::Bitmap\ngetlocal0\ngetproperty bd\nconstructprop "
        "flash.display::Bitmap 1\n"
        "coerce_a\nsetlocal1\ngetlocal1\npushbyte 30\nsetproperty x\ngetlocal1\npushbyte 40\nsetproperty y\n"
        "getlocal1\npushbyte 5\nsetproperty scaleX\ngetlocal1\npushbyte 5\nsetproperty scaleY\n"
        "getlocal0\ngetlocal1\ncallpropvoid addChild 1\n"
        "getlocal0\npushstring \"enterFrame\"\ngetlocal0\ngetproperty tick\ncallpropvoid addEventListener "
        "2\n" +
        traced("getlocal1\ngetproperty bitmapData\ngetlocal0\ngetproperty bd\nstrictequals") +
        traced("getlocal1\ngetproperty width");
    auto p = play(
        movieWith({mainClass(ctor,
                             {{.name = "Main.tick",
                               .params = {"*"},
                               .code = "getlocal0\ngetproperty bd\ngetlocal0\ngetproperty n\npushint 0\n"
                                       "pushint 65280\ncallpropvoid setPixel 3\n"
                                       "getlocal0\ngetlocal0\ngetproperty n\nincrement_i\nsetproperty n\n"
                                       "returnvoid"}},
                             {slot("bd"), slot("n", "int")})}));
    ASSERT_TRUE(p->session);
    EXPECT_EQ(p->joined(), "true|20");
    // Blue 30..50 x 40..50 on white, before any frame painted (the first ENTER_FRAME comes with the
    // first advance).
    const QColor blue(0, 0, 255), green(0, 255, 0), white(255, 255, 255);
    EXPECT_EQ(pixel(*p->session, 32, 42), blue);
    EXPECT_EQ(pixel(*p->session, 49, 49), blue);
    EXPECT_EQ(pixel(*p->session, 29, 45), white);
    EXPECT_EQ(pixel(*p->session, 50, 45), white);
    EXPECT_EQ(pixel(*p->session, 45, 50), white);
    p->session->advance(1);
    EXPECT_EQ(pixel(*p->session, 32, 42), green);
    EXPECT_EQ(pixel(*p->session, 37, 42), blue);
    EXPECT_EQ(pixel(*p->session, 32, 47), blue);
    p->session->advance(1);
    EXPECT_EQ(pixel(*p->session, 37, 42), green);
    // The still-picture check sees the pixels change though nothing else did.
    RenderOptions options;
    options.threads = 1;
    EXPECT_FALSE(p->session->pictureChanged(100, 100, options));
    p->session->advance(1);
    EXPECT_TRUE(p->session->pictureChanged(100, 100, options));
}

// A 10 x 10 red sprite drawn into white pixels scaled twice and moved by (5, 5): red 5..25.
TEST(As3Bitmap, DrawOfASpriteGoesThroughItsMatrix) {
    const std::string matrix =
        "pushstring \"a\"\npushbyte 2\npushstring \"b\"\npushbyte 0\npushstring \"c\"\n"
        "pushbyte 0\npushstring \"d\"\npushbyte 2\npushstring \"tx\"\npushbyte 5\n"
        "pushstring \"ty\"\npushbyte 5\nnewobject 6\n";
    auto hex = [](int x, int y) {
        return "getlocal1\npushint " + std::to_string(x) + "\npushint " + std::to_string(y) +
               "\ncallproperty getPixel 2\npushint 16\ncallproperty toString 1\n";
    };
    const std::string ctor = newSprite("s", "getlocal0\n", 0, 0, 10, 10, 0xFF0000) +
                             newBitmapData(40, 40, false, "4294967295") + "coerce_a\nsetlocal1\n" +
                             "getlocal1\ngetlocal0\ngetproperty s\n" + matrix + "callpropvoid draw 2\n" +
                             traced(hex(5, 5)) + traced(hex(24, 24)) + traced(hex(4, 10)) +
                             traced(hex(25, 10)) + traced(hex(10, 26)) +
                             // Another BitmapData drawn moved by (30, 30): its translucent red over white.
                             "getlocal1\n" + newBitmapData(2, 2, true, "2164195328") +
                             "pushstring \"tx\"\npushbyte 30\npushstring \"ty\"\npushbyte 30\nnewobject 2\n"
                             "callpropvoid draw 2\n" +
                             traced(hex(31, 31)) + traced(hex(32, 32));
    auto p = play(movieWith({mainClass(ctor, {}, {slot("s")})}));
    ASSERT_TRUE(p->session);
    EXPECT_EQ(p->joined(), "ff0000|ff0000|ffffff|ffffff|ffffff|ff7f7f|ffffff");

    // A sprite off the display list holding a blue 10 x 10 child at x = 20: drawn as it would show.
    const std::string offList = "getlocal0\nfindpropstrict flash.display::Sprite\n"
                                "constructprop flash.display::Sprite 0\nsetproperty holder\n" +
                                newSprite("t", "getlocal0\ngetproperty holder\n", 0, 0, 10, 10, 0x0000FF) +
                                "getlocal0\ngetproperty t\npushbyte 20\nsetproperty x\n" +
                                newBitmapData(40, 40, false, "4294967295") + "coerce_a\nsetlocal1\n" +
                                "getlocal1\ngetlocal0\ngetproperty holder\ncallpropvoid draw 1\n" +
                                traced(hex(25, 5)) + traced(hex(15, 5)) + traced(hex(25, 11));
    p = play(movieWith({mainClass(offList, {}, {slot("holder"), slot("t")})}));
    ASSERT_TRUE(p->session);
    EXPECT_EQ(p->joined(), "ff|ffffff|ffffff");
}

// Bitmap character 1 (red, green) is linked to Pic (a BitmapData) and to View (a Bitmap): a Pic holds
// its pixels whatever size it is asked for, a View shows them.
TEST(As3Bitmap, LinkedClassesGiveTheCharactersPixels) {
    AbcAssembler a;
    a.method(
        {.name = "Main",
         .code =
             "getlocal0\npushscope\ngetlocal0\nconstructsuper 0\n" +
             traced("findpropstrict Pic\npushint 0\npushint 0\nconstructprop Pic 2\ncoerce_a\nsetlocal1\n" +
                    pixel32("1", 0, 0) + "pushstring \" \"\nadd\n" + pixel32("1", 1, 0) +
                    "add\npushstring \" \"\nadd\ngetlocal1\ngetproperty width\nadd") +
             "findpropstrict View\nconstructprop View 0\ncoerce_a\nsetlocal2\n"
             "getlocal2\npushbyte 10\nsetproperty scaleX\ngetlocal2\npushbyte 10\nsetproperty scaleY\n"
             "getlocal0\ngetlocal2\ncallpropvoid addChild 1\nreturnvoid"});
    a.method({.name = "Pic",
              .params = {"*", "*"},
              .code = "getlocal0\npushscope\ngetlocal0\ngetlocal1\ngetlocal2\nconstructsuper 2\nreturnvoid"});
    a.method({.name = "View", .code = "getlocal0\npushscope\ngetlocal0\nconstructsuper 0\nreturnvoid"});
    a.method({.name = "cinit", .code = "returnvoid"});
    a.cls(
        {.name = "Main", .super = "flash.display::MovieClip", .flags = 0, .iinit = "Main", .cinit = "cinit"});
    a.cls(
        {.name = "Pic", .super = "flash.display::BitmapData", .flags = 0, .iinit = "Pic", .cinit = "cinit"});
    a.cls({.name = "View", .super = "flash.display::Bitmap", .flags = 0, .iinit = "View", .cinit = "cinit"});
    a.method({.name = "init",
              .code = "getlocal0\npushscope\ngetlocal0\ngetlex flash.display::MovieClip\nnewclass Main\n"
                      "initproperty Main\ngetlocal0\ngetlex flash.display::BitmapData\nnewclass Pic\n"
                      "initproperty Pic\ngetlocal0\ngetlex flash.display::Bitmap\nnewclass View\n"
                      "initproperty View\nreturnvoid"});
    a.script("init", {avm2test::classTrait("Main", "Main"), avm2test::classTrait("Pic", "Pic"),
                      avm2test::classTrait("View", "View")});
    auto content = [](swf::MovieWriter& m) {
        m.defineBitsLossless(
            1,
            {.version = 2, .format = 5, .width = 2, .height = 1, .pixels = {255, 255, 0, 0, 255, 0, 255, 0}});
    };
    auto p = play(movieWith({a.bytes()}, 1, content, {{1, "Pic"}, {1, "View"}}));
    ASSERT_TRUE(p->session);
    EXPECT_EQ(p->joined(), "ffff0000 ff00ff00 2");
    EXPECT_EQ(pixel(*p->session, 5, 5), QColor(255, 0, 0));
    EXPECT_EQ(pixel(*p->session, 15, 5), QColor(0, 255, 0));
    EXPECT_EQ(pixel(*p->session, 25, 5), QColor(255, 255, 255));
}

} // namespace
