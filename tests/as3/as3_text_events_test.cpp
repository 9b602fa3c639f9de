// Around ActionScript 3 text fields: the keyboard (Tab into input fields with FOCUS_IN and
// FOCUS_OUT, TEXT_INPUT before typing changes a field and may keep the keys out, CHANGE after), an
// "event:" link heard as TextEvent.LINK, the I-beam over fields that take text, and StyleSheet
// styling a field's HTML. Through the session, and the real control offscreen.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

#include "control/flash_control.h"
#include "tests/as3/as3_control_play.h"
#include "tests/as3/as3_test_movie.h"

namespace {

using namespace spoolmar;
using namespace spoolmar::as3test;

// A field named `name` at (x, y), 80 x 30, into local `local`, given `setup` (code on local `local`
// as "F"), added to Main.
std::string field(int local, const std::string& name, int x, int y, const std::string& setup = "") {
    const std::string l = "getlocal " + std::to_string(local) + "\n";
    std::string code =
        "findpropstrict flash.text::TextField\nconstructprop flash.text::TextField 0\nsetlocal " +
        std::to_string(local) + "\n";
    auto set = [&](const std::string& prop, const std::string& push) {
        code += l + push + "\nsetproperty " + prop + "\n";
    };
    set("name", "pushstring \"" + name + "\"");
    set("x", "pushbyte " + std::to_string(x));
    set("y", "pushbyte " + std::to_string(y));
    set("width", "pushbyte 80");
    set("height", "pushbyte 30");
    std::string s = setup;
    for (size_t at; (at = s.find("F\n")) != std::string::npos;)
        s.replace(at, 2, l);
    return code + s + "getlocal0\n" + l + "callpropvoid addChild 1\n";
}
std::string input() {
    return "F\npushstring \"input\"\nsetproperty type\n";
}
std::string listen(const std::string& type, const std::string& method) {
    return "F\npushstring \"" + type + "\"\ngetlocal0\ngetproperty " + method +
           "\ncallpropvoid addEventListener 2\n";
}

// trace(type + " " + target.name + " " + <what>), <what> code on the event in local 1.
avm2test::MethodDef logger(const std::string& name, const std::string& what, const std::string& after = "") {
    return {.name = "Main." + name,
            .params = {"*"},
            .code =
                traced("getlocal1\ngetproperty type\npushstring \" \"\nadd\ngetlocal1\ngetproperty target\n"
                       "getproperty name\nadd\npushstring \" \"\nadd\n" +
                       what + "\nadd") +
                after + "returnvoid"};
}
// TEXT_INPUT: keeps "x" out.
avm2test::MethodDef inputLogger() {
    return logger("onInput", "getlocal1\ngetproperty text",
                  "getlocal1\ngetproperty text\npushstring \"x\"\nifne keep\ngetlocal1\n"
                  "callpropvoid preventDefault 0\nkeep:\n");
}

TEST(As3TextEvents, TabTypingAndLinks) {
    // Input fields f (10, 10) and g (10, 50), and a dynamic field between them Tab passes over.
    std::string both;
    for (const auto& [local, name, y] : {std::tuple{1, "f", 10}, {2, "g", 50}})
        both += field(local, name, 10, y,
                      input() + listen("focusIn", "onFocus") + listen("focusOut", "onFocus") +
                          listen("textInput", "onInput") + listen("change", "onChange"));
    both += field(3, "d", 10, 40);
    auto p = play(movieWith(
        {mainClass(both, {logger("onFocus", "pushstring \"\""), inputLogger(),
                          logger("onChange", "getlocal1\ngetproperty target\ngetproperty text")})}));
    ASSERT_TRUE(p->session);
    MovieSession& s = *p->session;
    struct Step {
        const char* what;
        std::function<void()> act;
        std::string heard;
    } steps[] = {
        {"Tab into f", [&] { s.tabFocus(false); }, "focusIn f "},
        {"typing", [&] { s.typeText(U"a"); }, "textInput f a|change f a"},
        {"kept out", [&] { s.typeText(U"x"); }, "textInput f x"},
        {"Tab on to g", [&] { s.tabFocus(false); }, "focusOut f |focusIn g "},
        {"g takes it", [&] { s.typeText(U"b"); }, "textInput g b|change g b"},
        {"Tab round to f", [&] { s.tabFocus(false); }, "focusOut g |focusIn f "},
        {"its text selected, typing replaces it", [&] { s.typeText(U"z"); }, "textInput f z|change f z"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        p->lines.clear();
        step.act();
        EXPECT_EQ(p->joined(), step.heard);
    }

    // A press on an "event:" link, then on a link to a page (x 42 on), which the player refuses.
    auto l = play(movieWith({mainClass(
        field(1, "h", 0, 0,
              "F\npushstring \"<a href='event:hello'>MMMM</a><a href='http://example.com/'>MMMM</a>\"\n"
              "setproperty htmlText\n" +
                  listen("link", "onLink")),
        {logger("onLink", "getlocal1\ngetproperty text")})}));
    ASSERT_TRUE(l->session);
    l->session->mouseButton(true, 8, 8, 100, 100);
    l->session->mouseButton(false, 8, 8, 100, 100);
    EXPECT_EQ(l->joined(), "link h hello");
    l->lines.clear();
    l->session->mouseButton(true, 66, 8, 100, 100);
    l->session->mouseButton(false, 66, 8, 100, 100);
    EXPECT_EQ(
        l->joined(),
        "The movie followed a link (\"http://example.com/\"); this player opens nothing outside the movie");
}

// What is typed takes the field's defaultTextFormat; the text before it keeps its own.
TEST(As3TextEvents, TypingKeepsTheFormatsAround) {
    auto at = [](int i) {
        return "getlocal1\ngetproperty target\npushbyte " + std::to_string(i) +
               "\ncallproperty getTextFormat 1\ngetproperty bold\n";
    };
    auto p = play(movieWith({mainClass(
        field(1, "f", 10, 10,
              input() + "F\npushstring \"<b>ab</b>\"\nsetproperty htmlText\n" + listen("change", "onChange")),
        {{.name = "Main.onChange",
          .params = {"*"},
          .code =
              traced("getlocal1\ngetproperty target\ngetproperty text\n" + at(0) + "add\n" + at(2) + "add") +
              "returnvoid"}})}));
    ASSERT_TRUE(p->session);
    p->session->mouseButton(true, 85, 20, 100, 100); // the caret after the text
    p->session->mouseButton(false, 85, 20, 100, 100);
    p->session->typeText(U"c");
    EXPECT_EQ(p->joined(), "abctruefalse");
}

// A sheet's styles as scripts read them back, and a style colouring a span of a field's HTML.
TEST(As3TextEvents, StyleSheetStylesTheHtml) {
    const std::string sheet =
        "findpropstrict flash.text::StyleSheet\nconstructprop flash.text::StyleSheet 0\n"
        "setlocal2\ngetlocal2\npushstring \".r { color: #FF0000; font-size: 30px }\"\n"
        "callpropvoid parseCSS 1\n";
    const std::string style = "getlocal2\npushstring \".R\"\ncallproperty getStyle 1\n";
    const std::string reads =
        traced(style + "getproperty color") + traced(style + "getproperty fontSize") +
        traced("getlocal2\ngetproperty styleNames") +
        traced("getlocal2\n" + style + "callproperty transform 1\ngetproperty color") +
        "getlocal2\npushstring \"P\"\npushstring \"color\"\npushstring \"#00FF00\"\nnewobject 1\n"
        "callpropvoid setStyle 2\n" +
        traced("getlocal2\ngetproperty styleNames") +
        traced("getlocal2\npushstring \"p\"\ncallproperty getStyle 1\n"
               "getproperty color");
    const std::string styled = field(1, "f", 10, 10,
                                     "F\ngetlocal2\nsetproperty styleSheet\nF\n"
                                     "pushstring \"<span class='r'>MM</span>\"\nsetproperty htmlText\n" +
                                         input());
    auto p = play(movieWith({mainClass(sheet + reads + styled + traced("getlocal1\ngetproperty text"))}));
    ASSERT_TRUE(p->session);
    EXPECT_EQ(p->joined(), "#FF0000|30px|.r|16711680|.r,p|#00FF00|MM");
    QImage image = frameOf(*p->session);
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            red += qRed(image.pixel(x, y)) > 180 && qGreen(image.pixel(x, y)) < 90 &&
                   qBlue(image.pixel(x, y)) < 90;
    EXPECT_GT(red, 40) << "the span is red";
    // A field with a style sheet takes no typing.
    p->session->mouseButton(true, 20, 20, 100, 100);
    p->session->mouseButton(false, 20, 20, 100, 100);
    p->lines.clear();
    p->session->typeText(U"q");
    EXPECT_EQ(p->joined(), "");
}

// Through the control: Tab gives the input field the keyboard, a prevented TEXT_INPUT keeps its key
// out, and the pointer is an I-beam over the field only.
TEST(As3TextEvents, ControlTabsIntoTheFieldAndShowsTheIBeam) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("movie.swf").toStdString();
    writeFile(path, movieWith({mainClass(field(1, "f", 10, 10, input() + listen("textInput", "onInput")),
                                         {inputLogger()})}));
    FlashControl control;
    ASSERT_NO_FATAL_FAILURE(showMovieIn(control, path));
    ASSERT_TRUE(control.session());
    MovieSession& s = *control.session();
    EXPECT_FALSE(s.hasFocusedField());
    QTest::keyClick(&control, Qt::Key_Tab);
    EXPECT_TRUE(s.hasFocusedField());
    QTest::keyClicks(&control, "axb");
    QTest::keyClick(&control, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(s.selectedText(), U"ab");

    QTest::mouseMove(&control, QPoint(50, 25));
    EXPECT_EQ(control.cursor().shape(), Qt::IBeamCursor);
    QTest::mouseMove(&control, QPoint(50, 80));
    EXPECT_EQ(control.cursor().shape(), Qt::ArrowCursor);
}

} // namespace
