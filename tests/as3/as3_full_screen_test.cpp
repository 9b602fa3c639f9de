// The player's window going full screen and leaving it, through the real control: the movie's stage
// hears FullScreenEvent.FULL_SCREEN each time, and once the user left full screen its displayState
// reads normal again, though the movie had asked for full screen.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "tests/as3/as3_control_play.h"
#include "tests/as3/as3_test_movie.h"

namespace {

using namespace spoolmar;
using namespace spoolmar::as3test;

// Main asks for full screen, and on each FULL_SCREEN fills the stage: green when full screen, blue
// when not and displayState is normal, red when not and displayState is anything else.
std::vector<uint8_t> fullScreenMain() {
    return mainClass(R"(
        getlocal0
        getproperty stage
        getlex flash.display::StageDisplayState
        getproperty FULL_SCREEN
        setproperty displayState
        getlocal0
        getproperty stage
        getlex flash.events::FullScreenEvent
        getproperty FULL_SCREEN
        getlocal0
        getproperty onFullScreen
        callpropvoid addEventListener 2)",
                     {{.name = "Main.onFullScreen", .params = {"*"}, .code = R"(
        getlocal0
        getproperty graphics
        callpropvoid clear 0
        getlocal0
        getproperty graphics
        getlocal1
        getproperty fullScreen
        iftrue full
        getlocal0
        getproperty stage
        getproperty displayState
        pushstring "normal"
        ifne other
        pushint 255
        jump fill
    other:
        pushint 16711680
        jump fill
    full:
        pushint 65280
    fill:
        callpropvoid beginFill 1
        getlocal0
        getproperty graphics
        pushbyte 0
        pushbyte 0
        pushbyte 100
        pushbyte 100
        callpropvoid drawRect 4
        returnvoid)"}});
}

TEST(As3FullScreen, LeavingFullScreenPutsTheStageBackToNormal) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.path().toStdString() + "/main.swf";
    writeFile(path, movieWith({fullScreenMain()}));
    FlashControl control;
    ASSERT_NO_FATAL_FAILURE(showMovieIn(control, path));
    ASSERT_TRUE(control.session());
    auto middle = [&] {
        QImage shot = control.grab().toImage();
        return shot.pixelColor(shot.width() / 2, shot.height() / 2);
    };
    EXPECT_EQ(middle(), QColor(255, 255, 255)) << "nothing heard yet";
    control.showFullScreen();
    QTest::qWait(50);
    EXPECT_EQ(middle(), QColor(0, 255, 0));
    control.showNormal();
    QTest::qWait(50);
    EXPECT_EQ(middle(), QColor(0, 0, 255));
}

} // namespace
