// flash.media through the session: a Sound class linked to a DefineSound plays in the movie's mixer,
// its channel's position follows the clock and it hears SOUND_COMPLETE once the sound played out;
// SoundMixer.stopAll stops it first, and then nothing is heard of its end; a local MP3 file loads.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>

#include "engine/sound/sound_session.h"
#include "tests/as3/as3_test_movie.h"
#include "tests/sound/sound_test_support.h"

namespace {

using namespace spoolmar;
using namespace spoolmar::as3test;

// A third of a second at 11025 Hz: four ticks at the test movies' 12 frames a second.
constexpr uint32_t kSamples = 3675;

// Main plays the sound class Tone (linked to sound 5): `then` runs after play() with the channel in
// slot ch; the channel's SOUND_COMPLETE traces "complete" and its position in whole milliseconds.
std::vector<uint8_t> playingBlock(const std::string& then) {
    avm2test::AbcAssembler a;
    a.method({.name = "Main",
              .code = "getlocal0\npushscope\ngetlocal0\nconstructsuper 0\n"
                      "getlocal0\nfindpropstrict Tone\nconstructprop Tone 0\n"
                      "dup\ngetproperty length\nconvert_i\nsetlocal2\n"
                      "callproperty play 0\nsetproperty ch\n"
                      "getlocal0\ngetproperty ch\npushstring \"soundComplete\"\n"
                      "getlocal0\ngetproperty onDone\ncallpropvoid addEventListener 2\n" +
                      traced("pushstring \"length \"\ngetlocal2\nadd") + then + "returnvoid"});
    a.method({.name = "Main.onDone",
              .params = {"*"},
              .code = traced("pushstring \"complete \"\ngetlocal0\ngetproperty ch\ngetproperty position\n"
                             "convert_i\nadd") +
                      "returnvoid"});
    a.method({.name = "Tone", .code = "getlocal0\npushscope\ngetlocal0\nconstructsuper 0\nreturnvoid"});
    a.method({.name = "cinit", .code = "returnvoid"});
    a.method({.name = "cinit2", .code = "returnvoid"});
    a.cls({.name = "Main",
           .super = "flash.display::MovieClip",
           .flags = 0,
           .iinit = "Main",
           .cinit = "cinit",
           .instanceTraits = {avm2test::slot("ch"), avm2test::methodTrait("onDone", "Main.onDone")}});
    a.cls({.name = "Tone", .super = "flash.media::Sound", .flags = 0, .iinit = "Tone", .cinit = "cinit2"});
    a.method({.name = "init",
              .code = "getlocal0\npushscope\ngetlocal0\ngetlex flash.display::MovieClip\nnewclass Main\n"
                      "initproperty Main\ngetlocal0\ngetlex flash.media::Sound\nnewclass Tone\n"
                      "initproperty Tone\nreturnvoid"});
    a.script("init", {avm2test::classTrait("Main", "Main"), avm2test::classTrait("Tone", "Tone")});
    return a.bytes();
}

swf::Bytes soundMovie(const std::string& then) {
    return movieWith({playingBlock(then)}, 20,
                     [](swf::MovieWriter& m) {
                         m.tag(
                             uint16_t(TagCode::DefineSound),
                             soundtest::defineSound(5, soundtest::formatByte(3, 1, true, false), kSamples,
                                                    soundtest::pcm16(std::vector<int16_t>(kSamples, 4000))));
                     },
                     {{5, "Tone"}});
}

TEST(As3Sound, LinkedSoundCompletesAfterItsLength) {
    struct Case {
        const char* name;
        SessionSound sound;
        std::string then;
        std::string heard; // the lines over eight ticks
        int tick;          // the tick "complete" came on
    } cases[] = {
        {"through the mixer", SessionSound::Device, "", "length 333|complete 333", 4},
        {"without sound, by the clock", SessionSound::None, "", "length 333|complete 333", 4},
        {"stopped by SoundMixer.stopAll", SessionSound::Device,
         "getlex flash.media::SoundMixer\ncallpropvoid stopAll 0\n"
         "getlocal0\ngetproperty ch\ncallpropvoid stop 0\n",
         "length 333", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = play(soundMovie(c.then), {}, c.sound);
        ASSERT_TRUE(p->session);
        sound::SoundSession* heard = p->session->sound();
        EXPECT_EQ(heard != nullptr, c.sound == SessionSound::Device);
        int at = -1;
        for (int t = 1; t <= 8; ++t) {
            if (heard)
                heard->passTicks(1);
            p->session->advance(1);
            if (at < 0 && p->joined().find("complete") != std::string::npos)
                at = t;
        }
        EXPECT_EQ(p->joined(), c.heard);
        EXPECT_EQ(at, c.tick);
    }
}

} // namespace

namespace {

using namespace spoolmar;
using namespace spoolmar::as3test;

// 38 silent MPEG-1 Layer III frames (128 kbit/s at 44.1 kHz: 417 bytes, 1,152 samples each):
// 38 x 1152 / 44100 s = 992 ms.
std::vector<uint8_t> silentMp3() {
    std::vector<uint8_t> out;
    for (int k = 0; k < 38; ++k) {
        std::vector<uint8_t> frame(417, 0);
        frame[0] = 0xFF, frame[1] = 0xFB, frame[2] = 0x90, frame[3] = 0x00;
        out.insert(out.end(), frame.begin(), frame.end());
    }
    return out;
}

// Sound.load of a local MP3 beside the movie: COMPLETE on the next tick with its length from the
// frames; played, its channel completes by the clock (12 ticks of 83 ms); a file outside the
// folder is refused with IO_ERROR.
TEST(As3Sound, LoadedMp3FileLoadsAndPlaysOut) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string base = dir.path().toStdString();
    const auto mp3 = silentMp3();
    writeFile(base + "/tone.mp3", mp3);
    auto block = [](const std::string& url) {
        return mainClass(
            R"(
            getlocal0
            findpropstrict flash.media::Sound
            constructprop flash.media::Sound 0
            setproperty s
            getlocal0
            getproperty s
            pushstring "complete"
            getlocal0
            getproperty onLoaded
            callpropvoid addEventListener 2
            getlocal0
            getproperty s
            pushstring "ioError"
            getlocal0
            getproperty onLoaded
            callpropvoid addEventListener 2
            getlocal0
            getproperty s
            findpropstrict flash.net::URLRequest
            pushstring ")" +
                url + R"("
            constructprop flash.net::URLRequest 1
            callpropvoid load 1)",
            {{.name = "Main.onLoaded",
              .params = {"*"},
              .code = traced("getlocal1\ngetproperty type\npushstring \" \"\nadd\ngetlocal0\n"
                             "getproperty s\ngetproperty length\nconvert_i\nadd") +
                      "getlocal1\ngetproperty type\npushstring \"complete\"\nifne skip\n"
                      "getlocal0\ngetproperty s\ncallproperty play 0\npushstring \"soundComplete\"\n"
                      "getlocal0\ngetproperty onDone\ncallpropvoid addEventListener 2\nskip:\n"
                      "returnvoid"},
             {.name = "Main.onDone", .params = {"*"}, .code = traced("pushstring \"done\"") + "returnvoid"}},
            {avm2test::slot("s")});
    };
    struct Case {
        const char* url;
        std::string heard;
        int doneTick; // -1: never
    } cases[] = {
        {"tone.mp3", "complete 992", 13},
        {"../tone.mp3", "ioError 0", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const std::string path = base + "/sub/main.swf";
        std::filesystem::create_directories(base + "/sub");
        std::filesystem::copy_file(base + "/tone.mp3", base + "/sub/tone.mp3",
                                   std::filesystem::copy_options::overwrite_existing);
        const auto bytes = movieWith({block(c.url)});
        writeFile(path, bytes);
        auto p = play({}, path);
        ASSERT_TRUE(p->session);
        p->session->advance(1);
        const std::string after = p->joined();
        if (c.doneTick < 0) {
            ASSERT_EQ(p->lines.size(), 2u) << after;
            EXPECT_NE(p->lines[0].find("reads files only from the movie's own folder"), std::string::npos);
            EXPECT_EQ(p->lines[1], c.heard);
            continue;
        }
        EXPECT_EQ(after, c.heard);
        int at = -1;
        for (int t = 2; t <= 16 && at < 0; ++t) {
            p->session->advance(1);
            if (p->joined().find("done") != std::string::npos)
                at = t;
        }
        EXPECT_EQ(at, c.doneTick);
    }
}

} // namespace

namespace {

using namespace spoolmar;
using namespace spoolmar::as3test;

// Main plays Tone (a level of 4000) twice: ch at half volume on the left alone, ch2 as recorded.
// Each ENTER_FRAME traces ch's peaks and ch2's left one, then runs `then`.
std::vector<uint8_t> twoChannelsBlock(const std::string& then) {
    std::string block = R"(
        getlocal0
        findpropstrict Tone
        constructprop Tone 0
        pushbyte 0
        pushbyte 0
        findpropstrict flash.media::SoundTransform
        pushdouble 0.5
        pushbyte -1
        constructprop flash.media::SoundTransform 2
        callproperty play 3
        setproperty ch
        getlocal0
        findpropstrict Tone
        constructprop Tone 0
        callproperty play 0
        setproperty ch2
        getlocal0
        pushstring "enterFrame"
        getlocal0
        getproperty onFrame
        callpropvoid addEventListener 2)";
    avm2test::AbcAssembler a;
    a.method({.name = "Main",
              .code = "getlocal0\npushscope\ngetlocal0\nconstructsuper 0\n" + block + "\nreturnvoid"});
    a.method({.name = "Main.onFrame",
              .params = {"*"},
              .code = traced("getlocal0\ngetproperty ch\ngetproperty leftPeak\npushstring \" \"\nadd\n"
                             "getlocal0\ngetproperty ch\ngetproperty rightPeak\nadd\npushstring \" \"\nadd\n"
                             "getlocal0\ngetproperty ch2\ngetproperty leftPeak\nadd") +
                      then + "\nreturnvoid"});
    a.method({.name = "Tone", .code = "getlocal0\npushscope\ngetlocal0\nconstructsuper 0\nreturnvoid"});
    a.method({.name = "cinit", .code = "returnvoid"});
    a.method({.name = "cinit2", .code = "returnvoid"});
    a.cls({.name = "Main",
           .super = "flash.display::MovieClip",
           .flags = 0,
           .iinit = "Main",
           .cinit = "cinit",
           .instanceTraits = {avm2test::slot("ch"), avm2test::slot("ch2"),
                              avm2test::methodTrait("onFrame", "Main.onFrame")}});
    a.cls({.name = "Tone", .super = "flash.media::Sound", .flags = 0, .iinit = "Tone", .cinit = "cinit2"});
    a.method({.name = "init",
              .code = "getlocal0\npushscope\ngetlocal0\ngetlex flash.display::MovieClip\nnewclass Main\n"
                      "initproperty Main\ngetlocal0\ngetlex flash.media::Sound\nnewclass Tone\n"
                      "initproperty Tone\nreturnvoid"});
    a.script("init", {avm2test::classTrait("Main", "Main"), avm2test::classTrait("Tone", "Tone")});
    return a.bytes();
}

// The mix's left and right levels over a few frames (the tone is a constant level).
std::pair<int, int> mixedLevels(sound::SoundSession& s) {
    std::vector<int16_t> out(2 * 64);
    s.movieSound().mix(out.data(), 64);
    return {out[2 * 63], out[2 * 63 + 1]};
}

TEST(As3Sound, EachChannelHasItsOwnLevelsAndStop) {
    struct Case {
        const char* name;
        std::string then;
        std::pair<int, int> after; // the mix's levels once it ran
    } cases[] = {
        {"ch.stop() stops that playing alone",
         "getlocal0\ngetproperty ch\ncallpropvoid stop 0",
         {4000, 4000}},
        {"ch.soundTransform = (1, right)",
         "getlocal0\ngetproperty ch\nfindpropstrict flash.media::SoundTransform\npushbyte 1\npushbyte 1\n"
         "constructprop flash.media::SoundTransform 2\nsetproperty soundTransform",
         {4000, 8000}},
        {"SoundMixer.soundTransform = (0.5) scales both",
         "getlex flash.media::SoundMixer\nfindpropstrict flash.media::SoundTransform\npushdouble 0.5\n"
         "constructprop flash.media::SoundTransform 1\nsetproperty soundTransform",
         {3000, 2000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = play(movieWith({twoChannelsBlock(c.then)}, 20,
                                [](swf::MovieWriter& m) {
                                    m.tag(uint16_t(TagCode::DefineSound),
                                          soundtest::defineSound(
                                              5, soundtest::formatByte(3, 1, true, false), kSamples,
                                              soundtest::pcm16(std::vector<int16_t>(kSamples, 4000))));
                                },
                                {{5, "Tone"}}),
                      {}, SessionSound::Device);
        ASSERT_TRUE(p->session);
        sound::SoundSession* heard = p->session->sound();
        ASSERT_TRUE(heard);
        // 4000 x 0.5 on the left from ch, 4000 on both sides from ch2.
        EXPECT_EQ(mixedLevels(*heard), std::make_pair(6000, 4000));
        p->session->advance(1);
        ASSERT_FALSE(p->lines.empty());
        EXPECT_EQ(p->lines[0], "0.06103515625 0 0.1220703125") << "2000 and 4000 of 32768";
        EXPECT_EQ(mixedLevels(*heard), c.after);
    }
}

} // namespace
