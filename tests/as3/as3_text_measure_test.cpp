// A TextField's measures, from the layout it draws with, in an embedded font whose metrics give
// every figure by hand: "Box" (DefineFont3, 20480 units an em) at 20 pixels has 'A' 10 pixels wide
// and 'B' 20, an ascent of 16 and a descent of 4 (lines 20 pixels high), and kerns "AB" by -1
// pixel. Its glyphs are solid blocks, so what the field draws is exact too. flash.text.Font lists
// it and answers for it.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "tests/as3/as3_test_movie.h"

namespace {

using namespace spoolmar;
using namespace spoolmar::as3test;

constexpr uint16_t kBoxFont = 5;

// The "Box" font: 'A' a block 10 pixels wide and 'B' one 20 wide (at 20 pixels), both the ascent high.
void defineBox(swf::MovieWriter& w) {
    swf::Font font;
    font.version = 3;
    font.name = "Box";
    font.glyphs.resize(2);
    font.glyphs[0].rectangle(0, -16384, 10240, 0, 1);
    font.glyphs[1].rectangle(0, -16384, 20480, 0, 1);
    font.codes = {'A', 'B'};
    font.hasLayout = true;
    font.ascent = 16384;
    font.descent = 4096;
    font.advances = {10240, 20480};
    font.bounds = {{0, 10240, -16384, 0}, {0, 20480, -16384, 0}};
    font.kerning = {{'A', 'B', -1024}};
    w.defineFont(kBoxFont, font);
    // Its bold face: 'A' 15 pixels wide.
    font.bold = true;
    font.glyphs[0] = swf::ShapeBuilder();
    font.glyphs[0].rectangle(0, -16384, 15360, 0, 1);
    font.advances = {15360, 20480};
    font.bounds[0] = {0, 15360, -16384, 0};
    w.defineFont(kBoxFont + 1, font);
}

// A Font subclass SymbolClass links to "Box".
std::vector<uint8_t> boxFontClass() {
    AbcAssembler a;
    a.method({.name = "BoxFont", .code = "getlocal0\npushscope\ngetlocal0\nconstructsuper 0\nreturnvoid"});
    a.method({.name = "cinit", .code = "returnvoid"});
    a.cls({.name = "BoxFont", .super = "flash.text::Font", .flags = 0, .iinit = "BoxFont", .cinit = "cinit"});
    a.method({.name = "init",
              .code = "getlocal0\npushscope\ngetlocal0\ngetlex flash.text::Font\nnewclass BoxFont\n"
                      "initproperty BoxFont\nreturnvoid"});
    a.script("init", {avm2test::classTrait("BoxFont", "BoxFont")});
    return a.bytes();
}

std::string set(const std::string& name, const std::string& push) {
    return "getlocal1\n" + push + "\nsetproperty " + name + "\n";
}
// A TextFormat of "Box" at 20 pixels, then `more` on it (code taking and leaving the format).
std::string boxFormat(const std::string& more = "") {
    return "findpropstrict flash.text::TextFormat\npushstring \"Box\"\npushbyte 20\n"
           "constructprop flash.text::TextFormat 2\n" +
           more;
}
// t (local 1): a 100 x 100 multiline field in Box at 20 pixels with embedded fonts, on the stage,
// given `setup` before its text.
std::string boxField(const std::string& text, const std::string& setup = "") {
    return "findpropstrict flash.text::TextField\nconstructprop flash.text::TextField 0\nsetlocal1\n" +
           set("embedFonts", "pushtrue") + set("multiline", "pushtrue") + set("width", "pushbyte 100") +
           set("height", "pushbyte 100") + set("defaultTextFormat", boxFormat()) + setup +
           set("text", "pushstring \"" + text + "\"") + "getlocal0\ngetlocal1\ncallpropvoid addChild 1\n";
}
std::string call(const std::string& method, const std::string& args, int count) {
    return "getlocal1\n" + args + "\ncallproperty " + method + " " + std::to_string(count) + "\n";
}
// The members of the TextLineMetrics of `line`, joined by spaces.
std::string lineMetrics(int line) {
    std::string code = call("getLineMetrics", "pushbyte " + std::to_string(line), 1) + "setlocal2\n";
    const char* names[] = {"x", "width", "height", "ascent", "descent", "leading"};
    for (size_t k = 0; k < std::size(names); ++k) {
        code += "getlocal2\ngetproperty " + std::string(names[k]) + "\n";
        if (k > 0)
            code += "add\n";
        if (k + 1 < std::size(names))
            code += "pushstring \" \"\nadd\n";
    }
    return code;
}

std::unique_ptr<Played> playBox(const std::string& ctor) {
    return play(movieWith({boxFontClass(), mainClass(ctor)}, 1, defineBox, {{kBoxFont, "BoxFont"}}));
}

// Each case lays out a field and traces its measures, joined by "|". "AAB\rB": line 0 is "AAB" and
// the paragraph's end (x 2..42 past the 2-pixel gutter, y 2..22), line 1 is "B" (y 22..42).
TEST(As3TextMeasures, FromTheEmbeddedFontsMetrics) {
    struct Case {
        const char* name;
        std::string text, setup;
        std::vector<std::string> values;
        std::string expected;
    } cases[] = {
        {"character boxes",
         "AAB\rB",
         "",
         {call("getCharBoundaries", "pushbyte 0", 1), call("getCharBoundaries", "pushbyte 2", 1),
          call("getCharBoundaries", "pushbyte 4", 1), call("getCharBoundaries", "pushbyte 5", 1)},
         "(x=2, y=2, w=10, h=20)|(x=22, y=2, w=20, h=20)|(x=2, y=22, w=20, h=20)|null"},
        {"line metrics and the text's size",
         "AAB\rB",
         "",
         {lineMetrics(0), lineMetrics(1), "getlocal1\ngetproperty textWidth",
          "getlocal1\ngetproperty textHeight", "getlocal1\ngetproperty numLines"},
         "2 40 20 16 4 0|2 20 20 16 4 0|40|40|2"},
        {"lines' characters",
         "AAB\rB",
         "",
         {call("getLineOffset", "pushbyte 1", 1), call("getLineLength", "pushbyte 0", 1),
          call("getLineText", "pushbyte 1", 1), call("getLineIndexOfChar", "pushbyte 3", 1),
          call("getLineIndexOfChar", "pushbyte 4", 1)},
         "4|4|B|0|1"},
        {"points",
         "AAB\rB",
         "",
         {call("getCharIndexAtPoint", "pushbyte 25\npushbyte 10", 2),
          call("getCharIndexAtPoint", "pushbyte 5\npushbyte 30", 2),
          call("getCharIndexAtPoint", "pushbyte 60\npushbyte 10", 2),
          call("getLineIndexAtPoint", "pushbyte 5\npushbyte 30", 2),
          call("getLineIndexAtPoint", "pushbyte 5\npushbyte 45", 2)},
         "2|4|-1|1|-1"},
        {"paragraphs",
         "AB\rBA\rA",
         "",
         {call("getFirstCharInParagraph", "pushbyte 4", 1), call("getParagraphLength", "pushbyte 1", 1),
          call("getParagraphLength", "pushbyte 6", 1), call("getFirstCharInParagraph", "pushbyte 9", 1)},
         "3|3|1|-1"},
        {"kerning closes AB by a pixel",
         "AB",
         set("defaultTextFormat", boxFormat("dup\npushtrue\nsetproperty kerning\n")),
         {"getlocal1\ngetproperty textWidth", call("getCharBoundaries", "pushbyte 1", 1)},
         "29|(x=11, y=2, w=20, h=20)"},
        {"leading adds to the line's height",
         "A\rA",
         set("defaultTextFormat", boxFormat("dup\npushbyte 5\nsetproperty leading\n")),
         {lineMetrics(0), call("getCharBoundaries", "pushbyte 2", 1)},
         "2 10 25 16 4 5|(x=2, y=27, w=10, h=20)"},
        {"the bold face",
         "AB",
         set("defaultTextFormat", boxFormat("dup\npushtrue\nsetproperty bold\n")),
         {"getlocal1\ngetproperty textWidth"},
         "35"},
        {"right aligned",
         "AB",
         set("defaultTextFormat", boxFormat("dup\npushstring \"right\"\nsetproperty align\n")),
         {lineMetrics(0)},
         "68 30 20 16 4 0"},
        // 30 x 30: a text area of 26 x 26, one line of 20 in view.
        {"scrolling down and across",
         "AAB\rA\rA",
         set("width", "pushbyte 30") + set("height", "pushbyte 30"),
         {"getlocal1\ngetproperty maxScrollV", "getlocal1\ngetproperty bottomScrollV",
          "getlocal1\ngetproperty maxScrollH",
          set("scrollH", "pushbyte 5") + set("scrollV", "pushbyte 2") +
              call("getCharBoundaries", "pushbyte 4", 1),
          "getlocal1\ngetproperty scrollH"},
         "3|1|14|(x=-3, y=2, w=10, h=20)|5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string traces;
        for (const std::string& v : c.values)
            traces += traced(v);
        auto p = playBox(boxField(c.text, c.setup) + traces);
        ASSERT_TRUE(p->session);
        EXPECT_EQ(p->joined(), c.expected);
    }
}

int redIn(const QImage& image, QRect box, int* outside) {
    int in = 0;
    *outside = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60)
                ++(box.contains(x, y) ? in : *outside);
        }
    return in;
}

// "AB" in red Box at (10, 10): its blocks fill x 12..42, y 12..28 whole, and nothing else is red. The
// same text in a font the movie does not embed shows nothing with embedFonts.
TEST(As3TextMeasures, EmbeddedGlyphsDrawAndOthersDoNot) {
    const std::string red =
        set("textColor", "pushint 16711680") + set("x", "pushbyte 10") + set("y", "pushbyte 10");
    {
        auto p = playBox(boxField("AB", red));
        ASSERT_TRUE(p->session);
        int outside = 0;
        EXPECT_EQ(redIn(frameOf(*p->session), QRect(12, 12, 30, 16), &outside), 30 * 16);
        EXPECT_EQ(outside, 0);
    }
    {
        auto p =
            playBox(boxField("AB", red + set("defaultTextFormat",
                                             "findpropstrict flash.text::TextFormat\npushstring \"_sans\"\n"
                                             "pushbyte 20\nconstructprop flash.text::TextFormat 2")));
        ASSERT_TRUE(p->session);
        int outside = 0;
        EXPECT_EQ(redIn(frameOf(*p->session), QRect(0, 0, 100, 100), &outside), 0);
    }
}

TEST(As3TextMeasures, FontListsAndDescribesTheEmbeddedFont) {
    const std::string first = "getlex flash.text::Font\ncallproperty enumerateFonts 0\ngetproperty 0\n";
    const std::string made = "findpropstrict BoxFont\nconstructprop BoxFont 0\n";
    auto p = playBox(
        traced(first + "getproperty fontName") + traced(first + "getproperty fontStyle") +
        traced(first + "getproperty fontType") +
        traced(first + "pushstring \"BABA\"\ncallproperty hasGlyphs 1") +
        traced(first + "pushstring \"AC\"\ncallproperty hasGlyphs 1") +
        traced(made + "getproperty fontName") +
        "getlex flash.text::Font\ngetlex BoxFont\ncallpropvoid registerFont 1\n" +
        traced(
            "getlex flash.text::Font\ncallproperty enumerateFonts 0\ngetproperty 1\ngetproperty fontStyle") +
        traced("getlex flash.text::Font\ncallproperty enumerateFonts 0\ngetproperty length") +
        traced("getlex flash.text::Font\ncallproperty enumerateFonts 0\ngetproperty 0\n"
               "getlex BoxFont\nistypelate"));
    ASSERT_TRUE(p->session);
    EXPECT_EQ(p->joined(), "Box|regular|embedded|true|false|Box|bold|2|true");
}

} // namespace

namespace {

int matching(const QImage& image, QRect box, bool (*match)(QRgb), int* outside) {
    int in = 0;
    *outside = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (match(image.pixel(x, y)))
                ++(box.contains(x, y) ? in : *outside);
    return in;
}

// <img> in a Box field at (10, 10): a 20 x 10 picture with no space around it stands on the baseline
// (16 pixels down the line), at x 12..32 and y 18..28, whether it is the symbol linked to the class
// "Blue" or the file pic.png beside the movie (sized by the symbol or the file where the tag gives
// no size).
TEST(As3TextMeasures, ImagesShowALinkedSymbolOrALocalFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage pic(20, 10, QImage::Format_ARGB32);
    pic.fill(QColor(0, 255, 0));
    ASSERT_TRUE(pic.save(dir.filePath("pic.png")));
    auto content = [](swf::MovieWriter& w) {
        defineBox(w);
        swf::ShapeBuilder blue;
        blue.rectangle(0, 0, 400, 200, blue.addFill(swf::solid({0, 0, 255})));
        w.defineShape(7, blue);
    };
    struct Case {
        const char* name;
        std::string img;
        bool (*match)(QRgb);
    } cases[] = {
        {"a symbol by its class, its own size", "<img src='Blue' hspace='0' vspace='0'>",
         [](QRgb p) { return qBlue(p) > 200 && qRed(p) < 60 && qGreen(p) < 60; }},
        {"a symbol, the size the tag gives", "<img src='Blue' width='20' height='10' hspace='0' vspace='0'>",
         [](QRgb p) { return qBlue(p) > 200 && qRed(p) < 60 && qGreen(p) < 60; }},
        {"a file beside the movie", "<img src='pic.png' hspace='0' vspace='0'>",
         [](QRgb p) { return qGreen(p) > 200 && qRed(p) < 60 && qBlue(p) < 60; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.filePath("movie.swf").toStdString();
        writeFile(path, movieWith({boxFontClass(),
                                   mainClass(boxField("", set("x", "pushbyte 10") + set("y", "pushbyte 10")) +
                                             set("htmlText", "pushstring \"" + c.img + "\""))},
                                  1, content, {{kBoxFont, "BoxFont"}, {7, "Blue"}}));
        auto p = play({}, path);
        ASSERT_TRUE(p->session);
        int outside = 0;
        EXPECT_EQ(matching(frameOf(*p->session), QRect(12, 18, 20, 10), c.match, &outside), 200);
        EXPECT_EQ(outside, 0);
    }
}

// A Box field of five lines, 30 pixels high (one line in view), scrolled to line 2 by its script: the
// wheel scrolls it three lines a step, held within its text; each scroll is heard as Event.SCROLL.
TEST(As3TextMeasures, WheelAndScriptsScrollTheField) {
    const std::string ctor = boxField("A\rA\rA\rA\rA", set("height", "pushbyte 30")) +
                             "getlocal1\npushstring \"scroll\"\ngetlocal0\ngetproperty "
                             "onScroll\ncallpropvoid addEventListener 2\n" +
                             set("scrollV", "pushbyte 2");
    auto p = play(movieWith(
        {boxFontClass(),
         mainClass(ctor, {{.name = "Main.onScroll",
                           .params = {"*"},
                           .code = traced("getlocal1\ngetproperty type\npushstring \" \"\nadd\n"
                                          "getlocal1\ngetproperty target\ngetproperty scrollV\nadd") +
                                   "returnvoid"}})},
        1, defineBox, {{kBoxFont, "BoxFont"}}));
    ASSERT_TRUE(p->session);
    EXPECT_EQ(p->joined(), "scroll 2");
    MovieSession& s = *p->session;
    struct Step {
        const char* what;
        std::function<void()> act;
        std::string heard;
    } steps[] = {
        {"a step down, held at the last", [&] { s.mouseWheel(-3, 20, 10, 100, 100); }, "scroll 5"},
        {"beyond it, nothing", [&] { s.mouseWheel(-3, 20, 10, 100, 100); }, ""},
        {"up past the first", [&] { s.mouseWheel(30, 20, 10, 100, 100); }, "scroll 1"},
        {"off the field", [&] { s.mouseWheel(-3, 20, 60, 100, 100); }, ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        p->lines.clear();
        step.act();
        EXPECT_EQ(p->joined(), step.heard);
    }
}

} // namespace
