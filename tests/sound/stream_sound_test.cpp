// Stream sounds: blocks that travel with the frames, played as the timeline plays, and the clock they
// give the movie. Streams are checked by what they sound like at each moment against which frame the
// clock says is showing: a PCM stream whose every frame has its own level, ADPCM and MP3 tones that
// pause at known frames.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "engine/sound/movie_sound.h"
#include "tests/sound/sound_test_support.h"

using namespace spoolmar::sound;
using namespace soundtest;

namespace {

constexpr double kFps = 25;
constexpr int kStreamRate = 11025;
constexpr int kSpf = 441;                   // stream samples a frame at 25 fps
constexpr size_t kOutPerFrame = 44100 / 25; // 1764 output frames a movie frame
constexpr uint64_t kMain = 1;               // the main timeline's instance key

// The level frame k's block holds in the level-coded stream.
int16_t levelOf(int frame) {
    return int16_t(100 + 15 * frame);
}
int frameOfLevel(int level) {
    return int(std::lround((level - 100) / 15.0));
}

// A timeline's sound tags, one list per frame, with the bodies they point into.
struct Track {
    std::vector<std::vector<OwnedTag>> frames;
    std::vector<std::vector<SoundTag>> views() const {
        std::vector<std::vector<SoundTag>> v;
        for (const auto& f : frames) {
            v.emplace_back();
            for (const auto& t : f)
                v.back().push_back(t.view());
        }
        return v;
    }
};

// 16-bit mono PCM stream, each frame's block at its own constant level; frames in [gapFrom, gapTo) have
// no block.
Track levelStream(int frames, int gapFrom = -1, int gapTo = -1, int firstBlock = 0) {
    Track t;
    t.frames.resize(size_t(frames));
    t.frames[0].push_back({kTagSoundStreamHead2, streamHead(formatByte(3, 1, true, false), kSpf)});
    for (int k = 0; k < frames; ++k) {
        if ((k >= gapFrom && k < gapTo) || k < firstBlock)
            continue;
        std::vector<int16_t> block(kSpf, levelOf(k));
        t.frames[size_t(k)].push_back({kTagSoundStreamBlock, pcm16(block)});
    }
    return t;
}

struct Player {
    explicit Player(double fps = kFps) : sound(fps), outPerFrame(44100 / fps) {}
    void load(const Track& track) {
        frameCount = int(track.frames.size());
        sound.addTimeline(kMainTimeline, track.views());
    }
    MovieSound sound;
    double outPerFrame;
    int frameCount = 1;
    int frame = -1;
    std::vector<int16_t> last;

    void enter(int f) {
        frame = f;
        sound.frameEntered(kMain, kMainTimeline, f, {});
        sound.endStep();
    }
    // Plays `frames` output frames, then catches the timeline up with the sound's clock, as the control does.
    void play(size_t frames) {
        last.assign(2 * frames, 0);
        sound.mix(last.data(), frames);
        if (auto due = sound.streamFrame(kMain))
            for (int guard = 0; guard < 5000 && frame != *due; ++guard)
                enter((frame + 1) % frameCount);
    }
    int heardFrame() const { return frameOfLevel(last[last.size() - 2]); }
};

TEST(StreamSound, ClockFollowsTheSoundToTheEndOf2000Frames) {
    Track track = levelStream(2000);
    Player p;
    p.load(track);
    ASSERT_TRUE(p.sound.hasSound());
    p.enter(0);
    int worst = 0;
    // 1,000 output frames at a time: not a whole movie frame, so the clock is read between frames too.
    for (size_t played = 0; played + 1000 <= 1999 * kOutPerFrame; played += 1000) {
        p.play(1000);
        const int due = *p.sound.streamFrame(kMain);
        const int ideal = int((played + 1000) / kOutPerFrame);
        worst = std::max({worst, std::abs(due - ideal), std::abs(p.heardFrame() - due)});
    }
    EXPECT_LE(worst, 1);
    EXPECT_NEAR(p.frame, 1998, 1);
}

TEST(StreamSound, SeekRestartsAtTheNewFrame) {
    Track track = levelStream(2000);
    Player p;
    p.load(track);
    p.enter(0);
    p.play(100 * kOutPerFrame);
    EXPECT_NEAR(p.heardFrame(), 100, 1);

    struct Case {
        const char* name;
        int target;
    } cases[] = {{"forward", 1500}, {"back", 37}, {"the last frame", 1999}, {"one step on", 38}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int from = p.frame;
        p.enter(c.target);
        p.play(200);
        const bool follows = c.target == from + 1;
        if (!follows) {
            EXPECT_EQ(p.heardFrame(), c.target) << "the stream starts at the frame's own samples";
            EXPECT_EQ(p.sound.streamStartFrame(kMain), c.target);
        }
        // And it stays in time from there (the last frame loops on to the first).
        p.play(10 * kOutPerFrame);
        const int expected = (c.target + 10) % 2000;
        if (!follows) {
            EXPECT_NEAR(p.heardFrame(), expected, 1);
        }
        EXPECT_EQ(p.heardFrame(), *p.sound.streamFrame(kMain));
    }
}

TEST(StreamSound, StopPlayAndLeavingTheStage) {
    Track track = levelStream(300);
    Player p;
    p.load(track);
    p.enter(0);
    p.play(20 * kOutPerFrame);
    const int at = p.frame;

    p.sound.setPlaying(false);
    EXPECT_FALSE(p.sound.streamFrame(kMain));
    p.play(1000);
    EXPECT_EQ(peak(p.last, 2, 0), 0);

    p.sound.setPlaying(true); // resumes at the frame the timeline stands at
    p.play(200);
    EXPECT_EQ(p.heardFrame(), at);

    // A step in which the timeline enters no frame (it stopped, or left the stage) stops its stream.
    p.sound.endStep();
    EXPECT_FALSE(p.sound.streamFrame(kMain));
    p.play(500);
    EXPECT_EQ(peak(p.last, 2, 0), 0);
}

TEST(StreamSound, FramesWithoutBlocksKeepTheTime) {
    // The stream begins at frame 10 and pauses for frames 50 to 79.
    Track track = levelStream(200, 50, 80, 10);
    Player p;
    p.load(track);
    p.enter(0);
    p.play(5 * kOutPerFrame);
    EXPECT_EQ(peak(p.last, 2, 0), 0) << "before the first block";
    p.play(60 * kOutPerFrame);
    EXPECT_EQ(peak(p.last, 2, 0, 0, 1000), 0) << "in the gap";
    EXPECT_NEAR(p.frame, 65, 1);
    p.play(35 * kOutPerFrame);
    EXPECT_NEAR(p.heardFrame(), 100, 1);
    EXPECT_NEAR(p.frame, 100, 1);
}

// A tone that pauses for the first ten frames of every hundred, in the stream's samples.
std::vector<int16_t> pausingTone(int frames, double spf) {
    const size_t total = size_t(frames * spf);
    auto s = tone(440, kStreamRate, total, 12000);
    for (size_t i = 0; i < total; ++i)
        if (int(double(i) / spf) % 100 < 10)
            s[i] = 0;
    return s;
}

// Plays the stream to the end, catching the timeline up with the clock, and checks that the pauses are
// heard while the clock shows their frames, to the last hundred frames.
void expectPausesInTime(Player& p, int frames) {
    p.enter(0);
    const size_t piece = 441;
    int checked = 0;
    const size_t total = size_t((frames - 1) * p.outPerFrame);
    for (size_t played = 0; played + piece <= total; played += piece) {
        p.play(piece);
        const int due = *p.sound.streamFrame(kMain);
        const double level = rms(p.last, 2, 0);
        // A frame either side of each edge is left out (the MP3 coder spreads an attack over a granule).
        if (due % 100 >= 2 && due % 100 <= 7) {
            EXPECT_LT(level, 1200) << "frame " << due << " should be in a pause";
            ++checked;
        } else if (due % 100 >= 12 && due % 100 <= 98) {
            EXPECT_GT(level, 5000) << "frame " << due << " should sound";
            ++checked;
        }
    }
    EXPECT_GT(checked, 1000);
    EXPECT_NEAR(p.frame, frames - 1, 1);
}

TEST(StreamSound, AdpcmStreamStaysInTime) {
    const int frames = 2000;
    auto samples = pausingTone(frames, kSpf);
    Track t;
    t.frames.resize(frames);
    t.frames[0].push_back({kTagSoundStreamHead, streamHead(formatByte(1, 1, true, false), kSpf)});
    for (int k = 0; k < frames; ++k)
        t.frames[size_t(k)].push_back(
            {kTagSoundStreamBlock, encodeAdpcm(std::span(samples).subspan(size_t(k) * kSpf, kSpf), 1, 4)});
    Player p;
    p.load(t);
    expectPausesInTime(p, frames);
}

TEST(StreamSound, Mp3StreamStaysInTime) {
    if (lamePath().empty())
        GTEST_SKIP() << "lame is not on PATH";
    // 24 fps makes a frame 459.375 samples long: blocks carry whole MP3 frames of 576 samples, and the
    // seek samples say where each movie frame begins among them, as authoring tools write them.
    const double fps = 24, spf = kStreamRate / fps;
    const int frames = 2000;
    const auto dir = std::filesystem::temp_directory_path() / ("spoolmar-stream-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    Bytes mp3 = lameEncode(pausingTone(frames, spf), kStreamRate, dir.string());
    std::filesystem::remove_all(dir);
    auto mp3s = mp3Frames(mp3);
    ASSERT_GT(mp3s.size(), 1000u);
    const int latency = 576 + 529; // the encoder's and decoder's delay
    Track t;
    t.frames.resize(frames);
    t.frames[0].push_back(
        {kTagSoundStreamHead2, streamHead(formatByte(2, 1, true, false), uint16_t(spf), latency, true)});
    size_t next = 0;
    double decoded = 0;
    for (int k = 0; k < frames; ++k) {
        const double start = latency + k * spf, end = latency + (k + 1) * spf;
        const double before = decoded;
        Bytes data;
        uint16_t count = 0;
        while (decoded < end && next < mp3s.size()) {
            data.insert(data.end(), mp3s[next].begin(), mp3s[next].end());
            decoded += 576;
            count += 576;
            ++next;
        }
        t.frames[size_t(k)].push_back(
            {kTagSoundStreamBlock,
             mp3StreamBlock(count, count ? int16_t(std::lround(start - before)) : 0, data)});
    }
    Player p(fps);
    p.load(t);
    expectPausesInTime(p, frames);
}

} // namespace
