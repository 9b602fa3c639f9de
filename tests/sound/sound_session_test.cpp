// The control's sound session keeps its own Player in step with what the control's session shows:
// frames played on, a script's goto elsewhere, a script's stop, seeks. Checked by where the main
// timeline's stream is and what it plays.
#include <gtest/gtest.h>

#include "engine/io/movie_reader.h"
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

TEST(SoundSession, FollowsTheControlsSession) {
    struct Case {
        const char* name;
        int frames, from, to; // what the control's session did
        int heard;            // the frame whose sound plays next (-1: silence)
    } cases[] = {
        {"played on", 1, 0, 1, 0},          // the stream goes on where it was (frame 0's samples)
        {"a goto elsewhere", 1, 0, 40, 40}, // restarts at the frame the script went to
        {"a stop", 1, 0, 0, -1},            // the main timeline stood still: its stream stops
        {"dropped frames", 3, 0, 3, 0},     // still where the sound was: the sound sets the pace
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sound::SoundSession s(levelMovie());
        ASSERT_TRUE(s.hasSound());
        s.setPlaying(true);
        s.advanced(c.frames, c.from, c.to);
        EXPECT_EQ(heardFrame(s), c.heard);
        EXPECT_EQ(s.framesDue(c.to, 100), std::nullopt) << "no device: the control's own clock rules";
    }
    sound::SoundSession s(levelMovie());
    s.setPlaying(true);
    s.seeked(70);
    EXPECT_EQ(heardFrame(s), 70);
    s.setPlaying(false);
    EXPECT_EQ(heardFrame(s), -1);
    s.seeked(20); // a step while stopped is silent ...
    EXPECT_EQ(heardFrame(s), -1);
    s.setPlaying(true); // ... and play resumes the stream there
    EXPECT_EQ(heardFrame(s), 20);
}

} // namespace
