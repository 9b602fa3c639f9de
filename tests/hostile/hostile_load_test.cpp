// Damaged files: cut short at every tag boundary and anywhere in a compressed stream, and lying about
// their own lengths. Each gives a reason and plays the frames before the fault.
#include <gtest/gtest.h>

#include <functional>

#include "engine/io/movie_file.h"
#include "hostile_movies.h"
#include "hostile_test_util.h"
#include "movie_bytes.h"

namespace spoolmar::hostile {
namespace {

using swf::Bytes;

Bytes SmallFws() {
    return SmallMovie().bytes(Compression::None);
}

// The suite's base movie must be whole and hold what it claims, or the cuts below test nothing.
TEST(SmallMovieTest, IsWholeAndHoldsEveryKind) {
    auto movie = Load(SmallFws());
    ASSERT_TRUE(movie.ok()) << movie.error();
    EXPECT_EQ(movie->playableFrames(), kSmallMovieFrames);
    EXPECT_FALSE(movie->isDamaged()) << movie->damage;
    EXPECT_TRUE(movie->warnings.empty()) << movie->warnings.front();
    EXPECT_EQ(movie->root.frameOfLabel(kSmallMovieLabel), 1);
    const std::vector<std::pair<uint16_t, CharacterKind>> expected = {
        {1, CharacterKind::Shape},   {2, CharacterKind::Shape},  {3, CharacterKind::Shape},
        {4, CharacterKind::Bitmap},  {5, CharacterKind::Shape},  {6, CharacterKind::Sprite},
        {7, CharacterKind::Font},    {8, CharacterKind::Text},   {9, CharacterKind::EditText},
        {10, CharacterKind::Button}, {11, CharacterKind::Sound}, {12, CharacterKind::Morph}};
    for (auto [id, kind] : expected) {
        const Character* c = movie->character(id);
        ASSERT_NE(c, nullptr) << "character " << id;
        EXPECT_EQ(c->kind, kind) << "character " << id;
    }
}

// A cut at, just after, and in the middle of each top-level tag keeps exactly the frames whose
// ShowFrame came before the cut, and says why it stopped; with no frame before it, nothing plays and
// the reason says why. The same holds for a zlib movie whose (complete) stream holds only that much.
TEST(TruncationTest, EveryTagBoundaryKeepsTheFramesBeforeIt) {
    const Bytes fws = SmallFws();
    const std::vector<size_t> frameEnds = ShowFrameEnds(fws);
    ASSERT_EQ(frameEnds.size(), size_t(kSmallMovieFrames));
    std::vector<size_t> cuts;
    for (const TagSpan& tag : ListTags(fws))
        for (size_t cut : {tag.offset, tag.offset + 1, tag.offset + tag.headerSize + tag.length / 2})
            if (cut < fws.size())
                cuts.push_back(cut);
    ASSERT_GT(cuts.size(), 60u);
    for (size_t cut : cuts) {
        const int frames = FramesBefore(frameEnds, cut);
        for (bool zlib : {false, true}) {
            SCOPED_TRACE("cut at byte " + std::to_string(cut) + (zlib ? " (zlib)" : ""));
            const Bytes bytes = zlib ? ZlibOfPrefix(fws, cut) : Bytes(fws.begin(), fws.begin() + cut);
            Played played = PlayAll(bytes);
            if (frames == 0) {
                EXPECT_FALSE(played.opened);
                EXPECT_FALSE(played.error.empty());
                continue;
            }
            ASSERT_TRUE(played.opened) << played.error;
            EXPECT_EQ(played.facts.frameCount, frames);
            EXPECT_FALSE(played.facts.damage.empty());
            EXPECT_EQ(played.facts.damagedAfterFrame, frames - 1);
            EXPECT_EQ(played.framesRendered, frames);
            const bool labelKept = !played.facts.labels.empty();
            EXPECT_EQ(labelKept, frames > 1) << "the label stands on frame 1";
        }
    }
}

// A compressed download cut anywhere: never more frames for fewer bytes, a reason whenever frames are
// missing, and the first frames back well before the end.
TEST(TruncationTest, CompressedStreamCutAnywhere) {
    for (Compression c : {Compression::Zlib, Compression::Lzma}) {
        const Bytes whole = SmallMovie().bytes(c);
        int before = 0;
        int playableAt90Percent = 0;
        for (size_t cut = 0; cut <= whole.size(); cut += 3) {
            SCOPED_TRACE(std::string(compressionName(c)) + " cut at byte " + std::to_string(cut));
            Played played = PlayAll(Bytes(whole.begin(), whole.begin() + cut));
            const int frames = played.opened ? played.facts.frameCount : 0;
            if (!played.opened) {
                EXPECT_FALSE(played.error.empty());
            } else if (frames < kSmallMovieFrames) {
                EXPECT_FALSE(played.facts.damage.empty());
            }
            EXPECT_GE(frames, before);
            EXPECT_LE(frames, kSmallMovieFrames);
            before = frames;
            if (cut <= whole.size() * 9 / 10)
                playableAt90Percent = frames;
        }
        EXPECT_GE(playableAt90Percent, 2) << compressionName(c);
    }
}

// Damaged zlib and LZMA data (a byte changed somewhere in the stream) may decode into another, shorter
// movie; when the stream itself is found damaged and frames are missing, that is the reason given.
TEST(TruncationTest, DamagedCompressedStream) {
    for (Compression c : {Compression::Zlib, Compression::Lzma}) {
        const Bytes whole = SmallMovie().bytes(c);
        const size_t start = c == Compression::Lzma ? 17 : 8;
        for (size_t at = start; at < whole.size(); at += 5) {
            for (uint8_t flip : {0x01, 0x80, 0xff}) {
                SCOPED_TRACE(std::string(compressionName(c)) + " byte " + std::to_string(at) + " xor " +
                             std::to_string(flip));
                Bytes bytes = whole;
                bytes[at] ^= flip;
                auto body = ReadBody(bytes);
                Played played = PlayAll(bytes);
                if (!played.opened) {
                    EXPECT_FALSE(played.error.empty());
                    continue;
                }
                EXPECT_LE(played.facts.frameCount, 64);
                if (body.ok() && !body->damage.empty() && played.facts.frameCount < kSmallMovieFrames) {
                    EXPECT_EQ(played.facts.damage, body->damage);
                }
            }
        }
    }
}

struct LyingCase {
    const char* name;
    std::function<Bytes()> make;
    int frames;            // playable frames; 0: nothing plays
    const char* reason;    // part of the damage (or of the error when nothing plays); "" for none
    bool warns = false;    // a part was skipped, the movie goes on
    int strictFrames = -1; // when the strict reading keeps fewer frames
};

Bytes WithTagLength(TagCode code, uint32_t length) {
    Bytes fws = SmallFws();
    SetTagLength(fws, *FindTag(fws, uint16_t(code)), length);
    return fws;
}

Bytes WithTagCut(TagCode code, size_t keep) {
    Bytes fws = SmallFws();
    const TagSpan tag = *FindTag(fws, uint16_t(code));
    const Bytes body(fws.begin() + std::ptrdiff_t(tag.offset + tag.headerSize),
                     fws.begin() + std::ptrdiff_t(tag.offset + tag.headerSize + keep));
    ReplaceTagBody(fws, tag, body);
    return fws;
}

Bytes WithDeclaredLength(Compression c, uint32_t length) {
    Bytes bytes = SmallMovie().bytes(c);
    PutU32(bytes, 4, length);
    return bytes;
}

Bytes WithLzmaStreamLength(uint32_t length) {
    Bytes bytes = SmallMovie().bytes(Compression::Lzma);
    PutU32(bytes, 8, length);
    return bytes;
}

Bytes WithFrameCount(uint16_t count) {
    Bytes fws = SmallFws();
    PutU16(fws, HeaderSize(fws) - 2, count);
    return fws;
}

size_t SmallMovieLength() {
    return SmallFws().size();
}

const LyingCase kLyingCases[] = {
    {"tag claims more than the file holds", [] { return WithTagLength(TagCode::DefineFont2, 0x7fffffff); }, 2,
     "runs past the end of the file"},
    {"tag claims 4 GB", [] { return WithTagLength(TagCode::DefineFont2, 0xffffffff); }, 2,
     "runs past the end of the file"},
    {"tag in the first frame claims too much", [] { return WithTagLength(TagCode::DefineShape2, 100000); }, 0,
     "runs past the end of the file"},
    {"text shorter than its fields", [] { return WithTagCut(TagCode::DefineText, 5); }, 5, "", true, 2},
    {"font shorter than its glyphs", [] { return WithTagCut(TagCode::DefineFont2, 30); }, 5, "", true, 2},
    {"bitmap shorter than its header", [] { return WithTagCut(TagCode::DefineBitsLossless, 4); }, 5, "", true,
     1},
    {"place shorter than its fields", [] { return WithTagCut(TagCode::PlaceObject2, 1); }, 5, "", true, 0},
    {"zlib header declares 9 bytes", [] { return WithDeclaredLength(Compression::Zlib, 9); }, 0, "header"},
    {"lzma header declares 9 bytes", [] { return WithDeclaredLength(Compression::Lzma, 9); }, 0, "header"},
    {"header declares less than its own size", [] { return WithDeclaredLength(Compression::None, 4); }, 0,
     "too small"},
    {"zlib header declares half the movie",
     [] { return WithDeclaredLength(Compression::Zlib, uint32_t(SmallMovieLength() / 2)); },
     FramesBefore(ShowFrameEnds(SmallFws()), SmallMovieLength() / 2), "byte"},
    {"zlib header declares 4 GB", [] { return WithDeclaredLength(Compression::Zlib, 0xffffffff); }, 5, ""},
    {"lzma header declares 4 GB", [] { return WithDeclaredLength(Compression::Lzma, 0xffffffff); }, 5, ""},
    {"plain header declares half the movie",
     [] { return WithDeclaredLength(Compression::None, uint32_t(SmallMovieLength() / 2)); }, 5, ""},
    {"lzma stream length says 0", [] { return WithLzmaStreamLength(0); }, 5, ""},
    {"lzma stream length says 4 GB", [] { return WithLzmaStreamLength(0xffffffff); }, 5, ""},
    {"frame count says 65535", [] { return WithFrameCount(65535); }, 5, ""},
    {"frame count says 0", [] { return WithFrameCount(0); }, 5, ""},
};

class LyingLengthTest : public testing::TestWithParam<LyingCase> {};

TEST_P(LyingLengthTest, GivesItsReasonAndPlaysWhatItCan) {
    const LyingCase& c = GetParam();
    const Bytes bytes = c.make();
    for (bool strict : {false, true}) {
        SCOPED_TRACE(strict ? "strict" : "lenient");
        const int frames = strict && c.strictFrames >= 0 ? c.strictFrames : c.frames;
        auto movie = Load(bytes, strict);
        if (frames == 0) {
            ASSERT_FALSE(movie.ok()) << movie->playableFrames() << " frames";
            EXPECT_NE(movie.error().find(c.reason), std::string::npos) << movie.error();
            continue;
        }
        ASSERT_TRUE(movie.ok()) << movie.error();
        EXPECT_EQ(movie->playableFrames(), frames);
        if (strict && c.strictFrames >= 0) {
            EXPECT_TRUE(movie->isDamaged());
            continue;
        }
        if (*c.reason) {
            EXPECT_NE(movie->damage.find(c.reason), std::string::npos) << movie->damage;
        } else {
            EXPECT_FALSE(movie->isDamaged()) << movie->damage;
        }
        EXPECT_EQ(!movie->warnings.empty(), c.warns);
    }
    Played played = PlayAll(bytes);
    EXPECT_EQ(played.opened, c.frames > 0) << played.error;
    EXPECT_EQ(played.framesRendered, c.frames);
}

INSTANTIATE_TEST_SUITE_P(Hostile, LyingLengthTest, testing::ValuesIn(kLyingCases), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
});

} // namespace
} // namespace spoolmar::hostile
