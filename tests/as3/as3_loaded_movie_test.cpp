// A movie loading an ActionScript 3 movie the test writes beside it: the child's document class is
// made as the Loader's content (drawing, tracing what it sees of its stage, root and LoaderInfo), its
// first frame's script runs, then the parent hears INIT and COMPLETE and finds the child's class
// through the child's ApplicationDomain; unloadAndStop silences its frame listeners and timers where
// unload leaves them running.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>

#include "engine/avm2/flash/as3_movie.h"
#include "tests/as3/as3_test_movie.h"

namespace {

using namespace spoolmar;
using namespace spoolmar::as3test;
using spoolmar::avm2::flash::As3Movie;
namespace fs = std::filesystem;

// A 10 x 10 stage at 24 frames a second whose document class Child draws a blue 10 x 10 square,
// traces "child <stage set> <root is it> <actionScriptVersion> <swfVersion>", gives frame 1 a script
// tracing "frame 1", and hears ENTER_FRAME ("tick") and a 1 ms Timer ("timer").
swf::Bytes childMovie() {
    const std::string ctor = R"(
        getlocal0
        getproperty graphics
        pushint 255
        callpropvoid beginFill 1
        getlocal0
        getproperty graphics
        pushbyte 0
        pushbyte 0
        pushbyte 10
        pushbyte 10
        callpropvoid drawRect 4
    )" + traced(R"(
        pushstring "child "
        getlocal0
        getproperty stage
        pushnull
        equals
        not
        add
        pushstring " "
        add
        getlocal0
        getproperty root
        getlocal0
        strictequals
        add
        pushstring " "
        add
        getlocal0
        getproperty loaderInfo
        getproperty actionScriptVersion
        add
        pushstring " "
        add
        getlocal0
        getproperty loaderInfo
        getproperty swfVersion
        add)") + R"(
        getlocal0
        pushbyte 0
        getlocal0
        getproperty frame1
        callpropvoid addFrameScript 2
        getlocal0
        pushstring "enterFrame"
        getlocal0
        getproperty onTick
        callpropvoid addEventListener 2
        findpropstrict flash.utils::Timer
        pushbyte 1
        constructprop flash.utils::Timer 1
        setlocal1
        getlocal1
        pushstring "timer"
        getlocal0
        getproperty onTimer
        callpropvoid addEventListener 2
        getlocal1
        callpropvoid start 0)";
    auto quiet = [](const char* name, const char* line) {
        return avm2test::MethodDef{.name = name,
                                   .params = {"*"},
                                   .optionals = {"null"},
                                   .code = traced(std::string("pushstring \"") + line + "\"") + "returnvoid"};
    };
    auto abc = documentClass(
        "Child", ctor,
        {quiet("Child.frame1", "frame 1"), quiet("Child.onTick", "tick"), quiet("Child.onTimer", "timer")});
    swf::MovieWriter m(10, {0, 200, 0, 200}, 24);
    m.fileAttributes(0x08);
    m.tag(82, doAbcBody(abc), true);
    m.tag(76, std::vector<uint8_t>{1, 0, 0, 0, 'C', 'h', 'i', 'l', 'd', 0});
    m.showFrame();
    return m.bytes();
}

class As3LoadedMovie : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        root_ = fs::path(dir_.path().toStdString());
        writeFile(root_ / "child.swf", childMovie());
    }
    std::unique_ptr<Played> run(const std::string& ctor, std::vector<avm2test::MethodDef> methods) {
        const fs::path path = root_ / "main.swf";
        writeFile(path, movieWith({mainClass(ctor, std::move(methods), {avm2test::slot("loader")})}));
        return play({}, path.string());
    }

    QTemporaryDir dir_;
    fs::path root_;
};

// this.loader: a Loader at x = 20 on the stage, its LoaderInfo's INIT, COMPLETE and UNLOAD heard by
// onInit, onDone and onUnload.
const std::string kMakeLoader = R"(
    getlocal0
    findpropstrict flash.display::Loader
    constructprop flash.display::Loader 0
    setproperty loader
    getlocal0
    getproperty loader
    pushbyte 20
    setproperty x
    getlocal0
    getlocal0
    getproperty loader
    callpropvoid addChild 1
    getlocal0
    getproperty loader
    getproperty contentLoaderInfo
    pushstring "init"
    getlocal0
    getproperty onInit
    callpropvoid addEventListener 2
    getlocal0
    getproperty loader
    getproperty contentLoaderInfo
    pushstring "complete"
    getlocal0
    getproperty onDone
    callpropvoid addEventListener 2
    getlocal0
    getproperty loader
    getproperty contentLoaderInfo
    pushstring "unload"
    getlocal0
    getproperty onUnload
    callpropvoid addEventListener 2
)";

// The request for child.swf on the stack.
const std::string kChildRequest =
    "findpropstrict flash.net::URLRequest\npushstring \"child.swf\"\nconstructprop flash.net::URLRequest 1\n";

// COMPLETE traces "complete <content is the child domain's Child> <frameRate> <width> <type>", then
// runs `after`.
std::vector<avm2test::MethodDef> handlers(const std::string& after = "") {
    return {
        {.name = "Main.onInit", .params = {"*"}, .code = traced("pushstring \"init\"") + "returnvoid"},
        {.name = "Main.onUnload", .params = {"*"}, .code = traced("pushstring \"unload\"") + "returnvoid"},
        {.name = "Main.onDone", .params = {"*"}, .code = traced(R"(
                 pushstring "complete "
                 getlocal1
                 getproperty target
                 getproperty content
                 getlocal1
                 getproperty target
                 getproperty applicationDomain
                 pushstring "Child"
                 callproperty getDefinition 1
                 istypelate
                 add
                 pushstring " "
                 add
                 getlocal1
                 getproperty target
                 getproperty frameRate
                 add
                 pushstring " "
                 add
                 getlocal1
                 getproperty target
                 getproperty width
                 add
                 pushstring " "
                 add
                 getlocal1
                 getproperty target
                 getproperty contentType
                 add)") + after + "returnvoid"},
        // URLLoader's COMPLETE: its bytes go to loadBytes.
        {.name = "Main.onRead",
         .params = {"*"},
         .code = "getlocal0\ngetproperty loader\ngetlocal1\ngetproperty target\ngetproperty data\n"
                 "callpropvoid loadBytes 1\nreturnvoid"}};
}

TEST_F(As3LoadedMovie, ChildDocumentClassRunsAsTheLoadersContent) {
    const std::string readBytes = R"(
        findpropstrict flash.net::URLLoader
        constructprop flash.net::URLLoader 0
        setlocal1
        getlocal1
        pushstring "binary"
        setproperty dataFormat
        getlocal1
        pushstring "complete"
        getlocal0
        getproperty onRead
        callpropvoid addEventListener 2
        getlocal1
    )" + kChildRequest + "callpropvoid load 1\n";
    struct Case {
        const char* name;
        std::string start;
        int ticks; // until the content is made
    } cases[] = {
        {"load", "getlocal0\ngetproperty loader\n" + kChildRequest + "callpropvoid load 1\n", 1},
        {"loadBytes", readBytes, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = run(kMakeLoader + c.start, handlers());
        ASSERT_TRUE(p->session);
        p->session->advance(c.ticks - 1);
        EXPECT_EQ(p->joined(), "");
        p->session->advance(1);
        // Made, its first frame's script, the loader's events, then the tick's ENTER_FRAME (its timer
        // falls due on the next tick).
        EXPECT_EQ(p->joined(), "child true true 3 10|frame 1|init|complete true 24 10 "
                               "application/x-shockwave-flash|tick");
        EXPECT_EQ(pixel(*p->session, 25, 5), QColor(0, 0, 255));
        EXPECT_EQ(pixel(*p->session, 35, 5), QColor(255, 255, 255));
    }
}

TEST_F(As3LoadedMovie, UnloadAndStopSilencesTheChild) {
    struct Case {
        const char* call;
        const char* heardAfter; // over the two ticks after the unload
    } cases[] = {
        {"unload", "timer|tick|timer|tick"},
        {"unloadAndStop", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        auto p =
            run(kMakeLoader + "getlocal0\ngetproperty loader\n" + kChildRequest + "callpropvoid load 1\n",
                handlers(std::string("getlocal0\ngetproperty loader\ncallpropvoid ") + c.call + " 0\n"));
        ASSERT_TRUE(p->session);
        p->session->advance(1);
        EXPECT_EQ(pixel(*p->session, 25, 5), QColor(255, 255, 255)) << p->joined();
        EXPECT_NE(std::find(p->lines.begin(), p->lines.end(), "unload"), p->lines.end()) << p->joined();
        p->lines.clear();
        p->session->advance(2);
        EXPECT_EQ(p->joined(), c.heardAfter);
    }
}

// A movie that loads itself loads at most kMaxLoadNesting deep: the next load is refused with the
// player's line, and nothing else goes wrong.
TEST_F(As3LoadedMovie, SelfLoadingMovieStopsAtTheNestingLimit) {
    const std::string ctor = traced("pushstring \"again\"") + R"(
        findpropstrict flash.display::Loader
        constructprop flash.display::Loader 0
        setlocal1
        getlocal0
        getlocal1
        callpropvoid addChild 1
        getlocal1
        findpropstrict flash.net::URLRequest
        pushstring "again.swf"
        constructprop flash.net::URLRequest 1
        callpropvoid load 1)";
    swf::MovieWriter again(10, {0, 200, 0, 200}, 24);
    again.fileAttributes(0x08);
    again.tag(82, doAbcBody(documentClass("Again", ctor)), true);
    again.tag(76, std::vector<uint8_t>{1, 0, 0, 0, 'A', 'g', 'a', 'i', 'n', 0});
    again.showFrame();
    writeFile(root_ / "again.swf", again.bytes());
    const fs::path path = root_ / "main.swf";
    writeFile(path, movieWith({mainClass(R"(
        findpropstrict flash.display::Loader
        constructprop flash.display::Loader 0
        setlocal1
        getlocal0
        getlocal1
        callpropvoid addChild 1
        getlocal1
        findpropstrict flash.net::URLRequest
        pushstring "again.swf"
        constructprop flash.net::URLRequest 1
        callpropvoid load 1)")}));
    auto p = play({}, path.string());
    ASSERT_TRUE(p->session);
    p->session->advance(12);
    const auto made = std::count(p->lines.begin(), p->lines.end(), std::string("again"));
    EXPECT_EQ(made, As3Movie::kMaxLoadNesting) << p->joined();
    EXPECT_NE(p->joined().find("go at most 8 deep"), std::string::npos) << p->joined();
}

// An ActionScript 1/2 movie loads as an AVM1Movie: it plays (its green square shows) and tells its
// versions, its own scripts out of reach.
TEST_F(As3LoadedMovie, OlderMovieIsAnAvm1Movie) {
    swf::MovieWriter green(8, {0, 200, 0, 200}, 12);
    swf::ShapeBuilder square;
    square.rectangle(0, 0, 200, 200, square.addFill(swf::solid({0, 255, 0, 255})));
    green.defineShape(1, square);
    green.place({.depth = 1, .character = uint16_t(1)});
    green.showFrame();
    writeFile(root_ / "green.swf", green.bytes());
    auto methods = handlers();
    methods[2].code = traced(R"(
        getlocal1
        getproperty target
        getproperty content
        getlex flash.display::AVM1Movie
        istypelate
        pushstring " "
        add
        getlocal1
        getproperty target
        getproperty actionScriptVersion
        add
        pushstring " "
        add
        getlocal1
        getproperty target
        getproperty swfVersion
        add)") + "returnvoid";
    ASSERT_EQ(methods[2].name, "Main.onDone");
    auto p = run(kMakeLoader + "getlocal0\ngetproperty loader\nfindpropstrict flash.net::URLRequest\n"
                               "pushstring \"green.swf\"\nconstructprop flash.net::URLRequest 1\n"
                               "callpropvoid load 1\n",
                 methods);
    ASSERT_TRUE(p->session);
    p->session->advance(1);
    EXPECT_EQ(p->joined(), "init|true 2 8");
    EXPECT_EQ(pixel(*p->session, 25, 5), QColor(0, 255, 0));
}

// The common pattern: COMPLETE's listener adds the Loader's content to the document, from a Loader
// off the stage (the child was made without a stage or root) or on it; it draws where it now stands.
TEST_F(As3LoadedMovie, ContentMovesOutOfItsLoader) {
    std::string offStage = kMakeLoader;
    const std::string adding =
        "    getlocal0\n    getlocal0\n    getproperty loader\n    callpropvoid addChild 1\n";
    offStage.erase(offStage.find(adding), adding.size());
    struct Case {
        const char* name;
        std::string make;
        const char* made; // the child's first line
    } cases[] = {
        {"Loader off the stage", offStage, "child false false 3 10"},
        {"Loader on the stage", kMakeLoader, "child true true 3 10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = run(c.make + "getlocal0\ngetproperty loader\n" + kChildRequest + "callpropvoid load 1\n",
                     handlers("getlocal0\ngetlocal1\ngetproperty target\ngetproperty content\n"
                              "callpropvoid addChild 1\n"));
        ASSERT_TRUE(p->session);
        p->session->advance(1);
        ASSERT_FALSE(p->lines.empty());
        EXPECT_EQ(p->lines[0], c.made);
        EXPECT_EQ(pixel(*p->session, 5, 5), QColor(0, 0, 255)) << p->joined();
        EXPECT_EQ(pixel(*p->session, 25, 5), QColor(255, 255, 255));
        p->lines.clear();
        p->session->advance(1);
        EXPECT_EQ(p->joined(), "timer|tick") << "it plays on where it stands";
    }
}

} // namespace
