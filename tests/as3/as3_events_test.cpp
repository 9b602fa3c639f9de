// ActionScript 3 event flow (capture, target and bubbling phases, stopping, priorities, removal,
// preventDefault), Timers counted in ticks, and display object geometry (width/height set through the
// scale, getBounds, localToGlobal, hitTestPoint), in movies the tests write.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/as3/as3_test_movie.h"

namespace {

using namespace spoolmar;
using namespace spoolmar::as3test;
using avm2test::slot;

std::string objectCode(const std::string& obj) {
    return obj == "main" ? "getlocal0\n" : "getlocal0\ngetproperty " + obj + "\n";
}

// Traces "<currentTarget's name> <eventPhase>".
const avm2test::MethodDef kLog{.name = "Main.log", .params = {"*"}, .code = R"(
    findpropstrict trace
    getlocal1
    getproperty currentTarget
    getproperty name
    pushstring " "
    add
    getlocal1
    getproperty eventPhase
    add
    callpropvoid trace 1
    returnvoid)"};

avm2test::MethodDef stopper(const std::string& name, const std::string& how) {
    return {.name = "Main." + name, .params = {"*"}, .code = R"(
    findpropstrict trace
    getlocal1
    getproperty currentTarget
    getproperty name
    pushstring " stop"
    add
    callpropvoid trace 1
    getlocal1
    callpropvoid )" + how + " 0\nreturnvoid"};
}

// main > outer > inner, each listening for "ping" as the case says; inner then dispatches one.
TEST(As3Events, CaptureTargetAndBubbleOrder) {
    struct Listen {
        const char* obj;
        const char* method; // log, stop (stopPropagation), halt (stopImmediatePropagation)
        bool capture;
        int priority = 0;
        bool removed = false; // added, then removed again
    };
    struct Case {
        const char* name;
        bool bubbles;
        std::vector<Listen> listens;
        const char* expected;
    };
    const std::vector<Listen> all = {{"main", "log", true},   {"outer", "log", true},
                                     {"inner", "log", true},  {"inner", "log", false},
                                     {"outer", "log", false}, {"main", "log", false}};
    const Case cases[] = {
        // A capture listener on the target itself hears nothing: the target phase is not capture.
        {"every phase", true, all, "main 1|outer 1|inner 2|outer 3|main 3"},
        {"no bubbling", false, all, "main 1|outer 1|inner 2"},
        {"stopPropagation lets the node's other listeners run",
         true,
         {{"main", "log", true},
          {"outer", "stop", true},
          {"outer", "log", true},
          {"inner", "log", false},
          {"main", "log", false}},
         "main 1|outer stop|outer 1"},
        {"stopImmediatePropagation ends at once",
         true,
         {{"main", "log", true}, {"outer", "halt", true}, {"outer", "log", true}, {"inner", "log", false}},
         "main 1|outer halt stop"},
        {"removed with useCapture, the bubbling one stays",
         true,
         {{"main", "log", true},
          {"outer", "log", true, 0, true},
          {"outer", "log", false},
          {"inner", "log", false},
          {"main", "log", false}},
         "main 1|inner 2|outer 3|main 3"},
        {"the higher priority first; stopping at the target ends bubbling",
         true,
         {{"outer", "log", true},
          {"inner", "log", false},
          {"inner", "stop", false, 5},
          {"main", "log", false}},
         "outer 1|inner stop|inner 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string code = "getlocal0\npushstring \"main\"\nsetproperty name\n" +
                           newSprite("outer", "getlocal0\n", 10, 10, 60, 60, 0xff0000) +
                           newSprite("inner", "getlocal0\ngetproperty outer\n", 20, 20, 20, 20, 0x00ff00);
        auto listener = [&](const Listen& l, const char* verb) {
            code += objectCode(l.obj) + "pushstring \"ping\"\ngetlocal0\ngetproperty " + l.method + "\n" +
                    (l.capture ? "pushtrue\n" : "pushfalse\n") + "pushint " + std::to_string(l.priority) +
                    "\ncallpropvoid " + verb + " 4\n";
        };
        for (const Listen& l : c.listens)
            listener(l, "addEventListener");
        for (const Listen& l : c.listens)
            if (l.removed)
                listener(l, "removeEventListener");
        code += objectCode("inner") + "findpropstrict flash.events::Event\npushstring \"ping\"\n" +
                (c.bubbles ? "pushtrue" : "pushfalse") +
                "\nconstructprop flash.events::Event 2\ncallpropvoid dispatchEvent 1\n";
        // "halt" names its stopper so the trace says which stop it was.
        auto block = mainClass(
            code,
            {kLog, stopper("stop", "stopPropagation"), {.name = "Main.halt", .params = {"*"}, .code = R"(
    findpropstrict trace
    getlocal1
    getproperty currentTarget
    getproperty name
    pushstring " halt stop"
    add
    callpropvoid trace 1
    getlocal1
    callpropvoid stopImmediatePropagation 0
    returnvoid)"}},
            {slot("outer"), slot("inner")});
        auto p = play(movieWith({block}));
        ASSERT_TRUE(p->session);
        EXPECT_EQ(joined(p->lines), c.expected);
    }
}

// dispatchEvent answers false once a listener prevented a cancelable event's default;
// hasEventListener asks the object, willTrigger its parents too.
TEST(As3Events, PreventDefaultAndWillTrigger) {
    std::string code = newSprite("outer", "getlocal0\n", 0, 0, 10, 10, 0) +
                       newSprite("inner", "getlocal0\ngetproperty outer\n", 0, 0, 5, 5, 0) +
                       "getlocal0\ngetproperty outer\npushstring \"ask\"\ngetlocal0\ngetproperty prevent\n"
                       "callpropvoid addEventListener 2\n";
    for (const char* cancelable : {"pushtrue", "pushfalse"})
        code += "findpropstrict trace\ngetlocal0\ngetproperty inner\nfindpropstrict flash.events::Event\n"
                "pushstring \"ask\"\npushtrue\n" +
                std::string(cancelable) +
                "\nconstructprop flash.events::Event 3\ncallproperty dispatchEvent 1\ncallpropvoid trace 1\n";
    code += R"(
        findpropstrict trace
        pushstring ""
        getlocal0
        getproperty inner
        pushstring "ask"
        callproperty hasEventListener 1
        add
        pushstring " "
        add
        getlocal0
        getproperty inner
        pushstring "ask"
        callproperty willTrigger 1
        add
        callpropvoid trace 1)";
    auto block = mainClass(code, {{.name = "Main.prevent", .params = {"*"}, .code = R"(
        getlocal1
        callpropvoid preventDefault 0
        findpropstrict trace
        pushstring "prevented "
        getlocal1
        callproperty isDefaultPrevented 0
        add
        callpropvoid trace 1
        returnvoid)"}},
                           {slot("outer"), slot("inner")});
    auto p = play(movieWith({block}));
    ASSERT_TRUE(p->session);
    EXPECT_EQ(joined(p->lines), "prevented true|false|prevented false|true|false true");
}

// ENTER_FRAME heard by a weak function nothing else keeps, a strong one and a weak method of the
// document (kept by it): a collection (System.gc) takes the first alone.
TEST(As3Events, WeakListenerGoesAtCollection) {
    auto listen = [](const std::string& fn, bool weak) {
        return "getlocal0\npushstring \"enterFrame\"\n" + fn + "\npushfalse\npushbyte 0\n" +
               (weak ? "pushtrue" : "pushfalse") + "\ncallpropvoid addEventListener 5\n";
    };
    const std::string listeners = listen("newfunction Main.weak", true) +
                                  listen("newfunction Main.strong", false) +
                                  listen("getlocal0\ngetproperty method", true);
    auto saying = [](const char* name, const char* line) {
        return avm2test::MethodDef{.name = name,
                                   .params = {"*"},
                                   .code = traced(std::string("pushstring \"") + line + "\"") + "returnvoid"};
    };
    struct Case {
        const char* name;
        std::string then;
        const char* heard; // on the first tick
    } cases[] = {
        {"no collection", "", "weak|strong|method"},
        {"System.gc", "getlex flash.system::System\ncallpropvoid gc 0\n", "strong|method"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto block =
            mainClass(listeners + c.then, {saying("Main.weak", "weak"), saying("Main.strong", "strong"),
                                           saying("Main.method", "method")});
        auto p = play(movieWith({block}));
        ASSERT_TRUE(p->session);
        p->session->advance(1);
        EXPECT_EQ(joined(p->lines), c.heard);
    }
}

// At 12 frames a second a tick is 83 1/3 ms: a Timer started in the constructor fires on the first
// tick at or after each multiple of its delay, at most once a tick, and ends after repeatCount.
TEST(As3Events, TimerCountsInTicks) {
    struct Case {
        int delay, repeat, ticks;
        const char* expected; // "tick:what" for each line
    } cases[] = {
        {250, 3, 10, "3:timer 1|6:timer 2|9:timer 3|9:complete false"},
        {500, 0, 13, "6:timer 1|12:timer 2"},
        {20, 2, 5, "1:timer 1|2:timer 2|2:complete false"}, // shorter than a frame: once a tick
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delay);
        auto block =
            mainClass("getlocal0\nfindpropstrict flash.utils::Timer\npushint " + std::to_string(c.delay) +
                          "\npushint " + std::to_string(c.repeat) +
                          "\nconstructprop flash.utils::Timer 2\nsetproperty t\n"
                          "getlocal0\ngetproperty t\ngetlex flash.events::TimerEvent\ngetproperty TIMER\n"
                          "getlocal0\ngetproperty onTimer\ncallpropvoid addEventListener 2\n"
                          "getlocal0\ngetproperty t\ngetlex flash.events::TimerEvent\n"
                          "getproperty TIMER_COMPLETE\ngetlocal0\ngetproperty onDone\n"
                          "callpropvoid addEventListener 2\n"
                          "getlocal0\ngetproperty t\ncallpropvoid start 0",
                      {{.name = "Main.onTimer", .params = {"*"}, .code = R"(
        findpropstrict trace
        pushstring "timer "
        getlocal1
        getproperty target
        getproperty currentCount
        add
        callpropvoid trace 1
        returnvoid)"},
                       {.name = "Main.onDone", .params = {"*"}, .code = R"(
        findpropstrict trace
        pushstring "complete "
        getlocal0
        getproperty t
        getproperty running
        add
        callpropvoid trace 1
        returnvoid)"}},
                      {slot("t")});
        auto p = play(movieWith({block}));
        ASSERT_TRUE(p->session);
        std::string seen;
        for (int tick = 1; tick <= c.ticks; ++tick) {
            p->lines.clear();
            p->session->advance(1);
            for (const auto& line : p->lines)
                seen += (seen.empty() ? "" : "|") + std::to_string(tick) + ":" + line;
        }
        EXPECT_EQ(seen, c.expected);
    }
}

// A 20 x 10 blue Shape at (10, 10) set to 40 wide and 30 high covers 10..50 x 10..40; its box, the
// stage point of its local (5, 5) and the hit tests follow.
TEST(As3Events, WidthAndHeightScaleAShape) {
    auto block = mainClass(R"(
        getlocal0
        findpropstrict flash.display::Shape
        constructprop flash.display::Shape 0
        setproperty s
        getlocal0
        getproperty s
        getproperty graphics
        pushint 255
        callpropvoid beginFill 1
        getlocal0
        getproperty s
        getproperty graphics
        pushbyte 0
        pushbyte 0
        pushbyte 20
        pushbyte 10
        callpropvoid drawRect 4
        getlocal0
        getproperty s
        pushbyte 10
        setproperty x
        getlocal0
        getproperty s
        pushbyte 10
        setproperty y
        findpropstrict trace
        pushstring "before "
        getlocal0
        getproperty s
        getproperty width
        add
        pushstring "x"
        add
        getlocal0
        getproperty s
        getproperty height
        add
        callpropvoid trace 1
        getlocal0
        getproperty s
        pushbyte 40
        setproperty width
        getlocal0
        getproperty s
        pushbyte 30
        setproperty height
        getlocal0
        getlocal0
        getproperty s
        callpropvoid addChild 1
        findpropstrict trace
        pushstring "scale "
        getlocal0
        getproperty s
        getproperty scaleX
        add
        pushstring " "
        add
        getlocal0
        getproperty s
        getproperty scaleY
        add
        callpropvoid trace 1
        findpropstrict trace
        getlocal0
        getproperty s
        getlocal0
        callproperty getBounds 1
        callpropvoid trace 1
        findpropstrict trace
        getlocal0
        getproperty s
        findpropstrict flash.geom::Point
        pushbyte 5
        pushbyte 5
        constructprop flash.geom::Point 2
        callproperty localToGlobal 1
        callpropvoid trace 1
        findpropstrict trace
        pushstring ""
        getlocal0
        getproperty s
        pushbyte 45
        pushbyte 35
        pushtrue
        callproperty hitTestPoint 3
        add
        pushstring " "
        add
        getlocal0
        getproperty s
        pushbyte 55
        pushbyte 35
        pushfalse
        callproperty hitTestPoint 3
        add
        callpropvoid trace 1)",
                           {}, {slot("s")});
    auto p = play(movieWith({block}));
    ASSERT_TRUE(p->session);
    EXPECT_EQ(joined(p->lines), "before 20x10|scale 2 3|(x=10, y=10, w=40, h=30)|(x=20, y=25)|true false");
    EXPECT_EQ(pixel(*p->session, 11, 11), QColor(0, 0, 255));
    EXPECT_EQ(pixel(*p->session, 49, 39), QColor(0, 0, 255));
    EXPECT_EQ(pixel(*p->session, 51, 20), QColor(255, 255, 255));
    EXPECT_EQ(pixel(*p->session, 20, 41), QColor(255, 255, 255));
}

// Seeking starts the movie again and plays to the frame with its scripts: an ENTER_FRAME listener
// moves a 10 x 10 red sprite 10 pixels a tick, so at frame N it stands at 10 N. A timeline its
// frame 1 script stops is sent on to the frame as gotoAndStop would, its traces unsaid.
TEST(As3Events, SeekPlaysTheScriptsToTheFrame) {
    struct Case {
        const char* name;
        bool stopsOnFrame1;
        std::vector<int> seeks;
        int x; // where the sprite stands after the last seek, in pixels
        bool playing;
    } cases[] = {
        {"forward", false, {4}, 40, true},
        {"forward then back", false, {4, 2}, 20, true},
        {"stopped on frame 1", true, {4}, 40, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string code = newSprite("s", "getlocal0\n", 0, 0, 10, 10, 0xff0000) + R"(
            getlocal0
            pushstring "enterFrame"
            getlocal0
            getproperty onFrame
            callpropvoid addEventListener 2
            findpropstrict trace
            pushstring "made"
            callpropvoid trace 1
            getlocal0
            pushbyte 1
            getlocal0
            getproperty frame1
            callpropvoid addFrameScript 2)";
        auto block = mainClass(
            code,
            {{.name = "Main.onFrame", .params = {"*"}, .code = R"(
            getlocal0
            getproperty s
            dup
            getproperty x
            pushbyte 10
            add
            setproperty x
            returnvoid)"},
             {.name = "Main.frame1",
              .code = std::string("findpropstrict trace\npushstring \"frame 1\"\ncallpropvoid trace 1\n") +
                      (c.stopsOnFrame1 ? "getlocal0\ncallpropvoid stop 0\n" : "") + "returnvoid"}},
            {slot("s")});
        auto p = play(movieWith({block}, 6));
        ASSERT_TRUE(p->session);
        EXPECT_EQ(joined(p->lines), "made");
        p->lines.clear();
        for (int f : c.seeks)
            p->session->seek(f);
        EXPECT_EQ(p->session->frame(), c.seeks.back());
        EXPECT_EQ(p->session->timelinePlaying(), c.playing);
        EXPECT_EQ(joined(p->lines), "");
        EXPECT_EQ(pixel(*p->session, c.x + 5, 5), QColor(255, 0, 0));
        EXPECT_EQ(pixel(*p->session, c.x + 15, 5), QColor(255, 255, 255));
        if (c.x > 0) {
            EXPECT_EQ(pixel(*p->session, c.x - 5, 5), QColor(255, 255, 255));
        }
    }
}

} // namespace
