// Sound tags from a hostile file: random and lying bodies through every reader, decoder, stream track
// and the mixer. Nothing may crash, hang or allocate by an unchecked number.
#include <gtest/gtest.h>

#include <random>

#include "engine/sound/movie_sound.h"
#include "engine/sound/sound_decoder.h"
#include "tests/sound/sound_test_support.h"

using namespace spoolmar::sound;
using namespace soundtest;

namespace {

Bytes randomBytes(std::mt19937& rng, size_t maxSize) {
    Bytes b(rng() % (maxSize + 1));
    for (auto& v : b)
        v = uint8_t(rng());
    return b;
}

TEST(SoundHostile, RandomBodiesEverywhere) {
    std::mt19937 rng(20261218);
    const uint16_t codes[] = {kTagDefineSound,      kTagStartSound,       kTagStartSound2,
                              kTagSoundStreamHead,  kTagSoundStreamHead2, kTagSoundStreamBlock,
                              kTagDefineButtonSound};
    for (int round = 0; round < 300; ++round) {
        Bytes body = randomBytes(rng, 600);
        readDefineSound(body);
        readStartSound(body);
        readStartSound2(body);
        readStreamHead(body);
        readStreamBlock(body, SoundCodec::Mp3);
        readButtonSound(body);
        if (auto s = readDefineSound(body)) {
            auto pcm = decodeSound(*s, 100'000);
            if (pcm) {
                EXPECT_LE(pcm->frames(), 100'000u);
            }
        }

        // A movie's worth of random sound tags: heads of any codec, blocks, starts of random sounds.
        std::vector<Bytes> keep;
        MovieSound sound(1 + rng() % 120);
        for (int d = 0; d < 3; ++d) {
            keep.push_back(randomBytes(rng, 300));
            sound.addDefineSound(keep.back());
        }
        std::vector<std::vector<SoundTag>> frames(1 + rng() % 20);
        for (auto& f : frames) {
            for (int t = int(rng() % 3); t > 0; --t) {
                keep.push_back(randomBytes(rng, 400));
                f.push_back({codes[rng() % std::size(codes)], keep.back()});
            }
        }
        // Always a head first, so the blocks are read as a stream.
        keep.push_back(streamHead(uint8_t(rng()), uint16_t(rng()), int16_t(rng()), true));
        frames[0].insert(frames[0].begin(), {kTagSoundStreamHead2, keep.back()});
        sound.addTimeline(kMainTimeline, frames);
        std::vector<int16_t> out(2 * 2000);
        for (int step = 0; step < 10; ++step) {
            const int frame = int(rng() % frames.size());
            sound.frameEntered(1, kMainTimeline, frame, frames[size_t(frame)], rng() % 4 == 0);
            sound.endStep();
            sound.mix(out.data(), 1 + rng() % 2000);
            if (auto f = sound.streamFrame(1)) {
                EXPECT_GE(*f, 0);
                EXPECT_LT(*f, int(frames.size()));
            }
        }
    }
}

TEST(SoundHostile, LyingCountsAllocateNothingExtra) {
    // A sound that claims four billion samples and holds ten.
    Bytes body = defineSound(1, formatByte(3, 3, true, true), 0xFFFFFFFFu, Bytes(40, 7));
    auto pcm = decodeSound(*readDefineSound(body), SIZE_MAX);
    ASSERT_TRUE(pcm);
    EXPECT_EQ(pcm->frames(), 10u);

    // In and out points far past the sound, loops at the maximum: plays what there is, stops.
    MovieSound sound(12);
    Bytes tone = defineSound(2, formatByte(3, 3, true, false), 100, pcm16(std::vector<int16_t>(100, 500)));
    sound.addDefineSound(tone);
    SoundInfo info;
    info.hasInPoint = info.hasOutPoint = true;
    info.inPoint = 0xFFFFFFF0u;
    info.outPoint = 0xFFFFFFFFu;
    info.loopCount = 65535;
    Bytes start = startSound(2, info);
    SoundTag tag{kTagStartSound, start};
    sound.frameEntered(1, kMainTimeline, 0, std::span(&tag, 1));
    EXPECT_EQ(sound.playingVoices(), 0u) << "an in point past the end plays nothing";
    info.hasInPoint = false;
    info.outPoint = 50;
    start = startSound(2, info);
    tag = {kTagStartSound, start};
    sound.frameEntered(1, kMainTimeline, 1, std::span(&tag, 1));
    std::vector<int16_t> out(2 * 44100);
    sound.mix(out.data(), 44100);
    EXPECT_EQ(sound.playingVoices(), 1u) << "65535 loops of 50 samples go on for 74 s";
    EXPECT_EQ(out[0], 500);

    // Voices beyond the limit are dropped, not allocated.
    for (int i = 0; i < 500; ++i)
        sound.frameEntered(1, kMainTimeline, 2 + i, std::span(&tag, 1));
    EXPECT_LE(sound.playingVoices(), 64u);
}

TEST(SoundHostile, Mp3DecoderOnGarbage) {
    std::mt19937 rng(5);
    for (int round = 0; round < 50; ++round) {
        Mp3Decoder mp3;
        PcmBuffer out;
        for (int block = 0; block < 5; ++block) {
            Bytes junk = randomBytes(rng, 2000);
            // Now and then a frame sync in the junk, so the decoder tries harder.
            if (junk.size() > 4 && rng() % 2) {
                junk[0] = 0xFF;
                junk[1] = 0xE3;
            }
            mp3.decode(junk, out, 20'000);
        }
        EXPECT_LE(out.frames(), 20'000u);
    }
}

} // namespace
