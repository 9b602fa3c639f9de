// The real output path: the mixer's samples through SDL2's audio, caught by SDL's own file-writing driver
// (SDL_AUDIODRIVER=disk), so no sound server is needed. Also the WAV writer's file.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "engine/sound/audio_output.h"
#include "engine/sound/movie_sound.h"
#include "engine/sound/wav_writer.h"
#include "tests/sound/sound_test_support.h"

using namespace spoolmar::sound;
using namespace soundtest;

namespace {

std::filesystem::path tempFile(const char* name) {
    return std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(getpid()));
}

std::vector<int16_t> readSamples(const std::filesystem::path& path, size_t skipBytes = 0) {
    std::ifstream f(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), {});
    std::vector<int16_t> s;
    for (size_t i = skipBytes; i + 1 < bytes.size(); i += 2)
        s.push_back(int16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8));
    return s;
}

TEST(AudioOutput, EventSoundReachesSdlsDiskDriver) {
    const auto file = tempFile("spoolmar-disk-audio");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);

    // 0.2 s of a 500 Hz stereo tone at 11.025 kHz, started by the main timeline's first frame.
    Bytes body = defineSound(1, formatByte(3, 1, true, true), 2205, pcm16(tone(500, 11025, 2205, 12000, 2)));
    Bytes start = startSound(1, {});
    MovieSound sound(12);
    sound.addDefineSound(body);
    SoundTag tag{kTagStartSound, start};
    sound.frameEntered(1, kMainTimeline, 0, std::span(&tag, 1));

    AudioOutput out;
    ASSERT_TRUE(out.open(&sound)) << out.error();
    EXPECT_EQ(out.driverName(), "disk");
    // The disk driver writes in real time; wait until the sound has been pulled through, however long
    // the machine takes (no timing is asserted).
    for (int i = 0; i < 400 && (sound.playingVoices() > 0 || out.framesPlayed() < 20000); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    out.close();
    EXPECT_FALSE(out.isOpen());

    auto samples = readSamples(file);
    std::filesystem::remove(file);
    ASSERT_GE(samples.size() / 2, 8820u);
    // Find the tone in the file: 0.2 s at 44.1 kHz, left at full level and right at half.
    size_t first = 0;
    while (first < samples.size() / 2 && samples[2 * first] == 0 && samples[2 * first + 1] == 0)
        ++first;
    ASSERT_LT(first + 8820, samples.size() / 2);
    std::span<const int16_t> toneOut(samples.data() + 2 * first, 2 * 8820);
    EXPECT_NEAR(frequency(toneOut, 2, 0, 44100), 500, 5);
    EXPECT_NEAR(peak(toneOut, 2, 0), 12000, 100);
    EXPECT_NEAR(peak(toneOut, 2, 1), 6000, 100);
    EXPECT_EQ(peak(samples, 2, 0, first + 8820 + 4), 0) << "silence after the sound";
}

TEST(AudioOutput, NoDeviceIsNotFatal) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    MovieSound sound(12);
    AudioOutput out;
    EXPECT_FALSE(out.open(&sound));
    EXPECT_FALSE(out.error().empty());
    EXPECT_FALSE(out.isOpen());
    out.close(); // closing what never opened is harmless
}

TEST(WavWriter, HeaderAndSamples) {
    const auto file = tempFile("spoolmar-wav");
    WavWriter wav;
    ASSERT_TRUE(wav.open(file.string(), 44100)) << wav.error();
    auto a = tone(1000, 44100, 1000, 5000, 2);
    ASSERT_TRUE(wav.write(a));
    ASSERT_TRUE(wav.write(a));
    ASSERT_TRUE(wav.finish());
    std::ifstream f(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), {});
    ASSERT_EQ(bytes.size(), 44u + 8000u);
    EXPECT_EQ(std::string(bytes.data(), 4), "RIFF");
    EXPECT_EQ(std::string(bytes.data() + 8, 8), "WAVEfmt ");
    auto u32 = [&](size_t at) {
        return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
               uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
    };
    EXPECT_EQ(u32(4), 36u + 8000u);
    EXPECT_EQ(u32(24), 44100u);
    EXPECT_EQ(u32(40), 8000u);
    auto samples = readSamples(file, 44);
    std::filesystem::remove(file);
    EXPECT_EQ(samples[2], a[2]);
    EXPECT_EQ(samples[2000 + 3], a[3]); // the second piece follows the first

    WavWriter bad;
    EXPECT_FALSE(bad.open("/nonexistent-dir/x.wav", 44100));
    EXPECT_NE(bad.error().find("cannot write"), std::string::npos);
}

} // namespace
