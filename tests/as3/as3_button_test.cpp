// SimpleButtons a script makes: new SimpleButton(up, over, down, hit) draws the state the pointer
// puts it in, takes clicks where its hit state covers, and a state set later is drawn as that state.
#include <gtest/gtest.h>

#include <string>

#include "tests/as3/as3_test_movie.h"

namespace {

using namespace spoolmar;
using namespace spoolmar::as3test;
using avm2test::slot;

// this.<name> = a new Shape with a 20 x 20 square of `rgb` at its 0, 0.
std::string square(const std::string& name, int rgb) {
    const std::string self = "getlocal0\ngetproperty " + name + "\n";
    return "getlocal0\nfindpropstrict flash.display::Shape\nconstructprop flash.display::Shape "
           "0\nsetproperty " +
           name + "\n" + self + "getproperty graphics\npushint " + std::to_string(rgb) +
           "\ncallpropvoid beginFill 1\n" + self +
           "getproperty graphics\npushbyte 0\npushbyte 0\npushbyte 20\npushbyte 20\ncallpropvoid drawRect "
           "4\n";
}

// A button at 40, 40 whose up state is red (also its hit state), over green, and down blue (set
// after it was made, the constructor given null): the square covers 40..60.
TEST(As3Button, ScriptMadeButtonIsDrawnAndClicked) {
    const std::string ctor =
        square("up", 0xff0000) + square("over", 0x00ff00) + square("down", 0x0000ff) +
        "getlocal0\nfindpropstrict flash.display::SimpleButton\ngetlocal0\ngetproperty up\ngetlocal0\n"
        "getproperty over\npushnull\ngetlocal0\ngetproperty up\n"
        "constructprop flash.display::SimpleButton 4\nsetproperty b\n"
        "getlocal0\ngetproperty b\ngetlocal0\ngetproperty down\nsetproperty downState\n"
        "getlocal0\ngetproperty b\npushbyte 40\nsetproperty x\n"
        "getlocal0\ngetproperty b\npushbyte 40\nsetproperty y\n"
        "getlocal0\ngetlocal0\ngetproperty b\ncallpropvoid addChild 1\n"
        "getlocal0\ngetproperty b\npushstring \"click\"\ngetlocal0\ngetproperty onClick\n"
        "callpropvoid addEventListener 2\n"
        // The states read back as the objects given.
        "findpropstrict trace\ngetlocal0\ngetproperty b\ngetproperty hitTestState\ngetlocal0\ngetproperty "
        "up\n"
        "strictequals\ncallpropvoid trace 1\n";
    auto p = play(movieWith({mainClass(ctor,
                                       {{.name = "Main.onClick",
                                         .params = {"*"},
                                         .code = "findpropstrict trace\ngetlocal1\ngetproperty target\n"
                                                 "callpropvoid trace 1\nreturnvoid"}},
                                       {slot("up"), slot("over"), slot("down"), slot("b")})}));
    ASSERT_TRUE(p->session);
    MovieSession& s = *p->session;
    EXPECT_EQ(joined(p->lines), "true");
    p->lines.clear();
    const QColor red(255, 0, 0), green(0, 255, 0), blue(0, 0, 255), white(255, 255, 255);
    EXPECT_EQ(pixel(s, 50, 50), red);
    EXPECT_EQ(pixel(s, 61, 50), white);
    s.mouseMove(70, 70, 100, 100); // outside: no change
    EXPECT_EQ(pixel(s, 50, 50), red);
    EXPECT_EQ(s.pointerAt(70, 70, 100, 100), MovieSession::Pointer::Arrow);
    s.mouseMove(50, 50, 100, 100);
    EXPECT_EQ(pixel(s, 50, 50), green);
    EXPECT_EQ(s.pointerAt(50, 50, 100, 100), MovieSession::Pointer::Hand);
    s.mouseButton(true, 50, 50, 100, 100);
    EXPECT_EQ(pixel(s, 50, 50), blue);
    s.mouseButton(false, 50, 50, 100, 100);
    EXPECT_EQ(pixel(s, 50, 50), green);
    s.mouseButton(true, 70, 70, 100, 100);
    s.mouseButton(false, 70, 70, 100, 100);
    EXPECT_EQ(pixel(s, 50, 50), red);
    EXPECT_EQ(joined(p->lines), "[object SimpleButton]");
}

} // namespace
