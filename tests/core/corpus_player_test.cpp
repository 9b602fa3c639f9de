// The real-world movies of the shared corpus (skipped when it is absent): each loads whole, and seeking
// to any frame gives the state playing from the start gives.
#include <cstdio>
#include <filesystem>

#include "tests/core/player_test_util.h"

using namespace spoolmar;

namespace {

std::vector<uint8_t> readFile(const std::filesystem::path& p) {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(p.c_str(), "rb");
    if (!f)
        return bytes;
    uint8_t buf[65536];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes.insert(bytes.end(), buf, buf + got);
    std::fclose(f);
    return bytes;
}

} // namespace

TEST(CorpusPlayer, RealMoviesLoadWholeAndSeekAsTheyPlay) {
    const std::filesystem::path dir = SPOOLMAR_CORPUS_DIR;
    if (!std::filesystem::is_directory(dir))
        GTEST_SKIP() << "no corpus at " << dir;
    int movies = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("rw-", 0) != 0 || entry.path().extension() != ".swf")
            continue;
        SCOPED_TRACE(name);
        auto bytes = readFile(entry.path());
        auto loaded = LoadMovie(bytes);
        ASSERT_TRUE(loaded) << loaded.error();
        EXPECT_EQ(loaded->damage, "");
        EXPECT_TRUE(loaded->warnings.empty()) << loaded->warnings.front();
        EXPECT_EQ(loaded->playableFrames(), loaded->header.frameCount);
        auto movie = std::make_shared<const Movie>(std::move(*loaded));
        Player played(movie), sought(movie);
        const int total = played.totalFrames();
        std::vector<std::string> states;
        for (int f = 0; f < total; ++f) {
            if (f)
                played.step();
            states.push_back(coretest::describe(played.root()));
        }
        for (int f = total - 1; f >= 0; f -= 7) {
            sought.seek(f);
            ASSERT_EQ(coretest::describe(sought.root()), states[size_t(f)]) << "frame " << f;
        }
        ++movies;
    }
    if (movies == 0)
        GTEST_SKIP() << "no rw- movies in " << dir;
}
