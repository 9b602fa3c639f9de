// Movies written with the test SWF writer, read by the engine, played by its Player and their sound
// written out as a WAV file: an event sound started on a frame with loops and an envelope and cut by a
// sync stop on a later frame, and a sprite's stream that plays while the sprite is on the stage.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/io/movie_reader.h"
#include "engine/player/player.h"
#include "engine/sound/soundtrack_export.h"
#include "tests/sound/sound_test_support.h"

using namespace spoolmar;
using namespace soundtest;

namespace {

constexpr size_t kTick = 1764; // output frames a tick at 25 fps

struct Played {
    std::vector<int16_t> samples; // the WAV's, stereo
    sound::SoundtrackReport report;
};

// Loads the movie, plays `ticks` ticks with the Player and returns what the soundtrack export wrote.
Played play(const swf::MovieWriter& writer, int64_t ticks) {
    auto bytes = writer.bytes();
    auto loaded = LoadMovie(bytes);
    EXPECT_TRUE(loaded) << loaded.error();
    auto movie = std::make_shared<const Movie>(std::move(loaded.value()));
    sound::PlayerSound sound(movie);
    Player player(movie);
    sound.addPlayerEvents(player.events());
    const auto wav =
        std::filesystem::temp_directory_path() / ("spoolmar-track-" + std::to_string(getpid()) + ".wav");
    auto report = sound::exportSoundtrack(
        sound,
        [&] {
            player.step();
            sound.addPlayerEvents(player.events());
        },
        [&] { return player.currentFrame(); }, movie->playableFrames(), wav.string(), ticks);
    EXPECT_TRUE(report) << report.error();
    std::ifstream f(wav, std::ios::binary);
    std::vector<char> raw((std::istreambuf_iterator<char>(f)), {});
    std::filesystem::remove(wav);
    Played p;
    for (size_t i = 44; i + 1 < raw.size(); i += 2)
        p.samples.push_back(int16_t(uint8_t(raw[i]) | uint8_t(raw[i + 1]) << 8));
    if (report)
        p.report = *report;
    return p;
}

TEST(PlayerSound, EventSoundOnAFrameWithLoopsEnvelopeAndSyncStop) {
    swf::MovieWriter movie(6, {0, 2000, 0, 2000}, 25.0);
    // Sound 1: 0.1 s of 1 kHz at 22.05 kHz.
    movie.tag(uint16_t(TagCode::DefineSound),
              defineSound(1, formatByte(3, 2, true, false), 2205, pcm16(tone(1000, 22050, 2205, 10000))));
    SoundInfo loud;
    loud.loopCount = 10;                                // 1 s in all
    loud.envelope = {{0, 32768, 0}, {44100, 32768, 0}}; // left only
    SoundInfo stop;
    stop.syncStop = true;
    movie.showFrame(2);
    movie.tag(uint16_t(TagCode::StartSound), startSound(1, loud)); // frame 2
    movie.showFrame(8);
    movie.tag(uint16_t(TagCode::StartSound), startSound(1, stop)); // frame 10
    movie.showFrame(20);

    Played p = play(movie, 30);
    ASSERT_EQ(p.samples.size(), 2 * 30 * kTick);
    EXPECT_EQ(p.report.framesStepped, 29);
    EXPECT_EQ(peak(p.samples, 2, 0, 0, 2 * kTick), 0) << "silent before frame 2";
    EXPECT_NEAR(rms(p.samples, 2, 0, 2 * kTick, 8 * kTick), 10000 / std::sqrt(2.0), 150);
    EXPECT_EQ(peak(p.samples, 2, 1), 0) << "the envelope keeps the right side silent";
    const std::span<const int16_t> heard(p.samples.data() + 2 * 2 * kTick, 2 * 8 * kTick);
    EXPECT_NEAR(frequency(heard, 2, 0, 44100), 1000, 10);
    EXPECT_EQ(peak(p.samples, 2, 0, 10 * kTick), 0) << "the sync stop on frame 10 ends it";
}

TEST(PlayerSound, SpriteStreamPlaysWhileTheSpriteIsOnStage) {
    swf::MovieWriter movie(6, {0, 2000, 0, 2000}, 25.0);
    swf::Sprite sprite;
    sprite.tag(uint16_t(TagCode::SoundStreamHead2), streamHead(formatByte(3, 1, true, false), 441));
    for (int k = 0; k < 40; ++k) {
        sprite.tag(uint16_t(TagCode::SoundStreamBlock),
                   pcm16(std::vector<int16_t>(441, int16_t(1000 + 100 * k))));
        sprite.showFrame();
    }
    movie.defineSprite(5, sprite);
    movie.showFrame(4);
    movie.place({.depth = 1, .character = 5}); // frame 4
    movie.showFrame(16);
    movie.remove(1); // frame 20
    movie.showFrame(10);

    Played p = play(movie, 30);
    ASSERT_EQ(p.samples.size(), 2 * 30 * kTick);
    EXPECT_EQ(peak(p.samples, 2, 0, 0, 4 * kTick), 0);
    // The middle of each tick from frame 4 on holds the sprite's frame (tick - 4).
    for (int t = 4; t < 20; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(p.samples[2 * (size_t(t) * kTick + kTick / 2)], 1000 + 100 * (t - 4));
    }
    EXPECT_EQ(peak(p.samples, 2, 0, 21 * kTick), 0) << "the stream goes with the sprite";
}

// StartSound2 names its sound by class: the name SymbolClass gives the sound, or the one ExportAssets
// exports it under; a name neither gives starts nothing.
TEST(PlayerSound, StartSound2FindsItsSoundByClassName) {
    struct Case {
        const char* name;
        uint16_t namingTag;
        const char* started;
        int level;
    } cases[] = {{"SymbolClass", uint16_t(TagCode::SymbolClass), "snd.Beep", 6000},
                 {"ExportAssets", uint16_t(TagCode::ExportAssets), "snd.Beep", 6000},
                 {"another name", uint16_t(TagCode::SymbolClass), "snd.Other", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        swf::MovieWriter movie(9, {0, 2000, 0, 2000}, 25.0);
        movie.tag(uint16_t(TagCode::DefineSound), defineSound(7, formatByte(3, 1, true, false), 2205,
                                                              pcm16(std::vector<int16_t>(2205, 6000))));
        swf::TagBuffer names;
        names.u16(1).u16(7).string("snd.Beep");
        movie.tag(c.namingTag, names.data());
        movie.tag(uint16_t(TagCode::StartSound2), startSound2(c.started, {}));
        movie.showFrame(4);
        Played p = play(movie, 4);
        ASSERT_EQ(p.samples.size(), 2 * 4 * kTick);
        EXPECT_EQ(p.samples[2 * kTick], c.level);
    }
}

// A button whose over sound (level 5000) and down sound (9000) last a tenth of a second: a press with
// no move before it (up to down at once) plays both, as passing over and then pressing does.
TEST(PlayerSound, ButtonPressedStraightFromUpPlaysOverThenDown) {
    swf::MovieWriter movie = buttonWithSounds(5000, 9000);
    auto bytes = movie.bytes();
    auto loaded = LoadMovie(bytes);
    ASSERT_TRUE(loaded) << loaded.error();
    auto model = std::make_shared<const Movie>(std::move(loaded.value()));

    struct Case {
        const char* name;
        std::vector<ButtonState> states; // from up
        int level;                       // of the mix right after
    } cases[] = {{"up to down", {ButtonState::Down}, 5000 + 9000},
                 {"up to over", {ButtonState::Over}, 5000},
                 {"over to down", {ButtonState::Over, ButtonState::Down}, 5000 + 9000},
                 {"up to down to up", {ButtonState::Down, ButtonState::Up}, 5000 + 9000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sound::PlayerSound sound(model);
        Player player(model);
        sound.onPlayerEvents(player.events());
        ASSERT_FALSE(player.root().timeline->displayList.empty());
        Instance& button = *player.root().timeline->displayList.front();
        for (ButtonState state : c.states) {
            player.clearEvents();
            player.setButtonState(button, state);
            sound.onPlayerEvents(player.events());
        }
        std::vector<int16_t> out(2 * 100);
        sound.sound().mix(out.data(), 100);
        EXPECT_EQ(out[0], c.level);
    }
}

// A movie loaded into level 1 has a button 3 and a sprite 5 with a stream, as the host does under the
// same ids: the loaded movie's button and sprite play its own sounds, and stop when it is let go.
TEST(PlayerSound, LoadedMoviesButtonAndSpriteUseItsOwnSounds) {
    // Button 3 plays sound 10 (at `level`) on rolling over; sprite 5 streams `level` + 500.
    auto movieOf = [](int16_t level, bool placed) {
        swf::MovieWriter movie(6, {0, 2000, 0, 2000}, 25.0);
        swf::ShapeBuilder square;
        square.rectangle(0, 0, 1000, 1000, square.addFill(swf::solid({0, 0, 255, 255})));
        movie.defineShape(1, square);
        movie.tag(uint16_t(TagCode::DefineSound), defineSound(10, formatByte(3, 1, true, false), 1103,
                                                              pcm16(std::vector<int16_t>(1103, level))));
        ButtonRecord shown;
        shown.states = kButtonUp | kButtonOver | kButtonDown | kButtonHitTest;
        shown.characterId = 1;
        shown.depth = 1;
        movie.defineButton(3, {shown}, {});
        swf::TagBuffer sounds;
        sounds.u16(3).u16(0).u16(10);
        writeSoundInfo(sounds, {});
        sounds.u16(0).u16(0);
        movie.tag(uint16_t(TagCode::DefineButtonSound), sounds.data());
        swf::Sprite sprite;
        sprite.tag(uint16_t(TagCode::SoundStreamHead2), streamHead(formatByte(3, 1, true, false), 441));
        for (int k = 0; k < 4; ++k)
            sprite
                .tag(uint16_t(TagCode::SoundStreamBlock),
                     pcm16(std::vector<int16_t>(441, int16_t(level + 500))))
                .showFrame();
        movie.defineSprite(5, sprite);
        if (placed) {
            movie.place({.depth = 1, .character = 3});
            movie.place({.depth = 2, .character = 5});
        }
        movie.showFrame();
        auto loaded = LoadMovie(movie.bytes());
        EXPECT_TRUE(loaded) << loaded.error();
        return std::make_shared<const Movie>(std::move(loaded.value()));
    };
    auto host = movieOf(1000, false);
    auto child = movieOf(3000, true);
    sound::PlayerSound sound(host);
    Player player(host);
    sound.setPlayer(&player);
    sound.onPlayerEvents(player.events());
    Instance* level = player.loadLevel(1, child);
    ASSERT_TRUE(level);
    sound.onPlayerEvents(player.events());
    player.step();
    sound.onPlayerEvents(player.events());
    ASSERT_EQ(level->timeline->displayList.size(), 2u);
    player.clearEvents();
    player.setButtonState(*level->timeline->displayList.front(), ButtonState::Over);
    sound.addPlayerEvents(player.events()); // within the tick: the sprite's stream plays on
    std::vector<int16_t> out(2 * 100);
    sound.sound().mix(out.data(), 100);
    EXPECT_EQ(out[0], 3000 + 3500);
    EXPECT_FALSE(sound.streamFrame()) << "the loaded sprite's stream is not the clock";

    player.unloadLevel(1);
    player.step(); // lets the movie go
    sound.onPlayerEvents(player.events());
    sound.sound().mix(out.data(), 100);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(sound.loadedMoviesHeard(), 0u);
}

} // namespace
