// spoolmar-render --audio: the soundtrack of a written movie as a WAV file, the whole of it or the first
// T ticks' worth, with clicks pressing its buttons, and its answers to bad usage and unreadable movies;
// --ticks and --audio playing a Sound object's sound to its end, whose onSoundComplete then runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/wait.h>

#include "tests/script/assembler.h"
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
    EXPECT_EQ(run(swfPath.string() + " --audio " + wav.string() + " --click 1,2").status, 1);
    EXPECT_EQ(run(swfPath.string() + " --audio " + wav.string() + " --frame 3").status, 1);
    EXPECT_EQ(run((dir / "missing.swf").string() + " --audio " + wav.string()).status, 2);
    EXPECT_EQ(run(swfPath.string() + " --audio " + (dir / "no" / "such" / "dir.wav").string()).status, 2);
    std::filesystem::remove_all(dir);
}

std::filesystem::path writeMovie(const std::filesystem::path& dir, const char* name,
                                 const swf::MovieWriter& m) {
    const auto path = dir / name;
    auto bytes = m.bytes();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

// A button at 0..50 x 0..50 (stage pixels) whose over sound (level 5000) and down sound (9000) last a
// tenth of a second each; a click on it after tick 3 of 10 (25 fps) is heard from there on.
TEST(RenderAudio, ClicksPressButtons) {
    constexpr int16_t kOver = 5000, kDown = 9000;
    swf::MovieWriter movie = buttonWithSounds(kOver, kDown);
    const auto dir =
        std::filesystem::temp_directory_path() / ("spoolmar-render-click-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto swfPath = writeMovie(dir, "button.swf", movie), wav = dir / "button.wav";
    struct Case {
        const char* name;
        std::string click;
        int level; // at 0.2 s
    } cases[] = {{"no click", "", 0},
                 {"on the button", " --click 25,25@3", kOver + kDown},
                 {"beside it", " --click 75,75@3", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(run(swfPath.string() + " --audio " + wav.string() + " --ticks 10" + c.click).status, 0);
        auto s = wavSamples(wav);
        ASSERT_EQ(s.size(), 2u * 10 * 1764);
        EXPECT_EQ(peak(s, 2, 0, 0, 3 * 1764), 0) << "silent before the click";
        EXPECT_NEAR(s[2 * 8820], c.level, 50);
    }
    std::filesystem::remove_all(dir);
}

// Frame 0 starts a Sound object's 0.4 s sound (4 ticks at 10 fps); its onSoundComplete sends the main
// timeline to its last frame, 19, which playing on reaches only at tick 19.
TEST(RenderAudio, OnSoundCompleteRunsWhenTheSoundEnds) {
    using spoolmar::script::test::Asm;
    using spoolmar::script::test::Op;
    Asm complete;
    complete.push({20.0, 1.0}).get("_root").push({"gotoAndStop"}).op(Op::CallMethod).op(Op::Pop);
    Asm first;
    first.push({"s", 0.0, "Sound"}).op(Op::NewObject).op(Op::SetVariable);
    first.push({"tone", 1.0}).get("s").push({"attachSound"}).op(Op::CallMethod).op(Op::Pop);
    first.get("s").push({"onSoundComplete"}).defineFunction("", {}, complete).op(Op::SetMember);
    first.push({0.0}).get("s").push({"start"}).op(Op::CallMethod).op(Op::Pop);
    swf::MovieWriter movie(6, {0, 2000, 0, 2000}, 10.0);
    const uint32_t samples = 4410; // 0.4 s at 11025 Hz
    movie.tag(
        uint16_t(spoolmar::TagCode::DefineSound),
        defineSound(5, formatByte(3, 1, true, false), samples, pcm16(std::vector<int16_t>(samples, 3000))));
    movie.exportAssets({{5, "tone"}});
    movie.doAction(first.bytes()).showFrame(20);
    const auto dir =
        std::filesystem::temp_directory_path() / ("spoolmar-render-complete-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto swfPath = writeMovie(dir, "complete.swf", movie);
    struct Case {
        std::string args;
        std::string says;
    } cases[] = {
        {" --ticks 3 --out " + (dir / "f.png").string(), "frame 3"},
        {" --ticks 5 --out " + (dir / "f.png").string(), "frame 19"},
        {" --audio " + (dir / "a.wav").string() + " --ticks 3", "\"frame\": 2"},
        {" --audio " + (dir / "a.wav").string() + " --ticks 6", "\"frame\": 19"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        ToolRun r = run(swfPath.string() + c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    }
    std::filesystem::remove_all(dir);
}

} // namespace
