// Loading through the session from a movie in a folder of its own: Loader shows a local image or
// movie as its child and its LoaderInfo hears COMPLETE on the next tick; a path outside the folder is
// refused with the player's line and IO_ERROR; URLLoader reads a text file and variables;
// navigateToURL is refused; the system classes answer as a desktop player.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

#include "tests/as3/as3_test_movie.h"

namespace {

using namespace spoolmar;
using namespace spoolmar::as3test;
namespace fs = std::filesystem;

class As3Loading : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        root_ = fs::path(dir_.path().toStdString());
        fs::create_directories(root_ / "movie" / "assets");
        // A 10 x 10 red PNG beside the movie, a blue one outside its folder.
        QImage red(10, 10, QImage::Format_ARGB32);
        red.fill(QColor(255, 0, 0));
        ASSERT_TRUE(red.save(QString::fromStdString((root_ / "movie" / "assets" / "red.png").string())));
        red.fill(QColor(0, 0, 255));
        ASSERT_TRUE(red.save(QString::fromStdString((root_ / "outside.png").string())));
        // A movie of a 10 x 10 green square.
        swf::MovieWriter green(8, {0, 200, 0, 200}, 12);
        swf::ShapeBuilder square;
        square.rectangle(0, 0, 200, 200, square.addFill(swf::solid({0, 255, 0, 255})));
        green.defineShape(1, square);
        green.place({.depth = 1, .character = uint16_t(1)});
        green.showFrame();
        writeFile(root_ / "movie" / "green.swf", green.bytes());
        std::ofstream(root_ / "movie" / "words.txt") << "some words";
        std::ofstream(root_ / "movie" / "vars.txt") << "name=spool%20mar&count=3";
    }
    // Plays Main (its constructor `ctor`, its methods) from movie/main.swf.
    std::unique_ptr<Played> run(const std::string& ctor, std::vector<avm2test::MethodDef> methods = {},
                                std::vector<avm2test::TraitDef> traits = {}) {
        const fs::path path = root_ / "movie" / "main.swf";
        writeFile(path, movieWith({mainClass(ctor, std::move(methods), std::move(traits))}));
        return play({}, path.string());
    }

    QTemporaryDir dir_;
    fs::path root_;
};

// loader (local 1) at x = 20, its LoaderInfo's COMPLETE tracing the content's type and width, its
// IO_ERROR tracing "io error", then load(url).
std::string loading(const std::string& url) {
    return R"(
        findpropstrict flash.display::Loader
        constructprop flash.display::Loader 0
        setlocal1
        getlocal1
        pushbyte 20
        setproperty x
        getlocal0
        getlocal1
        callpropvoid addChild 1
        getlocal1
        getproperty contentLoaderInfo
        pushstring "complete"
        getlocal0
        getproperty onDone
        callpropvoid addEventListener 2
        getlocal1
        getproperty contentLoaderInfo
        pushstring "ioError"
        getlocal0
        getproperty onError
        callpropvoid addEventListener 2
        getlocal1
        findpropstrict flash.net::URLRequest
        pushstring ")" +
           url + R"("
        constructprop flash.net::URLRequest 1
        callpropvoid load 1)";
}

std::vector<avm2test::MethodDef> loadHandlers() {
    return {
        {.name = "Main.onDone",
         .params = {"*"},
         .code =
             traced("pushstring \"complete \"\ngetlocal1\ngetproperty target\ngetproperty contentType\nadd\n"
                    "pushstring \" \"\nadd\ngetlocal1\ngetproperty target\ngetproperty width\nadd") +
             "returnvoid"},
        {.name = "Main.onError", .params = {"*"}, .code = traced("pushstring \"io error\"") + "returnvoid"}};
}

TEST_F(As3Loading, LoaderShowsLocalFilesAndRefusesOthers) {
    struct Case {
        const char* url;
        std::string heard; // after one tick
        QColor at25x5;     // the content's pixel, 5 pixels into it
    } cases[] = {
        {"assets/red.png", "complete image/png 10", QColor(255, 0, 0)},
        {"green.swf", "complete application/x-shockwave-flash 10", QColor(0, 255, 0)},
        {"../outside.png",
         "The movie asked Loader.load(\"../outside.png\"); this player reads files only from the movie's own "
         "folder and the folders below it|io error",
         QColor(255, 255, 255)},
        {"missing.png", "", QColor(255, 255, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        auto p = run(loading(c.url), loadHandlers());
        ASSERT_TRUE(p->session);
        p->session->advance(1);
        if (std::string(c.url) == "missing.png") {
            ASSERT_EQ(p->lines.size(), 2u) << p->joined();
            EXPECT_NE(p->lines[0].find("missing.png"), std::string::npos) << p->lines[0];
            EXPECT_EQ(p->lines[1], "io error");
        } else {
            EXPECT_EQ(p->joined(), c.heard);
        }
        EXPECT_EQ(frameOf(*p->session).pixelColor(25, 5), c.at25x5);
        EXPECT_EQ(frameOf(*p->session).pixelColor(15, 5), QColor(255, 255, 255)) << "left of the loader";
    }
}

// A loaded image's content is a Bitmap whose BitmapData holds the picture: its pixels read, and
// painted over, the loader shows what was painted.
TEST_F(As3Loading, LoadedImageIsABitmapOfItsPixels) {
    auto p =
        run(loading("assets/red.png"),
            {{.name = "Main.onDone",
              .params = {"*"},
              .code = "getlocal1\ngetproperty target\ngetproperty content\ngetproperty bitmapData\n"
                      "coerce_a\nsetlocal2\n" +
                      traced("getlocal2\npushbyte 3\npushbyte 3\ncallproperty getPixel32 2\npushint 16\n"
                             "callproperty toString 1") +
                      "getlocal2\ngetlocal2\ngetproperty rect\npushuint 4278190335\ncallpropvoid fillRect 2\n"
                      "returnvoid"},
             {.name = "Main.onError", .params = {"*"}, .code = "returnvoid"}});
    ASSERT_TRUE(p->session);
    p->session->advance(1);
    EXPECT_EQ(p->joined(), "ffff0000");
    EXPECT_EQ(frameOf(*p->session).pixelColor(25, 5), QColor(0, 0, 255));
}

TEST_F(As3Loading, UrlLoaderReadsTextAndVariables) {
    const std::string start = R"(
        findpropstrict flash.net::URLLoader
        constructprop flash.net::URLLoader 0
        setlocal1
        getlocal1
        pushstring "complete"
        getlocal0
        getproperty onDone
        callpropvoid addEventListener 2
        getlocal1
    )";
    const std::string request =
        "findpropstrict flash.net::URLRequest\npushstring \"%s\"\nconstructprop flash.net::URLRequest 1\n";
    auto requestOf = [&](const std::string& url) {
        std::string r = request;
        r.replace(r.find("%s"), 2, url);
        return r;
    };
    struct Case {
        const char* name;
        std::string ctor, done, heard;
    } cases[] = {
        {"text", start + requestOf("words.txt") + "callpropvoid load 1\n",
         traced("getlocal1\ngetproperty target\ngetproperty data"), "some words"},
        {"variables",
         start +
             "getlex flash.net::URLLoaderDataFormat\ngetproperty VARIABLES\nsetproperty dataFormat\n"
             "getlocal1\n" +
             requestOf("vars.txt") + "callpropvoid load 1\n",
         traced("getlocal1\ngetproperty target\ngetproperty data\ngetproperty name\npushstring \" \"\nadd\n"
                "getlocal1\ngetproperty target\ngetproperty data\ngetproperty count\nadd"),
         "spool mar 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = run(c.ctor, {{.name = "Main.onDone", .params = {"*"}, .code = c.done + "returnvoid"}});
        ASSERT_TRUE(p->session);
        EXPECT_EQ(p->joined(), "") << "COMPLETE comes on the next tick";
        p->session->advance(1);
        EXPECT_EQ(p->joined(), c.heard);
    }
}

// The outside world, one line each: what the player says or answers.
TEST_F(As3Loading, OutsideWorldAnswers) {
    struct Case {
        const char* name;
        std::string code, heard;
    } cases[] = {
        {"navigateToURL refused",
         "findpropstrict flash.net::navigateToURL\nfindpropstrict flash.net::URLRequest\n"
         "pushstring \"mailto:someone\"\nconstructprop flash.net::URLRequest 1\n"
         "callpropvoid flash.net::navigateToURL 1\n",
         "The movie asked navigateToURL(\"mailto:someone\"); this player opens nothing outside the movie"},
        {"ExternalInterface",
         traced("pushstring \"\"\ngetlex flash.external::ExternalInterface\n"
                "getproperty available\nadd\n"
                "getlex flash.external::ExternalInterface\npushstring \"f\"\n"
                "callproperty call 1\nadd"),
         "falsenull"},
        {"Capabilities",
         traced("getlex flash.system::Capabilities\ngetproperty os\n"
                "getlex flash.system::Capabilities\ngetproperty playerType\nadd\n"
                "getlex flash.system::Capabilities\ngetproperty version\nadd"),
         "LinuxStandAloneLNX 10,3,0,0"},
        {"ApplicationDomain",
         traced("pushstring \"\"\ngetlex flash.system::ApplicationDomain\ngetproperty currentDomain\n"
                "pushstring \"Main\"\ncallproperty hasDefinition 1\nadd\n"
                "getlex flash.system::ApplicationDomain\ngetproperty currentDomain\n"
                "pushstring \"nothing.Here\"\ncallproperty hasDefinition 1\nadd\n"
                "getlex flash.system::ApplicationDomain\ngetproperty currentDomain\n"
                "pushstring \"flash.display.Sprite\"\ncallproperty getDefinition 1\n"
                "getlex flash.display::Sprite\nstrictequals\nadd"),
         "truefalsetrue"},
        {"Security accepted",
         "getlex flash.system::Security\npushstring \"*\"\ncallpropvoid allowDomain 1\n"
         "getlex flash.ui::Mouse\ncallpropvoid hide 0\n",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = run(c.code);
        ASSERT_TRUE(p->session);
        EXPECT_EQ(p->joined(), c.heard);
    }
}

} // namespace

namespace {

using namespace spoolmar;
using namespace spoolmar::as3test;

// SharedObject.getLocal("prefs") round trip: one run sets and flushes its data, the next reads it
// back from the file under XDG_DATA_HOME; clear removes it.
TEST_F(As3Loading, SharedObjectKeepsItsDataBetweenRuns) {
    const fs::path data = root_ / "data";
    ASSERT_EQ(setenv("XDG_DATA_HOME", data.c_str(), 1), 0);
    const std::string so =
        "getlex flash.net::SharedObject\npushstring \"prefs\"\ncallproperty getLocal 1\nsetlocal1\n";
    const std::string write =
        so +
        "getlocal1\ngetproperty data\npushbyte 42\nsetproperty score\n"
        "getlocal1\ngetproperty data\npushstring \"ann\"\nsetproperty name\n"
        "getlocal1\ngetproperty data\npushbyte 1\npushbyte 2\nnewarray 2\nsetproperty list\n" +
        traced("getlocal1\ncallproperty flush 0");
    const std::string readBack =
        so + traced("getlocal1\ngetproperty data\ngetproperty score\npushstring \" \"\nadd\n"
                    "getlocal1\ngetproperty data\ngetproperty name\nadd\npushstring \" \"\n"
                    "add\ngetlocal1\ngetproperty data\ngetproperty list\n"
                    "getproperty length\nadd");
    EXPECT_EQ(run(write)->joined(), "flushed");
    const fs::path store = data / "spoolmar" / "shared-objects" /
                           fs::weakly_canonical(root_ / "movie" / "main.swf").relative_path() / "prefs.amf";
    EXPECT_TRUE(fs::is_regular_file(store)) << store;
    EXPECT_EQ(run(readBack)->joined(), "42 ann 2");
    EXPECT_EQ(run(so + "getlocal1\ncallpropvoid clear 0\n")->joined(), "");
    EXPECT_FALSE(fs::exists(store));
    EXPECT_EQ(run(so + traced("getlocal1\ngetproperty data\ngetproperty score"))->joined(), "undefined")
        << "a cleared object reads empty";
}

// Data changed and not flushed is written when the movie closes; data only read leaves no file.
TEST_F(As3Loading, SharedObjectChangedIsKeptAtClose) {
    const fs::path data = root_ / "data";
    ASSERT_EQ(setenv("XDG_DATA_HOME", data.c_str(), 1), 0);
    auto so = [](const char* name) {
        return std::string("getlex flash.net::SharedObject\npushstring \"") + name +
               "\"\ncallproperty getLocal 1\nsetlocal1\n";
    };
    const fs::path stores = data / "spoolmar" / "shared-objects" /
                            fs::weakly_canonical(root_ / "movie" / "main.swf").relative_path();
    EXPECT_EQ(run(so("prefs") + "getlocal1\ngetproperty data\npushbyte 7\nsetproperty score\n")->joined(),
              "");
    EXPECT_TRUE(fs::is_regular_file(stores / "prefs.amf"));
    EXPECT_EQ(run(so("prefs") + traced("getlocal1\ngetproperty data\ngetproperty score"))->joined(), "7");
    EXPECT_EQ(run(so("other") + traced("getlocal1\ngetproperty data\ngetproperty score"))->joined(),
              "undefined");
    EXPECT_FALSE(fs::exists(stores / "other.amf")) << "nothing changed, nothing written";
}

} // namespace

namespace {

using namespace spoolmar;
using namespace spoolmar::as3test;

// URLLoader reads the PNG as bytes; Loader.loadBytes shows them as it shows a loaded file.
TEST_F(As3Loading, LoadBytesShowsWhatUrlLoaderRead) {
    auto p = run(R"(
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
        findpropstrict flash.net::URLRequest
        pushstring "assets/red.png"
        constructprop flash.net::URLRequest 1
        callpropvoid load 1)",
                 {{.name = "Main.onRead", .params = {"*"}, .code = R"(
        findpropstrict flash.display::Loader
        constructprop flash.display::Loader 0
        setlocal2
        getlocal2
        pushbyte 20
        setproperty x
        getlocal0
        getlocal2
        callpropvoid addChild 1
        getlocal2
        getlocal1
        getproperty target
        getproperty data
        callpropvoid loadBytes 1
        returnvoid)"}});
    ASSERT_TRUE(p->session);
    p->session->advance(1);
    EXPECT_EQ(p->joined(), "");
    EXPECT_EQ(frameOf(*p->session).pixelColor(25, 5), QColor(255, 0, 0));
    EXPECT_EQ(frameOf(*p->session).pixelColor(35, 5), QColor(255, 255, 255));
}

} // namespace
