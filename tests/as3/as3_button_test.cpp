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

namespace {

using namespace spoolmar;
using namespace spoolmar::as3test;
using avm2test::slot;

// A DefineButton2 placed as "btn": red up, green over and down, its hit area 20..60.
void placeTimelineButton(swf::MovieWriter& m) {
    swf::ShapeBuilder red, green, hit;
    red.rectangle(400, 400, 1200, 1200, red.addFill(swf::solid({255, 0, 0})));
    green.rectangle(400, 400, 1200, 1200, green.addFill(swf::solid({0, 255, 0})));
    hit.rectangle(400, 400, 1200, 1200, hit.addFill(swf::solid({0, 0, 0})));
    m.defineShape(1, red).defineShape(2, green).defineShape(3, hit);
    auto record = [](uint8_t states, uint16_t character) {
        ButtonRecord r;
        r.states = states;
        r.characterId = character;
        r.depth = character;
        return r;
    };
    m.defineButton(4, {record(kButtonUp, 1), record(kButtonOver | kButtonDown, 2), record(kButtonHitTest, 3)},
                   {});
    m.place({.depth = 1, .character = uint16_t(4), .name = std::string("btn")});
}

// The first frame's script gives the timeline button a state object (a 40 x 40 square of `rgb` over
// its own 20..60) and traces whether the state reads back as it.
TEST(As3Button, TimelineButtonShowsTheStateAScriptSet) {
    const QColor red(255, 0, 0), green(0, 255, 0), blue(0, 0, 255), yellow(255, 255, 0);
    struct Case {
        const char* state;
        int rgb;
        QColor up, over, down;
    } cases[] = {
        {"upState", 0x0000ff, blue, green, green},
        {"overState", 0xffff00, red, yellow, green},
        {"downState", 0x0000ff, red, green, blue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        const std::string setup = square("shown", c.rgb) +
                                  "getlocal0\ngetproperty shown\npushbyte 20\nsetproperty x\n"
                                  "getlocal0\ngetproperty shown\npushbyte 20\nsetproperty y\n"
                                  "getlocal0\ngetproperty shown\npushbyte 40\nsetproperty width\n"
                                  "getlocal0\ngetproperty shown\npushbyte 40\nsetproperty height\n"
                                  "getlocal0\ngetproperty btn\ngetlocal0\ngetproperty shown\nsetproperty " +
                                  c.state + "\n" +
                                  traced("getlocal0\ngetproperty btn\ngetproperty " + std::string(c.state) +
                                         "\ngetlocal0\ngetproperty shown\nstrictequals");
        auto block =
            mainClass("getlocal0\npushbyte 0\ngetlocal0\ngetproperty frame0\ncallpropvoid addFrameScript 2",
                      {{.name = "Main.frame0", .code = setup + "returnvoid"}}, {slot("btn"), slot("shown")});
        auto p = play(movieWith({block}, 1, placeTimelineButton));
        ASSERT_TRUE(p->session);
        MovieSession& s = *p->session;
        EXPECT_EQ(joined(p->lines), "true");
        EXPECT_EQ(pixel(s, 40, 40), c.up);
        s.mouseMove(40, 40, 100, 100);
        EXPECT_EQ(pixel(s, 40, 40), c.over);
        s.mouseButton(true, 40, 40, 100, 100);
        EXPECT_EQ(pixel(s, 40, 40), c.down);
        s.mouseButton(false, 40, 40, 100, 100);
        s.mouseMove(80, 80, 100, 100);
        EXPECT_EQ(pixel(s, 40, 40), c.up) << "back up";
        EXPECT_EQ(pixel(s, 65, 65), QColor(255, 255, 255));
    }
}

// A hitTestState set on a timeline button (a square over 0..20) takes the mouse instead of the
// button's own hit area (20..60): over there, the button shows its over state and hears the events.
TEST(As3Button, TimelineButtonHitStateTakesTheMouse) {
    const std::string setup =
        square("area", 0x000000) +
        "getlocal0\ngetproperty btn\ngetlocal0\ngetproperty area\nsetproperty hitTestState\n"
        "getlocal0\ngetproperty btn\npushstring \"mouseOver\"\ngetlocal0\n"
        "getproperty over\ncallpropvoid addEventListener 2\n";
    auto block = mainClass(
        "getlocal0\npushbyte 0\ngetlocal0\ngetproperty frame0\ncallpropvoid addFrameScript 2",
        {{.name = "Main.frame0", .code = setup + "returnvoid"},
         {.name = "Main.over", .params = {"*"}, .code = traced("pushstring \"over\"") + "returnvoid"}},
        {slot("btn"), slot("area")});
    auto p = play(movieWith({block}, 1, placeTimelineButton));
    ASSERT_TRUE(p->session);
    MovieSession& s = *p->session;
    const QColor red(255, 0, 0), green(0, 255, 0);
    s.mouseMove(40, 40, 100, 100); // its own hit area: nothing now
    EXPECT_EQ(pixel(s, 40, 40), red);
    EXPECT_EQ(joined(p->lines), "");
    s.mouseMove(10, 10, 100, 100);
    EXPECT_EQ(pixel(s, 40, 40), green);
    EXPECT_EQ(joined(p->lines), "over");
    s.mouseMove(80, 80, 100, 100);
    EXPECT_EQ(pixel(s, 40, 40), red);
}

} // namespace
