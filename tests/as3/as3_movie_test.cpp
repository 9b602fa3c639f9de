// ActionScript 3 movies written by the tests (a document class in a DoABC block, linked by
// SymbolClass) played through MovieSession: what they draw, where their timeline stands after ticks,
// what their listeners hear.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>

#include "engine/session/movie_session.h"
#include "tests/as3/as3_test_movie.h"

namespace {

using namespace spoolmar;
using namespace spoolmar::as3test;
using avm2test::AbcAssembler;
using avm2test::slot;

const std::string kRedRect =
    "getlocal0\ngetproperty graphics\npushint 16711680\ncallpropvoid beginFill 1\n"
    "getlocal0\ngetproperty graphics\npushbyte 10\npushbyte 10\npushbyte 50\npushbyte 30\n"
    "callpropvoid drawRect 4\n";

TEST(As3Movie, DocumentClassDrawsWithGraphics) {
    auto p = play(
        movieWith({mainClass(kRedRect + "findpropstrict trace\npushstring \"made\"\ncallpropvoid trace 1")}));
    ASSERT_TRUE(p->session);
    EXPECT_FALSE(p->session->needsActionScript3());
    EXPECT_TRUE(p->session->runsActionScript3());
    EXPECT_EQ(joined(p->lines), "made");
    // The rectangle covers 10..60 x 10..40.
    EXPECT_EQ(pixel(*p->session, 30, 20), QColor(255, 0, 0));
    EXPECT_EQ(pixel(*p->session, 59, 39), QColor(255, 0, 0));
    EXPECT_EQ(pixel(*p->session, 5, 5), QColor(255, 255, 255));
    EXPECT_EQ(pixel(*p->session, 61, 20), QColor(255, 255, 255));
    EXPECT_EQ(pixel(*p->session, 30, 41), QColor(255, 255, 255));
}

TEST(As3Movie, TheDocumentIsTheRootThoughItMadeASpriteBeforeSuper) {
    // A Sprite made before the document's super() call is a Sprite of its own, off the list; the
    // document is the main timeline.
    AbcAssembler a;
    a.method({.name = "Main",
              .code = "getlocal0\npushscope\nfindpropstrict flash.display::Sprite\n"
                      "constructprop flash.display::Sprite 0\ncoerce_a\nsetlocal1\n"
                      "getlocal0\nconstructsuper 0\n" +
                      traced("getlocal0\ngetproperty root") + traced("getlocal0\ngetproperty stage") +
                      traced("getlocal1\ngetproperty stage") + "returnvoid"});
    a.method({.name = "cinit", .code = "returnvoid"});
    a.cls(
        {.name = "Main", .super = "flash.display::MovieClip", .flags = 0, .iinit = "Main", .cinit = "cinit"});
    a.method({.name = "init",
              .code = "getlocal0\npushscope\ngetlocal0\ngetlex flash.display::MovieClip\nnewclass Main\n"
                      "initproperty Main\nreturnvoid"});
    a.script("init", {avm2test::classTrait("Main", "Main")});
    auto p = play(movieWith({a.bytes()}));
    ASSERT_TRUE(p->session);
    EXPECT_EQ(joined(p->lines), "[object Main]|[object Stage]|null");
}

TEST(As3Movie, TheDocumentHearsItIsOnTheStage) {
    // The document's constructor listens for ADDED_TO_STAGE; it is heard once, the stage there.
    auto p = play(movieWith({mainClass(
        "getlocal0\npushstring \"addedToStage\"\ngetlocal0\n"
        "getproperty onStage\ncallpropvoid addEventListener 2\n",
        {{.name = "Main.onStage",
          .params = {"*"},
          .code = traced("pushstring \"on \"\ngetlocal0\ngetproperty stage\nadd") + "returnvoid"}})}));
    ASSERT_TRUE(p->session);
    p->session->advance(2);
    EXPECT_EQ(joined(p->lines), "on [object Stage]");
}

TEST(As3Movie, ColorTransformsAreReadAndSet) {
    const std::string ct = "findpropstrict flash.geom::ColorTransform\n";
    struct Case {
        const char* name;
        std::string code, heard;
    } cases[] = {
        {"made", traced(ct + "pushbyte 2\nconstructprop flash.geom::ColorTransform 1"),
         "(redMultiplier=2, greenMultiplier=1, blueMultiplier=1, alphaMultiplier=1, redOffset=0, "
         "greenOffset=0, blueOffset=0, alphaOffset=0)"},
        // color = 0x102030: the offsets take it, the colour multipliers go to 0.
        {"color",
         ct +
             "constructprop flash.geom::ColorTransform 0\ncoerce_a\nsetlocal1\n"
             "getlocal1\npushint 1056816\nsetproperty color\n" +
             traced("getlocal1\ngetproperty color") + traced("getlocal1\ngetproperty redMultiplier") +
             traced("getlocal1\ngetproperty blueOffset"),
         "1056816|0|48"},
        // (x * 2 + 10) after (x * 3 + 1): x * 6 + 12.
        {"concat",
         ct +
             "pushbyte 2\npushbyte 1\npushbyte 1\npushbyte 1\npushbyte 10\n"
             "constructprop flash.geom::ColorTransform 5\ncoerce_a\nsetlocal1\n"
             "getlocal1\n" +
             ct +
             "pushbyte 3\npushbyte 1\npushbyte 1\npushbyte 1\npushbyte 1\n"
             "constructprop flash.geom::ColorTransform 5\ncallpropvoid concat 1\n" +
             traced("getlocal1\ngetproperty redMultiplier") + traced("getlocal1\ngetproperty redOffset"),
         "6|12"},
        // The document's own alpha, read through its transform.
        {"read from an object",
         "getlocal0\npushdouble 0.5\nsetproperty alpha\n" +
             traced("getlocal0\ngetproperty transform\ngetproperty colorTransform\n"
                    "getproperty alphaMultiplier"),
         "0.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = play(movieWith({mainClass(c.code)}));
        ASSERT_TRUE(p->session);
        EXPECT_EQ(joined(p->lines), c.heard);
    }
    // The red rectangle drawn blue: no red, blue added.
    auto p =
        play(movieWith({mainClass(kRedRect +
                                  "getlocal0\ngetproperty transform\ncoerce_a\nsetlocal1\n"
                                  "getlocal1\n" +
                                  ct +
                                  "pushbyte 0\npushbyte 1\npushbyte 1\npushbyte 1\npushbyte 0\npushbyte 0\n"
                                  "pushshort 255\nconstructprop flash.geom::ColorTransform 7\n"
                                  "setproperty colorTransform\n")}));
    ASSERT_TRUE(p->session);
    EXPECT_EQ(pixel(*p->session, 30, 20), QColor(0, 0, 255));
    EXPECT_EQ(pixel(*p->session, 5, 5), QColor(255, 255, 255));
}

TEST(As3Movie, BadBlockIsRefusedAndTheRestPlays) {
    std::vector<uint8_t> bad = {16, 0, 46, 0, 99, 99};
    auto p = play(movieWith({bad, mainClass(kRedRect)}));
    ASSERT_TRUE(p->session);
    ASSERT_FALSE(p->lines.empty());
    EXPECT_NE(p->lines[0].find("was refused"), std::string::npos) << p->lines[0];
    EXPECT_EQ(pixel(*p->session, 30, 20), QColor(255, 0, 0));
}

TEST(As3Movie, NameThePlayerLacksIsSaidOnce) {
    auto p = play(movieWith({mainClass("getlex flash.net::NetGroup\npop")}));
    ASSERT_TRUE(p->session);
    EXPECT_EQ(joined(p->lines), "This movie uses NetGroup, which this player does not have yet");
    // A seek starts the movie again; what was said is not said again.
    p->session->seek(0);
    EXPECT_EQ(joined(p->lines), "This movie uses NetGroup, which this player does not have yet");
}

// Frame scripts: the timeline stands where they leave it after a few ticks (frames from 0).
TEST(As3Movie, FrameScriptsStopAndGo) {
    struct Case {
        const char* name;
        int frame;        // the frame the script is on
        const char* code; // the frame script's body
        int ticks;
        int expected;
    } cases[] = {
        {"stop on frame 1", 1, "getlocal0\ncallpropvoid stop 0", 5, 1},
        {"stop on frame 0", 0, "getlocal0\ncallpropvoid stop 0", 3, 0},
        {"gotoAndStop 4 from frame 0", 0, "getlocal0\npushbyte 4\ncallpropvoid gotoAndStop 1", 0, 3},
        {"gotoAndStop 3 from frame 1", 1, "getlocal0\npushbyte 3\ncallpropvoid gotoAndStop 1", 4, 2},
        {"gotoAndPlay 4 from frame 0 plays on", 0, "getlocal0\npushbyte 4\ncallpropvoid gotoAndPlay 1", 1, 4},
        {"gotoAndPlay 1 from frame 2 loops early", 2, "getlocal0\npushbyte 1\ncallpropvoid gotoAndPlay 1", 7,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto block = mainClass("getlocal0\npushbyte " + std::to_string(c.frame) +
                                   "\ngetlocal0\ngetproperty frameScript\ncallpropvoid addFrameScript 2",
                               {{.name = "Main.frameScript", .code = std::string(c.code) + "\nreturnvoid"}});
        auto p = play(movieWith({block}, 6));
        ASSERT_TRUE(p->session);
        p->session->advance(c.ticks);
        EXPECT_EQ(p->session->frame(), c.expected) << joined(p->lines);
    }
}

// A Shape added with addChild moves 10 pixels a frame from an ENTER_FRAME listener.
TEST(As3Movie, EnterFrameListenerMovesAShape) {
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
        pushbyte 10
        pushbyte 10
        callpropvoid drawRect 4
        getlocal0
        getlocal0
        getproperty s
        callpropvoid addChild 1
        getlocal0
        getlex flash.events::Event
        getproperty ENTER_FRAME
        getlocal0
        getproperty onFrame
        callpropvoid addEventListener 2)",
                           {{.name = "Main.onFrame", .params = {"*"}, .code = R"(
        getlocal0
        getproperty s
        dup
        getproperty x
        pushbyte 10
        add
        setproperty x
        returnvoid)"}},
                           {slot("s")});
    auto p = play(movieWith({block}));
    ASSERT_TRUE(p->session);
    EXPECT_EQ(pixel(*p->session, 5, 5), QColor(0, 0, 255));
    p->session->advance(3);
    EXPECT_EQ(pixel(*p->session, 5, 5), QColor(255, 255, 255)) << joined(p->lines);
    EXPECT_EQ(pixel(*p->session, 35, 5), QColor(0, 0, 255));
    EXPECT_EQ(pixel(*p->session, 41, 5), QColor(255, 255, 255));
}

// A click on a sprite reaches its listener, then the main timeline's (the event bubbles); a click
// beside it reaches the main timeline only as its target is the stage.
TEST(As3Movie, ClickReachesTheSpriteAndBubbles) {
    auto block = mainClass(R"(
        findpropstrict flash.display::Sprite
        constructprop flash.display::Sprite 0
        setlocal1
        getlocal1
        getproperty graphics
        pushint 65280
        callpropvoid beginFill 1
        getlocal1
        getproperty graphics
        pushbyte 20
        pushbyte 20
        pushbyte 30
        pushbyte 30
        callpropvoid drawRect 4
        getlocal1
        pushstring "click"
        getlocal0
        getproperty onSprite
        callpropvoid addEventListener 2
        getlocal1
        pushstring "addedToStage"
        getlocal0
        getproperty onSprite
        callpropvoid addEventListener 2
        getlocal0
        pushstring "click"
        getlocal0
        getproperty onRoot
        callpropvoid addEventListener 2
        getlocal0
        pushstring "mouseDown"
        getlocal0
        getproperty onRoot
        callpropvoid addEventListener 2
        getlocal0
        getlocal1
        callpropvoid addChild 1)",
                           {{.name = "Main.onSprite", .params = {"*"}, .code = R"(
        findpropstrict trace
        pushstring "sprite "
        getlocal1
        getproperty type
        add
        callpropvoid trace 1
        returnvoid)"},
                            {.name = "Main.onRoot", .params = {"*"}, .code = R"(
        findpropstrict trace
        pushstring "root "
        getlocal1
        getproperty type
        add
        pushstring " "
        add
        getlocal1
        getproperty eventPhase
        add
        callpropvoid trace 1
        returnvoid)"}});
    auto p = play(movieWith({block}));
    ASSERT_TRUE(p->session);
    EXPECT_EQ(joined(p->lines), "sprite addedToStage");
    p->lines.clear();
    EXPECT_EQ(pixel(*p->session, 30, 30), QColor(0, 255, 0));
    p->session->mouseButton(true, 30, 30, 100, 100);
    p->session->mouseButton(false, 30, 30, 100, 100);
    EXPECT_EQ(joined(p->lines), "root mouseDown 3|sprite click|root click 3");
    p->lines.clear();
    // Beside the sprite nothing of the main timeline is under the pointer: the stage is the target.
    p->session->mouseButton(true, 80, 80, 100, 100);
    p->session->mouseButton(false, 80, 80, 100, 100);
    EXPECT_EQ(joined(p->lines), "");
}

// A sprite the timeline places whose character SymbolClass links to a class is made one of its
// objects, once, with the instance's name.
TEST(As3Movie, LinkedSpriteIsConstructedWhenPlaced) {
    AbcAssembler a;
    a.method({.name = "Main", .code = "getlocal0\npushscope\ngetlocal0\nconstructsuper 0\nreturnvoid"});
    a.method({.name = "Box",
              .code =
                  "getlocal0\npushscope\ngetlocal0\nconstructsuper 0\nfindpropstrict trace\n"
                  "pushstring \"box \"\ngetlocal0\ngetproperty name\nadd\ncallpropvoid trace 1\nreturnvoid"});
    a.method({.name = "cinit", .code = "returnvoid"});
    a.method({.name = "cinit2", .code = "returnvoid"});
    a.cls(
        {.name = "Main", .super = "flash.display::MovieClip", .flags = 0, .iinit = "Main", .cinit = "cinit"});
    a.cls(
        {.name = "Box", .super = "flash.display::MovieClip", .flags = 0, .iinit = "Box", .cinit = "cinit2"});
    a.method({.name = "init",
              .code = "getlocal0\npushscope\ngetlocal0\ngetlex flash.display::MovieClip\nnewclass Main\n"
                      "initproperty Main\ngetlocal0\ngetlex flash.display::MovieClip\nnewclass Box\n"
                      "initproperty Box\nreturnvoid"});
    a.script("init", {avm2test::classTrait("Main", "Main"), avm2test::classTrait("Box", "Box")});

    swf::MovieWriter m(10, {0, 2000, 0, 2000}, 12);
    m.fileAttributes(0x08);
    swf::Sprite box;
    box.showFrame();
    m.defineSprite(1, box);
    m.tag(82, doAbcBody(a.bytes()), true);
    std::vector<uint8_t> symbols = {2, 0, 0, 0, 'M', 'a', 'i', 'n', 0, 1, 0, 'B', 'o', 'x', 0};
    m.tag(76, symbols);
    m.place({.depth = 1, .character = uint16_t(1), .name = std::string("b1")});
    m.showFrame(3);
    auto p = play(m.bytes());
    ASSERT_TRUE(p->session);
    p->session->advance(2);
    EXPECT_EQ(joined(p->lines), "box b1");
}

// A script's own object of a linked class shows the class's sprite, its named children found once
// it is on the list; the main timeline added to the stage again stays the stage's child.
TEST(As3Movie, LinkedSpriteMadeByAScriptShowsItsSprite) {
    AbcAssembler a;
    a.method(
        {.name = "Main",
         .code = "getlocal0\npushscope\ngetlocal0\nconstructsuper 0\n"
                 "findpropstrict Box\nconstructprop Box 0\ncoerce_a\nsetlocal1\n"
                 "getlocal0\ngetlocal1\ncallpropvoid addChild 1\n"
                 "getlocal1\npushbyte 20\nsetproperty x\n" +
                 traced("getlocal1\npushstring \"inner\"\ncallproperty getChildByName 1\ngetproperty name") +
                 "getlocal0\ngetproperty stage\ngetlocal0\ncallpropvoid addChild 1\n" +
                 traced("getlocal0\ngetproperty root\ngetlocal0\nstrictequals") +
                 traced("getlocal0\ngetproperty numChildren") + "returnvoid"});
    a.method({.name = "Box", .code = "getlocal0\npushscope\ngetlocal0\nconstructsuper 0\nreturnvoid"});
    a.method({.name = "cinit", .code = "returnvoid"});
    a.method({.name = "cinit2", .code = "returnvoid"});
    a.cls(
        {.name = "Main", .super = "flash.display::MovieClip", .flags = 0, .iinit = "Main", .cinit = "cinit"});
    a.cls(
        {.name = "Box", .super = "flash.display::MovieClip", .flags = 0, .iinit = "Box", .cinit = "cinit2"});
    a.method({.name = "init",
              .code = "getlocal0\npushscope\ngetlocal0\ngetlex flash.display::MovieClip\nnewclass Main\n"
                      "initproperty Main\ngetlocal0\ngetlex flash.display::MovieClip\nnewclass Box\n"
                      "initproperty Box\nreturnvoid"});
    a.script("init", {avm2test::classTrait("Main", "Main"), avm2test::classTrait("Box", "Box")});

    swf::MovieWriter m(10, {0, 2000, 0, 2000}, 12);
    m.fileAttributes(0x08);
    m.setBackgroundColor({255, 255, 255, 255});
    swf::ShapeBuilder square;
    square.rectangle(0, 0, 200, 200, square.addFill(swf::solid({255, 0, 0, 255})));
    m.defineShape(2, square);
    swf::Sprite box;
    box.place({.depth = 1, .character = uint16_t(2), .name = std::string("inner")});
    box.showFrame();
    m.defineSprite(1, box);
    m.tag(82, doAbcBody(a.bytes()), true);
    std::vector<uint8_t> symbols = {2, 0, 0, 0, 'M', 'a', 'i', 'n', 0, 1, 0, 'B', 'o', 'x', 0};
    m.tag(76, symbols);
    m.showFrame();
    auto p = play(m.bytes());
    ASSERT_TRUE(p->session);
    EXPECT_EQ(joined(p->lines), "inner|true|1");
    // The 10 x 10 red square at x = 20.
    EXPECT_EQ(pixel(*p->session, 25, 5), QColor(255, 0, 0));
    EXPECT_EQ(pixel(*p->session, 15, 5), QColor(255, 255, 255));
}

} // namespace

// setTimeout fires by the movie's time (12 frames a second: 250 ms is the fourth tick), not before.
TEST(As3Movie, TimeoutFiresByTheMoviesTime) {
    auto block = mainClass(R"(
        findpropstrict flash.utils::setTimeout
        getlocal0
        getproperty later
        pushshort 250
        pushstring "late"
        callpropvoid flash.utils::setTimeout 3)",
                           {{.name = "Main.later",
                             .params = {"*"},
                             .code = "findpropstrict trace\ngetlocal1\ncallpropvoid trace 1\nreturnvoid"}});
    auto p = play(movieWith({block}));
    ASSERT_TRUE(p->session);
    p->session->advance(2);
    EXPECT_EQ(joined(p->lines), "");
    p->session->advance(3);
    EXPECT_EQ(joined(p->lines), "late");
}

namespace {

// An uncaught error reads as a debugging player gives it: its text, then the frames it was thrown in.
TEST(As3Movie, UncaughtErrorShowsItsTextAndStack) {
    auto p = play(
        movieWith({mainClass("getlocal0\ncallpropvoid fail 0",
                             {{.name = "Main.fail", .code = "pushnull\ngetproperty x\npop\nreturnvoid"}})}));
    ASSERT_TRUE(p->session);
    EXPECT_EQ(joined(p->lines),
              "TypeError: Error #1009: Cannot access a property or method of a null object reference.|"
              "\tat Main.fail()|\tat Main()");
}

// getTimer counts the movie's time, as its timers do: a timeout of 250 ms at 12 frames a second
// runs on the third tick, when the movie is 250 ms old.
TEST(As3Movie, GetTimerCountsTheMoviesTime) {
    auto block =
        mainClass(R"(
        findpropstrict flash.utils::setTimeout
        getlocal0
        getproperty later
        pushshort 250
        callpropvoid flash.utils::setTimeout 2)",
                  {{.name = "Main.later",
                    .code = "findpropstrict trace\nfindpropstrict flash.utils::getTimer\n"
                            "callproperty flash.utils::getTimer 0\ncallpropvoid trace 1\nreturnvoid"}});
    auto p = play(movieWith({block}));
    ASSERT_TRUE(p->session);
    p->session->advance(5);
    EXPECT_EQ(joined(p->lines), "250");
}

} // namespace
