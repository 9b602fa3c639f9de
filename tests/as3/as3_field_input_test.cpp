// An ActionScript 3 input field through the real control, offscreen: a click gives it the keyboard,
// typed keys and Backspace change its text within its rules, and each change is heard as
// Event.CHANGE: its listener draws a bar 10 pixels a character along the stage's bottom. Mouse.hide
// and System.setClipboard reach the control's pointer and the system clipboard.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

#include "control/flash_control.h"
#include "tests/as3/as3_control_play.h"
#include "tests/as3/as3_test_movie.h"

namespace {

using namespace spoolmar;
using namespace spoolmar::as3test;

// The bar's length in characters: its blue pixels along row 95, by tens.
int bar(MovieSession& s) {
    QImage image = frameOf(s);
    int blue = 0;
    for (int x = 0; x < image.width(); ++x)
        blue += image.pixelColor(x, 95) == QColor(0, 0, 255);
    return blue / 10;
}
std::u32string allText(FlashControl& control) {
    QTest::keyClick(&control, Qt::Key_A, Qt::ControlModifier);
    return control.session()->selectedText();
}

// Plays `block` (written to a folder of its own) in a 100 x 100 control.
void playIn(FlashControl& control, QTemporaryDir& dir, const std::vector<uint8_t>& block) {
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("movie.swf").toStdString();
    const auto bytes = movieWith({block});
    writeFile(path, bytes);
    ASSERT_NO_FATAL_FAILURE(showMovieIn(control, path));
    ASSERT_TRUE(control.session());
}

TEST(As3FieldInput, TypingChangesTheFieldAndFiresChange) {
    // An input field at (10, 10), 80 x 30, taking at most 4 of a-z; its CHANGE listener traces its text.
    auto block = mainClass(R"(
        findpropstrict flash.text::TextField
        constructprop flash.text::TextField 0
        setlocal1
        getlocal1
        pushbyte 10
        setproperty x
        getlocal1
        pushbyte 10
        setproperty y
        getlocal1
        pushbyte 80
        setproperty width
        getlocal1
        pushbyte 30
        setproperty height
        getlocal1
        getlex flash.text::TextFieldType
        getproperty INPUT
        setproperty type
        getlocal1
        pushbyte 4
        setproperty maxChars
        getlocal1
        pushstring "a-z"
        setproperty restrict
        getlocal1
        getlex flash.events::Event
        getproperty CHANGE
        getlocal0
        getproperty onChange
        callpropvoid addEventListener 2
        getlocal0
        getlocal1
        callpropvoid addChild 1)",
                           {{.name = "Main.onChange", .params = {"*"}, .code = R"(
        getlocal0
        getproperty graphics
        callpropvoid clear 0
        getlocal0
        getproperty graphics
        pushint 255
        callpropvoid beginFill 1
        getlocal0
        getproperty graphics
        pushbyte 0
        pushbyte 90
        getlocal1
        getproperty target
        getproperty length
        pushbyte 10
        multiply
        pushbyte 10
        callpropvoid drawRect 4
        returnvoid)"}});
    QTemporaryDir dir;
    FlashControl control;
    playIn(control, dir, block);
    ASSERT_TRUE(control.session()->runsActionScript3());

    MovieSession& s = *control.session();
    QTest::keyClicks(&control, "x"); // no field has the keyboard yet
    EXPECT_FALSE(s.hasFocusedField());
    EXPECT_EQ(bar(s), 0);
    QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(50, 25));
    EXPECT_TRUE(s.hasFocusedField());
    QTest::keyClicks(&control, "hi");
    EXPECT_EQ(bar(s), 2);
    QTest::keyClicks(&control, "A7"); // restrict leaves both out
    QTest::keyClicks(&control, "there");
    EXPECT_EQ(bar(s), 4) << "maxChars holds it to 4";
    EXPECT_EQ(allText(control), U"hith");
    QTest::keyClick(&control, Qt::Key_End);
    QTest::keyClick(&control, Qt::Key_Backspace);
    EXPECT_EQ(bar(s), 3);
    EXPECT_EQ(allText(control), U"hit");
    // A click beside the field takes the keyboard away.
    QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(50, 80));
    EXPECT_FALSE(s.hasFocusedField());
}

// Mouse.hide hides the pointer over the control; System.setClipboard reaches the system clipboard
// once the control follows the movie's scripts (its next tick).
TEST(As3FieldInput, MouseHideAndSetClipboardReachTheControl) {
    QGuiApplication::clipboard()->setText("before");
    QTemporaryDir dir;
    FlashControl control;
    playIn(control, dir,
           mainClass("getlex flash.ui::Mouse\ncallpropvoid hide 0\ngetlex flash.system::System\n"
                     "pushstring \"from the movie\"\ncallpropvoid setClipboard 1"));
    EXPECT_TRUE(control.session()->pointerHidden());
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(), QString("from the movie"), 3000);
    QTRY_COMPARE_WITH_TIMEOUT(control.cursor().shape(), Qt::BlankCursor, 3000);
}

} // namespace
