// The outer layer of a movie file: signatures, header fields, decompression and its limits.
#include <gtest/gtest.h>

#include "engine/io/movie_file.h"
#include "tests/swfwriter/swf_writer.h"

using namespace spoolmar;

namespace {

swf::MovieWriter smallMovie() {
    swf::MovieWriter m(7, {0, 5500, 0, 4000}, 12.5);
    m.setBackgroundColor({10, 20, 30});
    swf::ShapeBuilder s;
    s.rectangle(0, 0, 200, 200, s.addFill(swf::solid({255, 0, 0})));
    m.defineShape(1, s, 1);
    m.place({.depth = 1, .character = 1});
    m.showFrame(3);
    return m;
}

std::string body(std::span<const uint8_t> file) {
    auto b = ReadBody(file);
    return b ? std::string(b->tags.begin(), b->tags.end()) : "error: " + b.error();
}

} // namespace

TEST(MovieFile, HeaderFieldsAreTheSameInAllThreeCompressions) {
    swf::MovieWriter m = smallMovie();
    std::string plain = body(m.bytes(Compression::None));
    for (Compression c : {Compression::None, Compression::Zlib, Compression::Lzma}) {
        SCOPED_TRACE(std::string(compressionName(c)));
        auto file = m.bytes(c);
        auto h = ReadHeader(file);
        ASSERT_TRUE(h) << h.error();
        EXPECT_EQ(h->compression, c);
        EXPECT_EQ(h->version, 7);
        EXPECT_EQ(h->frameSize, (Rect{0, 5500, 0, 4000}));
        EXPECT_EQ(h->widthPixels(), 275);
        EXPECT_EQ(h->heightPixels(), 200);
        EXPECT_DOUBLE_EQ(h->frameRate, 12.5);
        EXPECT_EQ(h->frameCount, 3);
        auto b = ReadBody(file);
        ASSERT_TRUE(b) << b.error();
        EXPECT_EQ(b->header, *h);
        EXPECT_EQ(b->damage, "");
        EXPECT_EQ(b->header.declaredLength, m.bytes(Compression::None).size());
        EXPECT_EQ(body(file), plain);
    }
}

TEST(MovieFile, FilesThatAreNotMoviesSayWhy) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    auto withLength = [](uint32_t n) {
        auto f = smallMovie().bytes(Compression::None);
        f[4] = uint8_t(n), f[5] = uint8_t(n >> 8), f[6] = uint8_t(n >> 16), f[7] = uint8_t(n >> 24);
        return f;
    };
    auto cut = [](Compression c, size_t n) {
        auto f = smallMovie().bytes(c);
        f.resize(n);
        return f;
    };
    const Case cases[] = {
        {"empty", {}, "the file is empty"},
        {"text",
         {'<', 'h', 't', 'm', 'l', '>', 0, 0, 0, 0},
         "not a Flash movie (no FWS, CWS or ZWS signature)"},
        {"one byte", {'F'}, "not a Flash movie (no FWS, CWS or ZWS signature)"},
        {"prelude cut", {'F', 'W', 'S', 6, 100}, "the file ends inside its header (5 bytes)"},
        {"length too small", withLength(8), "the header declares a length of 8 bytes, too small for a movie"},
        {"plain header cut", cut(Compression::None, 10), "the file ends inside its header"},
        {"zlib header cut", cut(Compression::Zlib, 10), "zlib data ends early (inside the header)"},
        {"lzma prelude cut", cut(Compression::Lzma, 14), "the file ends inside its LZMA header (14 bytes)"},
        {"lzma header cut", cut(Compression::Lzma, 18), "LZMA data ends early (inside the header)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto h = ReadHeader(c.bytes);
        ASSERT_FALSE(h);
        EXPECT_EQ(h.error(), c.reason);
        auto b = ReadBody(c.bytes);
        ASSERT_FALSE(b);
        EXPECT_EQ(b.error(), c.reason);
    }
}

// Damaged or lying compressed streams: the tag bytes before the fault are kept, never more than the
// header's declared length, with the reason.
TEST(MovieFile, DamagedStreamsKeepWhatCameOutBeforeTheFault) {
    swf::MovieWriter m = smallMovie();
    const size_t whole = m.bytes(Compression::None).size();
    const size_t header = m.headerSize();
    struct Case {
        const char* name;
        Compression compression;
        std::optional<uint32_t> declared;
        int cutBytes;      // bytes removed from the end of the file
        int lzmaLength;    // replacement for the LZMA compressed-length field, or -1
        size_t expectTags; // decompressed tag bytes expected
        const char* damage;
        bool endMarker = true;
    };
    const size_t tags = whole - header;
    const Case cases[] = {
        {"zlib whole", Compression::Zlib, {}, 0, -1, tags, ""},
        {"zlib declared short", Compression::Zlib, uint32_t(whole - 5), 0, -1, tags - 5, ""},
        {"zlib declared long", Compression::Zlib, uint32_t(whole + 1000), 0, -1, tags, ""},
        {"zlib cut", Compression::Zlib, {}, 6, -1, SIZE_MAX, "zlib data ends early"},
        {"lzma whole", Compression::Lzma, {}, 0, -1, tags, ""},
        {"lzma declared short", Compression::Lzma, uint32_t(whole - 5), 0, -1, tags - 5, ""},
        {"lzma length field lies low", Compression::Lzma, {}, 0, 3, tags, ""},
        {"lzma length field lies high", Compression::Lzma, {}, 0, 0x7FFFFFFF, tags, ""},
        {"lzma cut", Compression::Lzma, {}, 8, -1, SIZE_MAX, "LZMA data ends early"},
        {"lzma without end marker", Compression::Lzma, {}, 0, -1, tags, "", false},
        {"lzma without end marker, cut",
         Compression::Lzma,
         {},
         8,
         -1,
         SIZE_MAX,
         "LZMA data ends early",
         false},
        {"plain declared long", Compression::None, uint32_t(whole + 1000), 0, -1, tags, ""},
        {"plain declared short", Compression::None, uint32_t(whole - 5), 0, -1, tags, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m.declaredLengthOverride = c.declared;
        m.lzmaEndMarker = c.endMarker;
        auto file = m.bytes(c.compression);
        file.resize(file.size() - size_t(c.cutBytes));
        if (c.lzmaLength >= 0)
            for (int i = 0; i < 4; ++i)
                file[8 + size_t(i)] = uint8_t(uint32_t(c.lzmaLength) >> (8 * i));
        auto b = ReadBody(file);
        ASSERT_TRUE(b) << b.error();
        EXPECT_EQ(b->damage, c.damage);
        if (c.expectTags != SIZE_MAX)
            EXPECT_EQ(b->tags.size(), c.expectTags);
        else
            EXPECT_LT(b->tags.size(), tags);
    }
}

// A bomb: a tiny compressed file declaring a huge length of zeros comes out no larger than it says.
TEST(MovieFile, DecompressionStopsAtTheDeclaredLength) {
    std::vector<uint8_t> zeros(4 * 1024 * 1024, 0);
    zeros[0] = 0x08; // a RECT of 1 bit per field
    auto packed = swf::zlibCompress(zeros);
    std::vector<uint8_t> file = {'C', 'W', 'S', 8, 0, 0, 0, 0};
    uint32_t declared = 64 * 1024;
    for (int i = 0; i < 4; ++i)
        file[4 + size_t(i)] = uint8_t(declared >> (8 * i));
    file.insert(file.end(), packed.begin(), packed.end());
    auto b = ReadBody(file);
    ASSERT_TRUE(b) << b.error();
    EXPECT_EQ(b->storage.size(), declared - 8);
}
