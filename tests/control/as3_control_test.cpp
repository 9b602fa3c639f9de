// An ActionScript 3 movie in the real control: the keys typed into it and Tab reach its listeners.
// Offscreen widgets, the movie's frame read back.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

#include <fstream>

#include "control/flash_control.h"
#include "tests/as3/as3_test_movie.h"

namespace {

using namespace spoolmar;
using namespace spoolmar::as3test;

// Frame 0 stops; a stage KEY_DOWN listener sends the main timeline to frame keyCode - 62 (from 1),
// and a FOCUS_IN one to frame 6 (from 1) when Tab gives the buttonMode sprite the focus.
TEST(As3Control, KeysAndTabReachTheMovie) {
    auto block = mainClass(R"(
        getlocal0
        callpropvoid stop 0
        getlocal0
        findpropstrict flash.display::Sprite
        constructprop flash.display::Sprite 0
        setproperty s
        getlocal0
        getproperty s
        pushtrue
        setproperty buttonMode
        getlocal0
        getlocal0
        getproperty s
        callpropvoid addChild 1
        getlocal0
        getproperty s
        pushstring "focusIn"
        getlocal0
        getproperty onFocus
        callpropvoid addEventListener 2
        getlocal0
        getproperty stage
        pushstring "keyDown"
        getlocal0
        getproperty onKey
        callpropvoid addEventListener 2)",
                           {{.name = "Main.onKey", .params = {"*"}, .code = R"(
        getlocal1
        getproperty keyCode
        pushbyte 9
        ifeq tab
        getlocal0
        getlocal1
        getproperty keyCode
        pushbyte 62
        subtract
        callpropvoid gotoAndStop 1
    tab:
        returnvoid)"},
                            {.name = "Main.onFocus", .params = {"*"}, .code = R"(
        getlocal0
        pushbyte 6
        callpropvoid gotoAndStop 1
        returnvoid)"}},
                           {avm2test::slot("s")});
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("keys.swf").toStdString();
    const swf::Bytes bytes = movieWith({block}, 8);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

    FlashControl control;
    control.resize(100, 100);
    control.setSynchronousLoadWait(10000);
    control.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&control));
    control.setMovie(path);
    EXPECT_EQ(control.frameNum(), 0);
    QTest::keyClick(&control, Qt::Key_C); // 67: frame 5 from 1
    EXPECT_EQ(control.frameNum(), 4);
    QTest::keyClick(&control, Qt::Key_Tab);
    EXPECT_EQ(control.frameNum(), 5);
}

} // namespace
