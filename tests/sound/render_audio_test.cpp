// spoolmar-render --audio: the soundtrack of a written movie as a WAV file, the whole of it or the first
// T ticks' worth, and its answers to bad usage and unreadable movies.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/wait.h>

#include "tests/sound/sound_test_support.h"

using namespace soundtest;

namespace {

struct ToolRun {
    int status;
    std::string out;
};

ToolRun run(const std::string& args) {
    const std::string cmd = std::string(SPOOLMAR_RENDER) + " " + args + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[256];
    while (p && fgets(buf, sizeof buf, p))
        out += buf;
    const int status = p ? pclose(p) : -1;
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

std::vector<int16_t> wavSamples(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    std::vector<char> raw((std::istreambuf_iterator<char>(f)), {});
    std::vector<int16_t> s;
    for (size_t i = 44; i + 1 < raw.size(); i += 2)
        s.push_back(int16_t(uint8_t(raw[i]) | uint8_t(raw[i + 1]) << 8));
    return s;
}

TEST(RenderAudio, SoundtrackOfAToneStream) {
    // 50 frames at 25 fps of a 500 Hz tone stream at 22.05 kHz (882 samples a frame).
    swf::MovieWriter movie(6, {0, 2000, 0, 2000}, 25.0);
    auto samples = tone(500, 22050, 50 * 882, 8000);
    movie.tag(uint16_t(spoolmar::TagCode::SoundStreamHead2), streamHead(formatByte(3, 2, true, false), 882));
    for (int k = 0; k < 50; ++k) {
        movie.tag(uint16_t(spoolmar::TagCode::SoundStreamBlock),
                  pcm16(std::span(samples).subspan(size_t(k) * 882, 882)));
        movie.showFrame();
    }
    const auto dir =
        std::filesystem::temp_directory_path() / ("spoolmar-render-audio-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto swfPath = dir / "tone.swf", wav = dir / "tone.wav";
    auto bytes = movie.bytes(spoolmar::Compression::Zlib);
    std::ofstream(swfPath, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

    struct Case {
        const char* name;
        std::string extra;
        size_t frames; // at 44.1 kHz
    } cases[] = {{"whole", "", 50 * 1764},
                 {"ticks", " --ticks 10", 10 * 1764},
                 {"past the end", " --ticks 75", 75 * 1764}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ToolRun r = run(swfPath.string() + " --audio " + wav.string() + c.extra);
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("\"samples\": " + std::to_string(c.frames)), std::string::npos) << r.out;
        auto s = wavSamples(wav);
        ASSERT_EQ(s.size(), 2 * c.frames);
        EXPECT_NEAR(frequency(s, 2, 0, 44100), 500, 5);
        EXPECT_NEAR(peak(s, 2, 1), 8000, 80);
    }
    EXPECT_EQ(run(swfPath.string() + " --audio").status, 1);
    EXPECT_EQ(run(swfPath.string() + " --audio " + wav.string() + " --frame 3").status, 1);
    EXPECT_EQ(run((dir / "missing.swf").string() + " --audio " + wav.string()).status, 2);
    EXPECT_EQ(run(swfPath.string() + " --audio " + (dir / "no" / "such" / "dir.wav").string()).status, 2);
    std::filesystem::remove_all(dir);
}

} // namespace
