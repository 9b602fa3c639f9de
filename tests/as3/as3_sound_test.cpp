// flash.media through the session: a Sound class linked to a DefineSound plays in the movie's mixer,
// its channel's position follows the clock and it hears SOUND_COMPLETE once the sound played out;
// SoundMixer.stopAll stops it first, and then nothing is heard of its end.
#include <gtest/gtest.h>

#include "engine/sound/sound_session.h"
#include "tests/as3/as3_test_movie.h"
#include "tests/sound/sound_test_support.h"

namespace {

using namespace as3test;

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
    return movieWith(
        playingBlock(then),
        [](swf::MovieWriter& m) {
            m.tag(uint16_t(TagCode::DefineSound),
                  soundtest::defineSound(5, soundtest::formatByte(3, 1, true, false), kSamples,
                                         soundtest::pcm16(std::vector<int16_t>(kSamples, 4000))));
        },
        {{5, "Tone"}}, 20);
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
