// flash.text through the session: a TextField a script makes, its properties read back, and what it
// draws; a field the timeline placed given its TextField object.
#include <gtest/gtest.h>

#include "tests/as3/as3_test_movie.h"

namespace {

using namespace spoolmar;
using namespace spoolmar::as3test;

// t = new TextField() in local 1, then `code`.
std::string withField(const std::string& code) {
    return "findpropstrict flash.text::TextField\nconstructprop flash.text::TextField 0\nsetlocal1\n" + code;
}
std::string set(const std::string& name, const std::string& push) {
    return "getlocal1\n" + push + "\nsetproperty " + name + "\n";
}
std::string format(const std::string& args, int count) {
    return "findpropstrict flash.text::TextFormat\n" + args + "\nconstructprop flash.text::TextFormat " +
           std::to_string(count) + "\n";
}

// Each case sets up field t and traces one expression of it.
TEST(As3Text, PropertiesReadBack) {
    struct Case {
        const char* name;
        std::string setup, value, expected;
    } cases[] = {
        {"text and length", set("text", "pushstring \"abc\""),
         "getlocal1\ngetproperty text\npushstring \" \"\nadd\ngetlocal1\ngetproperty length\nadd", "abc 3"},
        {"htmlText's bold run", set("htmlText", "pushstring \"<b>a</b>b\""),
         "getlocal1\ngetproperty text\ngetlocal1\npushbyte 0\npushbyte 1\ncallproperty getTextFormat 2\n"
         "getproperty bold\nadd\ngetlocal1\npushbyte 1\npushbyte 2\ncallproperty getTextFormat 2\n"
         "getproperty bold\nadd",
         "abtruefalse"},
        {"appendText keeps the formats",
         set("htmlText", "pushstring \"<b>a</b>b\"") +
             "getlocal1\npushstring \"c\"\ncallpropvoid appendText 1\n",
         "getlocal1\ngetproperty text\ngetlocal1\npushbyte 0\npushbyte 1\ncallproperty getTextFormat 2\n"
         "getproperty bold\nadd",
         "abctrue"},
        {"defaultTextFormat colours new text",
         set("defaultTextFormat", format("pushnull\npushnull\npushint 255", 3)) +
             set("text", "pushstring \"x\""),
         "getlocal1\ncallproperty getTextFormat 0\ngetproperty color", "255"},
        {"setTextFormat over a range",
         set("text", "pushstring \"abcd\"") + "getlocal1\n" + format("pushnull\npushbyte 30", 2) +
             "pushbyte 1\npushbyte 3\ncallpropvoid setTextFormat 3\n",
         "getlocal1\npushbyte 1\npushbyte 3\ncallproperty getTextFormat 2\ngetproperty size\n"
         "pushstring \" \"\nadd\ngetlocal1\ncallproperty getTextFormat 0\ngetproperty size\nadd",
         "30 null"},
        {"textColor", set("text", "pushstring \"a\"") + set("textColor", "pushint 65280"),
         "getlocal1\ngetproperty textColor", "65280"},
        {"a new field's defaults", "",
         "getlocal1\ngetproperty width\npushstring \" \"\nadd\ngetlocal1\ngetproperty type\nadd\n"
         "getlocal1\ngetproperty selectable\nadd\ngetlocal1\ngetproperty autoSize\nadd",
         "100 dynamictruenone"},
        {"newlines give lines", set("multiline", "pushtrue") + set("text", "pushstring \"one\rtwo\rthree\""),
         "getlocal1\ngetproperty numLines\ngetlocal1\npushbyte 1\ncallproperty getLineText 1\nadd", "3two\r"},
        {"autoSize fits the width to the text",
         set("text", "pushstring \"wide enough text\"") + set("autoSize", "pushstring \"left\""),
         "getlocal1\ngetproperty width\nconvert_i\ngetlocal1\ngetproperty textWidth\npushbyte 4\nadd\n"
         "convert_i\nsubtract\npushbyte 2\nlessthan",
         "true"},
        {"scrolling a short field",
         set("height", "pushbyte 20") + set("multiline", "pushtrue") +
             set("text", "pushstring \"1\r2\r3\r4\r5\"") + set("scrollV", "pushbyte 3"),
         "getlocal1\ngetproperty scrollV\npushstring \" \"\nadd\ngetlocal1\ngetproperty maxScrollV\nadd",
         "3 5"},
        {"input rules",
         set("type", "pushstring \"input\"") + set("maxChars", "pushbyte 4") +
             set("restrict", "pushstring \"a-z\"") + set("displayAsPassword", "pushtrue"),
         "getlocal1\ngetproperty type\ngetlocal1\ngetproperty maxChars\nadd\ngetlocal1\n"
         "getproperty restrict\nadd\ngetlocal1\ngetproperty displayAsPassword\nadd",
         "input4a-ztrue"},
        {"anti-aliasing as set, thickness held to 200", "",
         "getlocal1\ngetproperty antiAliasType\ngetlocal1\ngetproperty gridFitType\nadd\n" +
             set("antiAliasType", "pushstring \"advanced\"") + set("gridFitType", "pushstring \"subpixel\"") +
             set("thickness", "pushint 500") +
             "getlocal1\ngetproperty antiAliasType\nadd\ngetlocal1\ngetproperty gridFitType\nadd\n"
             "getlocal1\ngetproperty thickness\nadd",
         "normalpixeladvancedsubpixel200"},
        {"a TextFormat's properties", "",
         format("pushstring \"_sans\"\npushbyte 14\npushint 16\npushtrue", 4) +
             "dup\npushstring \"center\"\nsetproperty align\ndup\ngetproperty font\nswap\ndup\n"
             "getproperty size\nswap\ndup\ngetproperty color\nswap\ndup\ngetproperty bold\nswap\ndup\n"
             "getproperty align\nswap\ngetproperty italic\nadd\nadd\nadd\nadd\nadd",
         "_sans1416truecenternull"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = play(movieWith({mainClass(withField(c.setup + traced(c.value)))}));
        ASSERT_TRUE(p->session);
        EXPECT_EQ(p->joined(), c.expected);
    }
}

bool isRed(QRgb p) {
    return qRed(p) > 180 && qGreen(p) < 90 && qBlue(p) < 90;
}
bool isBlue(QRgb p) {
    return qBlue(p) > 180 && qGreen(p) < 90 && qRed(p) < 90;
}
// The pixels `match` takes, inside a box of the image and outside it.
std::pair<int, int> counted(const QImage& image, QRect box, bool (*match)(QRgb)) {
    int in = 0, out = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (match(image.pixel(x, y)))
                ++(box.contains(x, y) ? in : out);
    return {in, out};
}

// A field at (10, 10), 80 x 30 on a green background: its text is red, from its TextFormat, and
// only inside its box; the gutters show the background.
TEST(As3Text, FieldDrawsItsTextInItsFormatsColour) {
    auto p = play(movieWith({mainClass(
        withField(set("x", "pushbyte 10") + set("y", "pushbyte 10") + set("width", "pushbyte 80") +
                  set("height", "pushbyte 30") + set("background", "pushtrue") +
                  set("backgroundColor", "pushint 65280") +
                  set("defaultTextFormat", format("pushstring \"_sans\"\npushbyte 20\npushint 16711680", 3)) +
                  set("text", "pushstring \"MMM\"") + "getlocal0\ngetlocal1\ncallpropvoid addChild 1\n"))}));
    ASSERT_TRUE(p->session);
    EXPECT_EQ(p->joined(), "");
    QImage image = frameOf(*p->session);
    EXPECT_EQ(image.pixelColor(11, 11), QColor(0, 255, 0));
    EXPECT_EQ(image.pixelColor(88, 38), QColor(0, 255, 0));
    EXPECT_EQ(image.pixelColor(5, 5), QColor(255, 255, 255));
    EXPECT_EQ(image.pixelColor(95, 45), QColor(255, 255, 255));
    auto [in, out] = counted(image, QRect(12, 12, 76, 26), isRed);
    EXPECT_GT(in, 40) << "three 20-pixel Ms";
    EXPECT_EQ(out, 0);
}

// A DefineEditText the timeline placed as "label" fills Main's variable of that name with a TextField
// that reads the field's own text; colouring it through the object shows on the stage.
TEST(As3Text, PlacedEditTextIsATextField) {
    auto block = mainClass("getlocal0\npushstring \"enterFrame\"\ngetlocal0\ngetproperty onFrame\n"
                           "callpropvoid addEventListener 2",
                           {{.name = "Main.onFrame",
                             .params = {"*"},
                             .code = traced("getlocal0\ngetproperty label\ngetproperty text") +
                                     "getlocal0\ngetproperty label\npushint 255\nsetproperty textColor\n"
                                     "getlocal0\npushstring \"enterFrame\"\ngetlocal0\ngetproperty onFrame\n"
                                     "callpropvoid removeEventListener 2\nreturnvoid"}},
                           {avm2test::slot("label")});
    auto bytes = movieWith({block}, 1, [](swf::MovieWriter& m) {
        EditTextCharacter e;
        e.bounds = {0, 1600, 0, 600};
        e.hasText = true;
        e.initialText = "WW";
        e.hasTextColor = true;
        e.textColor = {0, 0, 0, 255};
        e.fontHeight = 400;
        e.readOnly = true;
        m.defineEditText(1, e);
        Matrix at;
        at.tx = 200;
        at.ty = 1000;
        m.place({.depth = 1, .character = uint16_t(1), .matrix = at, .name = std::string("label")});
    });
    auto p = play(bytes);
    ASSERT_TRUE(p->session);
    EXPECT_EQ(counted(frameOf(*p->session), QRect(), isBlue).second, 0);
    p->session->advance(1);
    EXPECT_EQ(p->joined(), "WW");
    auto [in, out] = counted(frameOf(*p->session), QRect(10, 50, 80, 30), isBlue);
    EXPECT_GT(in, 20);
    EXPECT_EQ(out, 0);
}

} // namespace

namespace {

// Each case sets field t's text, then changes its selection or text and traces the result.
TEST(As3Text, SelectionAndReplacingText) {
    const std::string bold = "getlocal1\npushbyte %\ncallproperty getTextFormat 1\ngetproperty bold\n";
    auto boldAt = [&](int i) {
        std::string code = bold;
        code.replace(code.find('%'), 1, std::to_string(i));
        return code;
    };
    const std::string ends = "getlocal1\ngetproperty selectionBeginIndex\npushstring \" \"\nadd\ngetlocal1\n"
                             "getproperty selectionEndIndex\nadd\npushstring \" \"\nadd\ngetlocal1\n"
                             "getproperty caretIndex\nadd";
    struct Case {
        const char* name;
        std::string setup, value, expected;
    } cases[] = {
        {"a selection",
         set("text", "pushstring \"abcd\"") + "getlocal1\npushbyte 1\npushbyte 3\n"
                                              "callpropvoid setSelection 2\n",
         ends, "1 3 3"},
        {"held to the text, backwards",
         set("text", "pushstring \"abcd\"") +
             "getlocal1\npushbyte 9\npushbyte -2\ncallpropvoid setSelection 2\n",
         ends, "0 4 0"},
        {"replaceText keeps the formats around it",
         set("htmlText", "pushstring \"<b>abc</b>d\"") +
             "getlocal1\npushbyte 1\npushbyte 2\npushstring \"X\"\ncallpropvoid replaceText 3\n",
         "getlocal1\ngetproperty text\n" + boldAt(0) + "add\n" + boldAt(1) + "add\n" + boldAt(2) + "add\n" +
             boldAt(3) + "add",
         "aXcdtruefalsetruefalse"},
        {"replaceSelectedText puts the caret after it",
         set("text", "pushstring \"abcd\"") +
             "getlocal1\npushbyte 1\npushbyte 3\ncallpropvoid setSelection 2\n"
             "getlocal1\npushstring \"QR\"\ncallpropvoid replaceSelectedText 1\n",
         "getlocal1\ngetproperty text\npushstring \" \"\nadd\n" + ends + "\nadd", "aQRd 3 3 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = play(movieWith({mainClass(withField(c.setup + traced(c.value)))}));
        ASSERT_TRUE(p->session);
        EXPECT_EQ(p->joined(), c.expected);
    }
}

} // namespace
