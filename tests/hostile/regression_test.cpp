// Every input the fuzzers found a fault with (tests/hostile/regressions/), and the real-world movies
// of ../shared/corpus when that folder exists, replayed through the fuzz targets' own harnesses: the
// reading and model walk of fuzz_load, the playing and seeking of fuzz_play, the rendering of
// fuzz_render, the sound of fuzz_sound. A harness aborts on a broken promise, as it did under the fuzzer.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

extern "C" int FuzzLoadOneInput(const uint8_t* data, size_t size);
extern "C" int FuzzPlayOneInput(const uint8_t* data, size_t size);
extern "C" int FuzzRenderOneInput(const uint8_t* data, size_t size);
extern "C" int FuzzSoundOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<fs::path> MoviesIn(const fs::path& dir) {
    std::vector<fs::path> movies;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir, error))
        if (entry.is_regular_file() && entry.path().extension() == ".swf")
            movies.push_back(entry.path());
    std::sort(movies.begin(), movies.end());
    return movies;
}

void Replay(const fs::path& path) {
    SCOPED_TRACE(path.filename().string());
    const std::vector<uint8_t> bytes = ReadFile(path);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(FuzzLoadOneInput(bytes.data(), bytes.size()), 0);
    EXPECT_EQ(FuzzPlayOneInput(bytes.data(), bytes.size()), 0);
    EXPECT_EQ(FuzzRenderOneInput(bytes.data(), bytes.size()), 0);
    EXPECT_EQ(FuzzSoundOneInput(bytes.data(), bytes.size()), 0);
}

TEST(RegressionTest, EveryFuzzFindingReplays) {
    const std::vector<fs::path> movies = MoviesIn(HOSTILE_REGRESSIONS_DIR);
    ASSERT_FALSE(movies.empty()) << "no regression inputs in " << HOSTILE_REGRESSIONS_DIR;
    for (const fs::path& movie : movies)
        Replay(movie);
}

TEST(RegressionTest, RealWorldCorpusReplays) {
    const fs::path corpus = fs::path(SPOOLMAR_SOURCE_DIR) / ".." / "shared" / "corpus";
    const std::vector<fs::path> movies = MoviesIn(corpus);
    if (movies.empty())
        GTEST_SKIP() << "no real-world movies in " << corpus;
    for (const fs::path& movie : movies)
        Replay(movie);
}

} // namespace
