// Streams in an ActionScript 3 movie played from a folder of its own: a NetStream over
// NetConnection.connect(null) plays an FLV file beside the movie by the movie's clock (12 ticks a
// second, so tick k has its head at (k - 1) * 83.3 ms), its NET_STATUS codes and client calls in
// order, and a Video attached to it shows the picture at the head; URLStream reads a local file's
// bytes; sockets and capture devices answer as a player without network or devices.
#include <gtest/gtest.h>

#include <libavcodec/avcodec.h>

#include <QImage>
#include <QTemporaryDir>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/sound/sound_session.h"
#include "tests/as3/as3_test_movie.h"
#include "tests/video/flv_writer.h"

namespace {

using namespace spoolmar;
using namespace spoolmar::as3test;
namespace fs = std::filesystem;
using flvtest::Bytes;
using flvtest::FlvWriter;
using flvtest::patternFlv;

// Six video tags 100 ms apart (0 .. 500 ms) after the metadata; their pictures are not decoded here.
Bytes sixFrames() {
    FlvWriter w;
    w.metadata({{"duration", 0.6}, {"width", 32}, {"height", 24}});
    for (uint32_t t = 0; t <= 500; t += 100)
        w.tag(9, t, Bytes{uint8_t(t == 0 ? 0x12 : 0x22), 0, 0, 0});
    return w.bytes;
}

// One second of a steady level as 16-bit mono PCM at 44.1 kHz, in ten tags 100 ms apart.
Bytes toneFlv(int16_t level) {
    FlvWriter w;
    for (uint32_t t = 0; t < 1000; t += 100) {
        Bytes body{0x3E}; // PCM little-endian, 44 kHz, 16-bit, mono
        for (int i = 0; i < 4410; ++i)
            body.insert(body.end(), {uint8_t(level & 0xFF), uint8_t(uint16_t(level) >> 8)});
        w.tag(8, t, body);
    }
    return w.bytes;
}

// this.nc connected to null, this.ns on it: NET_STATUS traces "<code> <time in ms>", its client
// traces "meta <duration> <width> <height>" and "play <code>"; then `then`.
std::string streamSetUp(const std::string& then) {
    return R"(
        getlocal0
        findpropstrict flash.net::NetConnection
        constructprop flash.net::NetConnection 0
        setproperty nc
        getlocal0
        getproperty nc
        pushnull
        callpropvoid connect 1
        getlocal0
        findpropstrict flash.net::NetStream
        getlocal0
        getproperty nc
        constructprop flash.net::NetStream 1
        setproperty ns
        getlocal0
        getproperty ns
        pushstring "netStatus"
        getlocal0
        getproperty onStatus
        callpropvoid addEventListener 2
        getlocal0
        getproperty ns
        pushstring "onMetaData"
        getlocal0
        getproperty onMeta
        pushstring "onPlayStatus"
        getlocal0
        getproperty onPlay
        newobject 2
        setproperty client
    )" + then;
}

std::string playing(const std::string& url) {
    return "getlocal0\ngetproperty ns\npushstring \"" + url + "\"\ncallpropvoid play 1\n";
}

std::vector<avm2test::MethodDef> streamHandlers(std::vector<avm2test::MethodDef> more = {}) {
    more.push_back({.name = "Main.onStatus", .params = {"*"}, .code = traced(R"(
        getlocal1
        getproperty info
        getproperty code
        pushstring " "
        add
        getlex Math
        getlocal0
        getproperty ns
        getproperty time
        pushshort 1000
        multiply
        callproperty round 1
        add)") + "returnvoid"});
    more.push_back({.name = "Main.onMeta", .params = {"*"}, .code = traced(R"(
        pushstring "meta "
        getlocal1
        getproperty duration
        add
        pushstring " "
        add
        getlocal1
        getproperty width
        add
        pushstring " "
        add
        getlocal1
        getproperty height
        add)") + "returnvoid"});
    more.push_back({.name = "Main.onPlay",
                    .params = {"*"},
                    .code = traced("pushstring \"play \"\ngetlocal1\ngetproperty code\nadd") + "returnvoid"});
    return more;
}

class As3Streams : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        root_ = fs::path(dir_.path().toStdString());
        fs::create_directories(root_ / "movie");
        writeFile(root_ / "movie" / "clip.flv", sixFrames());
        writeFile(root_ / "outside.flv", sixFrames());
        std::ofstream(root_ / "movie" / "words.flv") << "not a video";
        writeFile(root_ / "movie" / "data.bin", {0x01, 0x02, 0x03, 0x04, 0xFF, 'h', 'i'});
        writeFile(root_ / "outside.bin", {0x01});
    }
    // Plays Main (its constructor `ctor`, its methods, its slots) from movie/main.swf.
    std::unique_ptr<Played> run(const std::string& ctor, std::vector<avm2test::MethodDef> methods = {},
                                std::vector<avm2test::TraitDef> traits = {}) {
        const fs::path path = root_ / "movie" / "main.swf";
        writeFile(path, movieWith({mainClass(ctor, std::move(methods), std::move(traits))}));
        return play({}, path.string());
    }
    std::vector<avm2test::TraitDef> streamSlots() { return {avm2test::slot("nc"), avm2test::slot("ns")}; }

    QTemporaryDir dir_;
    fs::path root_;
};

TEST_F(As3Streams, PlayTellsItsCodesInOrder) {
    const std::string start = "NetStream.Play.Start 0|meta 0.6 32 24|NetStream.Buffer.Full 0";
    const std::string end = "NetStream.Buffer.Flush 500|NetStream.Play.Stop 500|NetStream.Buffer.Empty "
                            "500|play NetStream.Play.Complete";
    struct Case {
        const char* name;
        std::string url;
        int ticks;
        std::string heard; // after the player's own line, when it says one
        std::string said;
    } cases[] = {
        // Tick 6 has the head at 417 ms, tick 7 at the last tag's 500.
        {"before the end", "clip.flv", 6, start, ""},
        {"to the end", "clip.flv", 7, start + "|" + end, ""},
        {"missing", "none.flv", 3, "NetStream.Play.StreamNotFound 0", "NetStream.play(\"none.flv\")"},
        {"outside the folder", "../outside.flv", 3, "NetStream.Play.StreamNotFound 0", "NetStream.play"},
        {"not an FLV file", "words.flv", 3, "NetStream.Play.StreamNotFound 0",
         "NetStream.play(\"words.flv\")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = run(streamSetUp(playing(c.url)), streamHandlers(), streamSlots());
        ASSERT_TRUE(p->session);
        // The player's line for a file it does not play is said within the call, the codes later.
        EXPECT_EQ(p->lines.size(), *c.said.c_str() ? 1u : 0u) << p->joined();
        p->session->advance(c.ticks);
        std::vector<std::string> lines = p->lines;
        if (*c.said.c_str()) {
            ASSERT_FALSE(lines.empty());
            EXPECT_NE(lines.front().find(c.said), std::string::npos) << lines.front();
            lines.erase(lines.begin());
        }
        EXPECT_EQ(joined(lines), c.heard);
    }
}

TEST_F(As3Streams, SeekPauseAndResumeTellTheirCodes) {
    // ENTER_FRAME counts ticks: the third seeks to 0.1 s, the fourth pauses, the fifth resumes. Each
    // code is heard on the next tick before the head moves on: Seek.Notify at 100 ms, the head then
    // 183 ms, held there while paused; from the sixth tick on 83 ms a tick to the end at the ninth.
    const std::string ctor = streamSetUp(playing("clip.flv") + R"(
        getlocal0
        pushstring "enterFrame"
        getlocal0
        getproperty onFrame
        callpropvoid addEventListener 2)");
    auto onFrame = avm2test::MethodDef{.name = "Main.onFrame", .params = {"*"}, .code = R"(
        getlocal0
        getlocal0
        getproperty count
        increment
        setproperty count
        getlocal0
        getproperty count
        pushbyte 3
        ifne notSeek
        getlocal0
        getproperty ns
        pushdouble 0.1
        callpropvoid seek 1
    notSeek:
        getlocal0
        getproperty count
        pushbyte 4
        ifne notPause
        getlocal0
        getproperty ns
        callpropvoid pause 0
    notPause:
        getlocal0
        getproperty count
        pushbyte 5
        ifne notResume
        getlocal0
        getproperty ns
        callpropvoid togglePause 0
    notResume:
        returnvoid)"};
    auto traits = streamSlots();
    traits.push_back(avm2test::slot("count", "int", "int:0"));
    auto p = run(ctor, streamHandlers({onFrame}), traits);
    ASSERT_TRUE(p->session);
    p->session->advance(9);
    EXPECT_EQ(p->joined(),
              "NetStream.Play.Start 0|meta 0.6 32 24|NetStream.Buffer.Full 0|"
              "NetStream.Seek.Notify 100|NetStream.Pause.Notify 183|NetStream.Unpause.Notify 183|"
              "NetStream.Buffer.Flush 500|NetStream.Play.Stop 500|NetStream.Buffer.Empty 500|"
              "play NetStream.Play.Complete");
}

TEST_F(As3Streams, AVideoShowsThePictureAtTheHead) {
    writeFile(root_ / "movie" / "pattern.flv", patternFlv(24));
    // A 32 x 24 Video at (10, 20) shows the 64 x 48 pictures at half their size; ENTER_FRAME traces
    // its size and the pictures'.
    const std::string ctor = streamSetUp(R"(
        getlocal0
        findpropstrict flash.media::Video
        pushbyte 32
        pushbyte 24
        constructprop flash.media::Video 2
        setproperty video
        getlocal0
        getproperty video
        pushbyte 10
        setproperty x
        getlocal0
        getproperty video
        pushbyte 20
        setproperty y
        getlocal0
        getlocal0
        getproperty video
        callpropvoid addChild 1
        getlocal0
        getproperty video
        getlocal0
        getproperty ns
        callpropvoid attachNetStream 1
        getlocal0
        pushstring "enterFrame"
        getlocal0
        getproperty onFrame
        callpropvoid addEventListener 2
        )" + playing("pattern.flv"));
    auto onFrame = avm2test::MethodDef{.name = "Main.onFrame", .params = {"*"}, .code = traced(R"(
        pushstring "size "
        getlocal0
        getproperty video
        getproperty width
        add
        pushstring " "
        add
        getlocal0
        getproperty video
        getproperty videoWidth
        add
        pushstring " "
        add
        getlocal0
        getproperty video
        getproperty videoHeight
        add)") + "returnvoid"};
    auto traits = streamSlots();
    traits.push_back(avm2test::slot("video"));
    // Ticks 4, 10 and 16 have the head at 250, 750 and 1250 ms: frames 2, 7 and 12.
    struct Case {
        int ticks, frame;
    } cases[] = {{4, 2}, {10, 7}, {16, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ticks);
        auto p = run(ctor, streamHandlers({onFrame}), traits);
        ASSERT_TRUE(p->session);
        p->session->advance(c.ticks);
        const QImage image = frameOf(*p->session);
        for (auto [x, y] : {std::pair{4, 40}, std::pair{60, 4}}) {
            const RGBA want = videotest::pattern(c.frame, x, y);
            const QColor got = image.pixelColor(10 + x / 2, 20 + y / 2);
            EXPECT_NEAR(got.red(), want.r, 16) << x << "," << y;
            EXPECT_NEAR(got.green(), want.g, 16) << x << "," << y;
            EXPECT_NEAR(got.blue(), want.b, 16) << x << "," << y;
        }
        // The square 4 pixels a frame on: white 4 pixels inside either edge, so a frame one before or
        // after would not do.
        const int left = videotest::squareLeft(c.frame, 64);
        for (int x : {left + 4, left + 11})
            EXPECT_GT(image.pixelColor(10 + x / 2, 20 + 12).green(), 200) << x;
        // Outside the video: the white stage.
        EXPECT_EQ(image.pixelColor(10 + 33, 20 + 5), QColor(255, 255, 255));
        // The pictures' size is known once one was drawn.
        p->lines.clear();
        p->session->advance(1);
        ASSERT_FALSE(p->lines.empty());
        EXPECT_EQ(p->lines.back(), "size 32 64 48");
    }
}

TEST_F(As3Streams, ItsAudioIsHeardWhileItPlays) {
    writeFile(root_ / "movie" / "tone.flv", toneFlv(8000));
    // The first tick starts the stream; its ENTER_FRAME then calls `method` (none: it plays on). The
    // loudest sample of a tenth of a second of the mix after three ticks.
    struct Case {
        const char* method;
        bool heard;
    } cases[] = {{"", true}, {"pause", false}, {"close", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        const std::string ctor = streamSetUp(playing("tone.flv") + R"(
            getlocal0
            pushstring "enterFrame"
            getlocal0
            getproperty onFrame
            callpropvoid addEventListener 2
            )");
        const std::string call =
            *c.method ? "getlocal0\ngetproperty ns\ncallpropvoid " + std::string(c.method) + " 0\n" : "";
        auto onFrame =
            avm2test::MethodDef{.name = "Main.onFrame", .params = {"*"}, .code = call + "returnvoid"};
        const fs::path path = root_ / "movie" / "main.swf";
        writeFile(path, movieWith({mainClass(ctor, streamHandlers({onFrame}), streamSlots())}));
        auto p = play({}, path.string(), SessionSound::Device);
        ASSERT_TRUE(p->session);
        p->session->advance(3);
        ASSERT_TRUE(p->session->sound());
        std::vector<int16_t> out(2 * 4410);
        p->session->sound()->movieSound().mix(out.data(), 4410);
        int most = 0;
        for (int16_t v : out)
            most = std::max(most, std::abs(int(v)));
        if (c.heard)
            EXPECT_GT(most, 4000);
        else
            EXPECT_EQ(most, 0);
    }
}

TEST_F(As3Streams, UrlStreamReadsALocalFile) {
    // COMPLETE reads the seven bytes 01 02 03 04 FF 'h' 'i': 0x0102 big-endian, then 0x0403 little-endian,
    // -1, "hi", with what is left before and after.
    const auto load = [](const std::string& url) {
        return std::string(R"(
        getlocal0
        findpropstrict flash.net::URLStream
        constructprop flash.net::URLStream 0
        setproperty us
        )") +
               [] {
                   std::string listen;
                   for (const char* type : {"open", "progress", "complete", "ioError", "securityError"})
                       listen += "getlocal0\ngetproperty us\npushstring \"" + std::string(type) +
                                 "\"\ngetlocal0\ngetproperty onEvent\ncallpropvoid addEventListener 2\n";
                   return listen;
               }() +
               "getlocal0\ngetproperty us\nfindpropstrict flash.net::URLRequest\npushstring \"" + url +
               "\"\nconstructprop flash.net::URLRequest 1\ncallpropvoid load 1\n";
    };
    auto onEvent = avm2test::MethodDef{.name = "Main.onEvent", .params = {"*"}, .code = traced(R"(
        getlocal1
        getproperty type
        getlocal1
        getproperty type
        pushstring "progress"
        ifstrictne notProgress
        pushstring " "
        getlocal1
        getproperty bytesLoaded
        add
        pushstring "/"
        add
        getlocal1
        getproperty bytesTotal
        add
        add
    notProgress:
        getlocal1
        getproperty type
        pushstring "complete"
        ifstrictne notComplete
        pushstring " "
        getlocal0
        getproperty us
        getproperty bytesAvailable
        add
        pushstring " "
        add
        getlocal0
        getproperty us
        callproperty readUnsignedShort 0
        add
        getlocal0
        getproperty us
        pushstring "littleEndian"
        setproperty endian
        pushstring " "
        add
        getlocal0
        getproperty us
        callproperty readShort 0
        add
        pushstring " "
        add
        getlocal0
        getproperty us
        callproperty readByte 0
        add
        pushstring " "
        add
        getlocal0
        getproperty us
        pushbyte 2
        callproperty readUTFBytes 1
        add
        pushstring " "
        add
        getlocal0
        getproperty us
        getproperty bytesAvailable
        add
        add
    notComplete:)") + "returnvoid"};
    struct Case {
        const char* url;
        std::string heard;
    } cases[] = {
        {"data.bin", "open|progress 7/7|complete 7 258 1027 -1 hi 0"},
        {"none.bin", "ioError"},
        {"../outside.bin", "securityError"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        auto p = run(load(c.url), {onEvent}, {avm2test::slot("us")});
        ASSERT_TRUE(p->session);
        std::vector<std::string> said = p->lines; // the player's line for a refused file
        p->lines.clear();
        p->session->advance(1);
        EXPECT_EQ(p->joined(), c.heard);
        EXPECT_EQ(said.size(), c.heard.starts_with("open") ? 0u : 1u) << joined(said);
    }
}

TEST_F(As3Streams, NoNetworkAndNoDevices) {
    auto onError = avm2test::MethodDef{.name = "Main.onError",
                                       .params = {"*"},
                                       .code = traced("getlocal1\ngetproperty type") + "returnvoid"};
    const auto connecting = [](const char* cls) {
        return std::string("findpropstrict flash.net::") + cls + "\nconstructprop flash.net::" + cls +
               " 0\nsetlocal1\ngetlocal1\npushstring \"ioError\"\ngetlocal0\ngetproperty onError\n"
               "callpropvoid addEventListener 2\ngetlocal1\npushstring \"example.org\"\npushshort 843\n"
               "callpropvoid connect 2\n" +
               traced("getlocal1\ngetproperty connected");
    };
    struct Case {
        const char* name;
        std::string code, heard;
    } cases[] = {
        {"Socket", connecting("Socket"),
         "The movie asked Socket.connect(\"example.org:843\"); this player makes no network connections, "
         "nothing was done|false|ioError"},
        {"XMLSocket", connecting("XMLSocket"),
         "The movie asked XMLSocket.connect(\"example.org:843\"); this player makes no network connections, "
         "nothing was done|false|ioError"},
        {"the events a player movie listens for",
         traced("getlex flash.events::AsyncErrorEvent\ngetproperty ASYNC_ERROR\n"
                "findpropstrict flash.events::FullScreenEvent\ngetlex flash.events::FullScreenEvent\n"
                "getproperty FULL_SCREEN\npushfalse\npushfalse\npushtrue\n"
                "constructprop flash.events::FullScreenEvent 4\ngetproperty fullScreen\nadd"),
         "asyncErrortrue"},
        {"Camera and Microphone",
         traced("pushstring \"\"\ngetlex flash.media::Camera\ngetproperty isSupported\nadd\n"
                "getlex flash.media::Camera\ngetproperty names\ngetproperty length\nadd\n"
                "getlex flash.media::Camera\ncallproperty getCamera 0\nadd\n"
                "getlex flash.media::Microphone\ngetproperty isSupported\nadd\n"
                "getlex flash.media::Microphone\ngetproperty names\ngetproperty length\nadd\n"
                "getlex flash.media::Microphone\ncallproperty getMicrophone 0\nadd"),
         "false0nullfalse0null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = run(c.code, {onError});
        ASSERT_TRUE(p->session);
        p->session->advance(1);
        EXPECT_EQ(p->joined(), c.heard);
    }
}

} // namespace
