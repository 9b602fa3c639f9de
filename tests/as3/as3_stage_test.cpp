// The ActionScript 3 stage's settings as the player honours them: scaleMode and align fitting the
// stage into the output, stageWidth under noScale and RESIZE, displayState asking full screen as
// fscommand("fullscreen") asks it, and frameRate setting the movie's clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/as3/as3_test_movie.h"

namespace {

using namespace spoolmar;
using namespace spoolmar::as3test;
using avm2test::slot;

// stage.<property> = <Class>.<NAME>
std::string setStage(const std::string& property, const std::string& cls, const std::string& name) {
    return "getlocal0\ngetproperty stage\ngetlex flash.display::" + cls + "\ngetproperty " + name +
           "\nsetproperty " + property + "\n";
}

// trace("<label>" + stage.<a> + " " + stage.<b>)
std::string traceStage(const std::string& label, const std::string& a, const std::string& b) {
    return "findpropstrict trace\npushstring \"" + label + "\"\ngetlocal0\ngetproperty stage\ngetproperty " +
           a + "\nadd\npushstring \" \"\nadd\ngetlocal0\ngetproperty stage\ngetproperty " + b +
           "\nadd\ncallpropvoid trace 1\n";
}

// A 10 x 10 red square at the stage's top-left corner.
const std::string kRedCorner =
    "getlocal0\ngetproperty graphics\npushint 16711680\ncallpropvoid beginFill 1\n"
    "getlocal0\ngetproperty graphics\npushbyte 0\npushbyte 0\npushbyte 10\npushbyte 10\n"
    "callpropvoid drawRect 4\n";

QColor outputPixel(MovieSession& s, int width, int height, int x, int y) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    RenderOptions options;
    options.threads = 1;
    s.render(image, options);
    return image.pixelColor(x, y);
}

// The 100 x 100 stage in a 300 x 200 output: shown whole it is scaled 2 times and centred (the square
// at 50..70, 0..20); unscaled at the top left it stays 10 pixels wide at 0, 0, and stageWidth and
// stageHeight are the output's, a RESIZE telling each change after the first size.
TEST(As3Stage, ScaleModeAlignAndResize) {
    struct Case {
        const char* name;
        bool noScale;
        QPoint red, white;
        const char* traces;
    } cases[] = {
        {"shown whole", false, {60, 10}, {5, 5}, "showAll  100 100|frame 100 100"},
        {"unscaled at the top left",
         true,
         {5, 5},
         {15, 15},
         "noScale TL 100 100|resize 400 250|frame 400 250"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string ctor = kRedCorner;
        if (c.noScale) // the letters in any order and case
            ctor += setStage("scaleMode", "StageScaleMode", "NO_SCALE") +
                    "getlocal0\ngetproperty stage\npushstring \"lt\"\nsetproperty align\n";
        for (const char* type : {"resize", "enterFrame"})
            ctor += std::string("getlocal0\ngetproperty stage\npushstring \"") + type +
                    "\"\ngetlocal0\ngetproperty on_" + type + "\ncallpropvoid addEventListener 2\n";
        ctor +=
            "findpropstrict trace\ngetlocal0\ngetproperty stage\ngetproperty scaleMode\npushstring \" \"\n"
            "add\ngetlocal0\ngetproperty stage\ngetproperty align\nadd\npushstring \" \"\nadd\n"
            "getlocal0\ngetproperty stage\ngetproperty stageWidth\nadd\npushstring \" \"\nadd\n"
            "getlocal0\ngetproperty stage\ngetproperty stageHeight\nadd\ncallpropvoid trace 1\n";
        auto listener = [](const std::string& type, const std::string& label) {
            return avm2test::MethodDef{.name = "Main.on_" + type,
                                       .params = {"*"},
                                       .code = traceStage(label, "stageWidth", "stageHeight") + "returnvoid"};
        };
        auto p = play(
            movieWith({mainClass(ctor, {listener("resize", "resize "), listener("enterFrame", "frame ")})}));
        ASSERT_TRUE(p->session);
        p->session->setOutputSize(300, 200); // the first size the control gives
        EXPECT_EQ(outputPixel(*p->session, 300, 200, c.red.x(), c.red.y()), QColor(255, 0, 0));
        EXPECT_EQ(outputPixel(*p->session, 300, 200, c.white.x(), c.white.y()), QColor(255, 255, 255));
        p->session->setOutputSize(400, 250);
        p->session->advance(1);
        EXPECT_EQ(joined(p->lines), c.traces);
    }
}

// stage.displayState = FULL_SCREEN asks the player's full screen through its FSCommand route: taken,
// the state is full screen; with nothing to take it, the player says what it did not do.
TEST(As3Stage, DisplayStateAsksTheFullScreen) {
    for (bool taken : {true, false}) {
        SCOPED_TRACE(taken ? "taken" : "not taken");
        std::vector<std::string> lines, commands;
        MovieSession::Options options;
        options.scriptOutput = [&](const std::string& line) { lines.push_back(line); };
        options.fsCommand = [&, taken](std::string_view command, std::string_view args) {
            commands.push_back(std::string(command) + " " + std::string(args));
            return taken;
        };
        const std::string ctor =
            setStage("displayState", "StageDisplayState", "FULL_SCREEN") +
            "findpropstrict trace\ngetlocal0\ngetproperty stage\ngetproperty displayState\n"
            "callpropvoid trace 1\n";
        std::string error;
        auto session = MovieSession::fromBytes(movieWith({mainClass(ctor)}), &error, options);
        ASSERT_TRUE(session) << error;
        // A seek plays the constructor again without asking again.
        session->seek(0);
        EXPECT_EQ(joined(commands), "fullscreen true");
        EXPECT_EQ(joined(lines),
                  taken ? "fullScreen"
                        : "The movie asked fscommand(\"fullscreen\", \"true\"); this player does "
                          "nothing with it|normal");
    }
}

// stage.frameRate set to 25 makes a tick 40 ms: a 200 ms Timer fires on the fifth tick (on the
// third at the movie's own 12), and the session tells the control's clock the new rate. quality
// reads back in capitals.
TEST(As3Stage, FrameRateSetsTheClock) {
    const std::string ctor =
        "getlocal0\ngetproperty stage\npushbyte 25\nsetproperty frameRate\n"
        "getlocal0\ngetproperty stage\npushstring \"low\"\nsetproperty quality\n" +
        traceStage("", "frameRate", "quality") +
        "getlocal0\nfindpropstrict flash.utils::Timer\npushshort 200\npushbyte 1\n"
        "constructprop flash.utils::Timer 2\nsetproperty t\n"
        "getlocal0\ngetproperty t\npushstring \"timer\"\ngetlocal0\ngetproperty onTimer\n"
        "callpropvoid addEventListener 2\ngetlocal0\ngetproperty t\ncallpropvoid start 0\n";
    auto p = play(
        movieWith({mainClass(ctor,
                             {{.name = "Main.onTimer",
                               .params = {"*"},
                               .code = "findpropstrict trace\npushstring \"timer\"\ncallpropvoid trace 1\n"
                                       "returnvoid"}},
                             {slot("t")})}));
    ASSERT_TRUE(p->session);
    EXPECT_DOUBLE_EQ(p->session->frameRate(), 25);
    for (int tick = 1; tick <= 6; ++tick) {
        p->session->advance(1);
        p->lines.push_back(std::to_string(tick));
    }
    EXPECT_EQ(joined(p->lines), "25 LOW|1|2|3|4|timer|5|6");
}

} // namespace
