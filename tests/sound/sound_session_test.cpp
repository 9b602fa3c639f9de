// The control's sound session follows the events of the session's Player: frames played on, a goto
// elsewhere, a stop of the main timeline, seeks, and the control's play state. Checked by where the
// main timeline's stream is and what it plays.
#include <gtest/gtest.h>

#include "engine/io/movie_reader.h"
#include "engine/player/player.h"
#include "engine/sound/sound_session.h"
#include "tests/sound/sound_test_support.h"

using namespace spoolmar;
using namespace soundtest;

namespace {

// 100 frames at 25 fps, a PCM stream whose every frame has its own level (1000 + 100 × frame).
std::shared_ptr<const Movie> levelMovie() {
    swf::MovieWriter movie(6, {0, 2000, 0, 2000}, 25.0);
    movie.tag(uint16_t(TagCode::SoundStreamHead2), streamHead(formatByte(3, 1, true, false), 441));
    for (int k = 0; k < 100; ++k) {
        movie.tag(uint16_t(TagCode::SoundStreamBlock),
                  pcm16(std::vector<int16_t>(441, int16_t(1000 + 100 * k))));
        movie.showFrame();
    }
    auto bytes = movie.bytes();
    auto loaded = LoadMovie(bytes);
    return std::make_shared<const Movie>(std::move(loaded.value()));
}

int heardFrame(sound::SoundSession& s) {
    std::vector<int16_t> out(2 * 200);
    s.movieSound().mix(out.data(), 200);
    return out[0] == 0 ? -1 : (out[0] - 1000) / 100;
}

// What the control's session does to its Player, passed on as the session passes it on.
struct Followed {
    std::shared_ptr<const Movie> movie = levelMovie();
    Player player{movie};
    sound::SoundSession sound{movie};
    Followed() { sound.playerEvents(player.events(), true); } // what opening did
    void step() {
        player.step();
        sound.playerEvents(player.events(), true);
    }
    void seek(int frame) {
        player.seek(frame);
        sound.playerEvents(player.events(), true);
    }
};

TEST(SoundSession, FollowsTheControlsSession) {
    struct Case {
        const char* name;
        void (*act)(Followed&);
        int heard; // the frame whose sound plays next (-1: silence)
    } cases[] = {
        {"opened", [](Followed&) {}, 0},
        {"played on", [](Followed& f) { f.step(); }, 0}, // the stream goes on where it was
        {"a goto elsewhere", [](Followed& f) { f.seek(40); }, 40},
        {"the main timeline stopped", [](Followed& f) { f.player.stop(), f.step(); }, -1},
        {"played on after a stop",
         [](Followed& f) {
             f.player.stop(), f.step();
             f.player.play(), f.step();
         },
         1}, // restarts at the frame it moved on to
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Followed f;
        ASSERT_TRUE(f.sound.hasSound());
        c.act(f);
        EXPECT_EQ(heardFrame(f.sound), c.heard);
        EXPECT_EQ(f.sound.framesDue(f.player.currentFrame(), 100), std::nullopt)
            << "no device: the control's own clock rules";
    }
    Followed f;
    f.seek(70);
    EXPECT_EQ(heardFrame(f.sound), 70);
    f.sound.setPlaying(false);
    EXPECT_EQ(heardFrame(f.sound), -1);
    f.seek(20); // a step while stopped is silent ...
    EXPECT_EQ(heardFrame(f.sound), -1);
    f.sound.setPlaying(true); // ... and play resumes the stream there
    EXPECT_EQ(heardFrame(f.sound), 20);
}

} // namespace
