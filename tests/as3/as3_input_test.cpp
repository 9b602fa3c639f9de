// ActionScript 3 movies and the user: rollOver/rollOut and mouseOver/mouseOut as the pointer moves
// (with mouseChildren), a timeline button's SimpleButton (its over state drawn, enabled, the hand
// cursor), keys to stage.focus and the stage through the session and spoolmar-render --key, the
// wheel and the double click.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/as3/as3_test_movie.h"

namespace {

using namespace spoolmar;
using namespace spoolmar::as3test;
using avm2test::slot;

// Traces "<type> <target's name>", and with `more` " <the event's property `more`>".
avm2test::MethodDef logMethod(const std::string& name = "Main.log", const std::string& more = {}) {
    return {.name = name,
            .params = {"*"},
            .code = R"(
    findpropstrict trace
    getlocal1
    getproperty type
    pushstring " "
    add
    getlocal1
    getproperty target
    getproperty name
    add
)" + (more.empty() ? "" : "pushstring \" \"\nadd\ngetlocal1\ngetproperty " + more + "\nadd\n") +
                    "callpropvoid trace 1\nreturnvoid"};
}

// A grey `newSprite`.
std::string sprite(const std::string& name, const std::string& parent, int x, int y, int w, int h) {
    return newSprite(name, parent, x, y, w, h, 8421504);
}

std::string listen(const std::string& obj, const std::string& type) {
    return "getlocal0\ngetproperty " + obj + "\npushstring \"" + type +
           "\"\ngetlocal0\ngetproperty log\ncallpropvoid addEventListener 2\n";
}

// outer covers 20..60 and holds inner at 30..40; outer listens for the four kinds.
TEST(As3Input, RollAndMouseOverFollowThePointer) {
    struct Case {
        const char* name;
        const char* extra; // code run after the sprites are made
        const char *onOuter, *ontoInner, *away;
    } cases[] = {
        {"children take the mouse", "", "rollOver outer|mouseOver outer", "mouseOut outer|mouseOver inner",
         "mouseOut inner|rollOut outer"},
        {"mouseChildren false", "getlocal0\ngetproperty outer\npushfalse\nsetproperty mouseChildren\n",
         "rollOver outer|mouseOver outer", "", "mouseOut outer|rollOut outer"},
        {"outer takes no mouse itself", "getlocal0\ngetproperty outer\npushfalse\nsetproperty mouseEnabled\n",
         "", "rollOver outer|mouseOver inner", "mouseOut inner|rollOut outer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string code = sprite("outer", "getlocal0\n", 20, 20, 40, 40) +
                           sprite("inner", "getlocal0\ngetproperty outer\n", 30, 30, 10, 10) + c.extra;
        for (const char* type : {"rollOver", "rollOut", "mouseOver", "mouseOut"})
            code += listen("outer", type);
        auto p = play(movieWith({mainClass(code, {logMethod()}, {slot("outer"), slot("inner")})}));
        ASSERT_TRUE(p->session);
        MovieSession& s = *p->session;
        auto move = [&](double x, double y) {
            p->lines.clear();
            s.mouseMove(x, y, 100, 100);
            return joined(p->lines);
        };
        EXPECT_EQ(move(80, 80), "");
        EXPECT_EQ(move(25, 25), c.onOuter);
        EXPECT_EQ(move(35, 35), c.ontoInner);
        EXPECT_EQ(move(36, 36), "");
        EXPECT_EQ(move(80, 80), c.away);
    }
}

// A DefineButton2 placed as "btn": red up, green over, its hit area 20..60.
void placeButton(swf::MovieWriter& m) {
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
    const ButtonRecord up = record(kButtonUp, 1), over = record(kButtonOver | kButtonDown, 2),
                       area = record(kButtonHitTest, 3);
    m.defineButton(4, {up, over, area}, {});
    m.place({.depth = 1, .character = uint16_t(4), .name = std::string("btn")});
}

// The frame script (run once the button is bound to Main.btn) sets it up and listens.
std::vector<uint8_t> buttonMain(const std::string& setup) {
    return mainClass("getlocal0\npushbyte 0\ngetlocal0\ngetproperty frame0\ncallpropvoid addFrameScript 2",
                     {{.name = "Main.frame0", .code = setup + R"(
        getlocal0
        getproperty btn
        pushstring "click"
        getlocal0
        getproperty log
        callpropvoid addEventListener 2
        getlocal0
        getproperty btn
        pushstring "mouseOver"
        getlocal0
        getproperty log
        callpropvoid addEventListener 2
        findpropstrict trace
        getlocal0
        getproperty btn
        callpropvoid trace 1
        returnvoid)"},
                      logMethod()},
                     {slot("btn")});
}

TEST(As3Input, SimpleButtonFollowsTheMouse) {
    struct Case {
        const char* name;
        const char* setup;
        QColor over;
        MovieSession::Pointer pointer;
        const char* heard;
    } cases[] = {
        {"enabled", "", QColor(0, 255, 0), MovieSession::Pointer::Hand, "mouseOver btn|click btn"},
        {"no hand", "getlocal0\ngetproperty btn\npushfalse\nsetproperty useHandCursor\n", QColor(0, 255, 0),
         MovieSession::Pointer::Arrow, "mouseOver btn|click btn"},
        {"disabled", "getlocal0\ngetproperty btn\npushfalse\nsetproperty enabled\n", QColor(255, 0, 0),
         MovieSession::Pointer::Arrow, "mouseOver btn|click btn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = play(movieWith({buttonMain(c.setup)}, 1, placeButton));
        ASSERT_TRUE(p->session);
        MovieSession& s = *p->session;
        EXPECT_EQ(joined(p->lines), "[object SimpleButton]");
        p->lines.clear();
        EXPECT_EQ(pixel(s, 40, 40), QColor(255, 0, 0));
        s.mouseMove(40, 40, 100, 100);
        EXPECT_EQ(pixel(s, 40, 40), c.over);
        EXPECT_EQ(s.pointerAt(40, 40, 100, 100), c.pointer);
        EXPECT_EQ(s.pointerAt(80, 80, 100, 100), MovieSession::Pointer::Arrow);
        s.mouseButton(true, 40, 40, 100, 100);
        s.mouseButton(false, 40, 40, 100, 100);
        EXPECT_EQ(joined(p->lines), c.heard);
        s.mouseMove(80, 80, 100, 100);
        EXPECT_EQ(pixel(s, 40, 40), QColor(255, 0, 0));
    }
}

// A buttonMode sprite shows the hand unless its useHandCursor is false; a plain one the arrow.
TEST(As3Input, HandCursorOverButtonModeSprites) {
    const std::string code = sprite("a", "getlocal0\n", 0, 0, 30, 30) +
                             sprite("b", "getlocal0\n", 40, 0, 30, 30) +
                             sprite("c", "getlocal0\n", 0, 40, 30, 30) +
                             "getlocal0\ngetproperty a\npushtrue\nsetproperty buttonMode\n"
                             "getlocal0\ngetproperty b\npushtrue\nsetproperty buttonMode\n"
                             "getlocal0\ngetproperty b\npushfalse\nsetproperty useHandCursor\n";
    auto p = play(movieWith({mainClass(code, {}, {slot("a"), slot("b"), slot("c")})}));
    ASSERT_TRUE(p->session);
    EXPECT_EQ(p->session->pointerAt(10, 10, 100, 100), MovieSession::Pointer::Hand);
    EXPECT_EQ(p->session->pointerAt(50, 10, 100, 100), MovieSession::Pointer::Arrow);
    EXPECT_EQ(p->session->pointerAt(10, 50, 100, 100), MovieSession::Pointer::Arrow);
    EXPECT_EQ(p->session->pointerAt(90, 90, 100, 100), MovieSession::Pointer::Arrow);
}

// A sprite with a hitArea takes the mouse where that sprite's shapes are, not its own; the hit area
// sprite takes none itself.
TEST(As3Input, HitAreaTakesTheMouse) {
    std::string code = sprite("b", "getlocal0\n", 0, 0, 20, 20) + sprite("h", "getlocal0\n", 50, 50, 20, 20) +
                       "getlocal0\ngetproperty b\ngetlocal0\ngetproperty h\nsetproperty hitArea\n" +
                       listen("b", "mouseDown") + listen("h", "mouseDown");
    auto p = play(movieWith({mainClass(code, {logMethod()}, {slot("b"), slot("h")})}));
    ASSERT_TRUE(p->session);
    for (double at : {10.0, 60.0, 90.0}) {
        p->session->mouseButton(true, at, at, 100, 100);
        p->session->mouseButton(false, at, at, 100, 100);
    }
    EXPECT_EQ(joined(p->lines), "mouseDown b");
}

// MOUSE_MOVE's local and stage points and mouseX/mouseY, on a sprite at x 10 stretched twice across.
TEST(As3Input, MouseCoordinatesFollowThePointer) {
    std::string code = sprite("w", "getlocal0\n", 0, 0, 40, 40) +
                       "getlocal0\ngetproperty w\npushbyte 10\nsetproperty x\n"
                       "getlocal0\ngetproperty w\npushbyte 2\nsetproperty scaleX\n"
                       "getlocal0\ngetproperty w\npushstring \"mouseMove\"\ngetlocal0\ngetproperty onMove\n"
                       "callpropvoid addEventListener 2\n";
    std::string trace = "findpropstrict trace\npushstring \"\"\n";
    for (const char* field : {"localX", "localY", "stageX", "stageY"})
        trace += "getlocal1\ngetproperty " + std::string(field) + "\nadd\npushstring \" \"\nadd\n";
    trace += "getlocal0\ngetproperty w\ngetproperty mouseX\nadd\npushstring \" \"\nadd\n"
             "getlocal0\ngetproperty w\ngetproperty mouseY\nadd\ncallpropvoid trace 1\nreturnvoid";
    auto p = play(
        movieWith({mainClass(code, {{.name = "Main.onMove", .params = {"*"}, .code = trace}}, {slot("w")})}));
    ASSERT_TRUE(p->session);
    p->session->mouseMove(30, 20, 100, 100);
    EXPECT_EQ(joined(p->lines), "10 20 30 20 10 20");
}

// Tab moves the focus through the buttonMode sprites top to bottom, left to right; where any has a
// tabIndex, through those by it; Shift+Tab goes back.
TEST(As3Input, TabMovesTheFocus) {
    struct Case {
        const char* name;
        const char* extra;
        const char* forward; // four Tabs from no focus
        const char* back;    // then one Shift+Tab
    } cases[] = {
        {"by place", "", "focusIn b|focusIn a|focusIn c|focusIn b", "focusIn c"},
        {"by tabIndex",
         "getlocal0\ngetproperty a\npushbyte 2\nsetproperty tabIndex\n"
         "getlocal0\ngetproperty c\npushbyte 1\nsetproperty tabIndex\n",
         "focusIn c|focusIn a|focusIn c|focusIn a", "focusIn c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string code = sprite("a", "getlocal0\n", 50, 0, 20, 20) +
                           sprite("b", "getlocal0\n", 0, 0, 20, 20) +
                           sprite("c", "getlocal0\n", 0, 40, 20, 20) + c.extra;
        for (const char* name : {"a", "b", "c"})
            code += "getlocal0\ngetproperty " + std::string(name) + "\npushtrue\nsetproperty buttonMode\n" +
                    listen(name, "focusIn");
        auto p = play(movieWith({mainClass(code, {logMethod()}, {slot("a"), slot("b"), slot("c")})}));
        ASSERT_TRUE(p->session);
        for (int k = 0; k < 4; ++k)
            EXPECT_TRUE(p->session->tabFocus(false));
        EXPECT_EQ(joined(p->lines), c.forward);
        p->lines.clear();
        EXPECT_TRUE(p->session->tabFocus(true));
        EXPECT_EQ(joined(p->lines), c.back);
    }
}

// Traces "<type> <keyCode> <charCode> <shiftKey> <target's name>" at the sprite, and "main <type>" as it
// bubbles to the main timeline.
const char* kKeyLog = R"(
    findpropstrict trace
    getlocal1
    getproperty type
    pushstring " "
    add
    getlocal1
    getproperty keyCode
    add
    pushstring " "
    add
    getlocal1
    getproperty charCode
    add
    pushstring " "
    add
    getlocal1
    getproperty shiftKey
    add
    pushstring " "
    add
    getlocal1
    getproperty target
    getproperty name
    add
    callpropvoid trace 1
    returnvoid)";

// The focused sprite hears the keys first (FOCUS_IN when it got the focus), then its parents.
TEST(As3Input, KeysGoToTheFocus) {
    std::string code = "getlocal0\npushstring \"main\"\nsetproperty name\n" +
                       sprite("f", "getlocal0\n", 0, 0, 10, 10) +
                       "getlocal0\ngetproperty f\npushstring \"focusIn\"\ngetlocal0\ngetproperty log\n"
                       "callpropvoid addEventListener 2\n"
                       "getlocal0\ngetproperty f\npushstring \"keyDown\"\ngetlocal0\ngetproperty onKey\n"
                       "callpropvoid addEventListener 2\n"
                       "getlocal0\ngetproperty f\npushstring \"keyUp\"\ngetlocal0\ngetproperty onKey\n"
                       "callpropvoid addEventListener 2\n"
                       "getlocal0\npushstring \"keyDown\"\ngetlocal0\ngetproperty log\n"
                       "callpropvoid addEventListener 2\n"
                       "getlocal0\ngetproperty stage\ngetlocal0\ngetproperty f\nsetproperty focus\n";
    auto p = play(movieWith({mainClass(
        code, {logMethod(), {.name = "Main.onKey", .params = {"*"}, .code = kKeyLog}}, {slot("f")})}));
    ASSERT_TRUE(p->session);
    EXPECT_EQ(joined(p->lines), "focusIn f");
    p->lines.clear();
    MovieSession& s = *p->session;
    s.key(true, 16, 0);
    s.key(true, 65, 65);
    s.key(false, 65, 0);
    s.key(false, 16, 0);
    s.key(true, 37, 0);
    EXPECT_EQ(joined(p->lines),
              "keyDown 16 0 true f|keyDown f|keyDown 65 65 true f|keyDown f|keyUp 65 0 true f|"
              "keyUp 16 0 false f|keyDown 37 0 false f|keyDown f");
}

// The stage hears spoolmar-render's --key: the listener sends the main timeline to frame
// keyCode - 62 (from 1), so A (65) stands it on frame 2 (from 0).
TEST(As3Input, StageKeyListenerHearsRenderKey) {
    auto block = mainClass(R"(
        getlocal0
        callpropvoid stop 0
        getlocal0
        getproperty stage
        getlex flash.events::KeyboardEvent
        getproperty KEY_DOWN
        getlocal0
        getproperty onKey
        callpropvoid addEventListener 2)",
                           {{.name = "Main.onKey", .params = {"*"}, .code = R"(
        getlocal0
        getlocal1
        getproperty keyCode
        pushbyte 62
        subtract
        callpropvoid gotoAndStop 1
        returnvoid)"}});
    const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "as3_render_key";
    std::filesystem::create_directories(dir);
    const swf::Bytes bytes = movieWith({block}, 6);
    writeFile(dir / "keys.swf", bytes);
    struct Case {
        const char* keys;
        const char* says;
    } cases[] = {{"", "frame 0"}, {"--key A@1", "frame 2"}, {"--key LEFT@1 --key C@2", "frame 4"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        const std::filesystem::path out = dir / "out.txt";
        const std::string command = std::string(SPOOLMAR_RENDER) + " " + (dir / "keys.swf").string() +
                                    " --ticks 3 " + c.keys + " --out " + (dir / "k.png").string() + " >" +
                                    out.string() + " 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
        std::ifstream in(out);
        const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
    }
}

// The wheel reaches the sprite under the pointer with its delta; a double click on a sprite whose
// doubleClickEnabled is set sends DOUBLE_CLICK for its second click, CLICK otherwise.
TEST(As3Input, WheelAndDoubleClick) {
    std::string code = sprite("w", "getlocal0\n", 0, 0, 40, 40) + sprite("d", "getlocal0\n", 50, 0, 40, 40) +
                       "getlocal0\ngetproperty w\npushtrue\nsetproperty doubleClickEnabled\n";
    for (const char* obj : {"w", "d"})
        for (const char* type : {"click", "doubleClick", "mouseWheel"})
            code += listen(obj, type);
    auto p = play(movieWith({mainClass(code, {logMethod("Main.log", "delta")}, {slot("w"), slot("d")})}));
    ASSERT_TRUE(p->session);
    MovieSession& s = *p->session;
    EXPECT_TRUE(s.mouseWheel(-3, 10, 10, 100, 100));
    // As the control sees a double click: press, release, the double-click press, release.
    for (double x : {10.0, 60.0}) {
        s.mouseButton(true, x, 10, 100, 100);
        s.mouseButton(false, x, 10, 100, 100);
        EXPECT_FALSE(s.doubleClick(x, 10, 100, 100));
        s.mouseButton(true, x, 10, 100, 100);
        s.mouseButton(false, x, 10, 100, 100);
    }
    EXPECT_EQ(joined(p->lines), "mouseWheel w -3|click w 0|doubleClick w 0|click d 0|click d 0");
}

} // namespace
