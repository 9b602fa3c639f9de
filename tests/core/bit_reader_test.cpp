// The bit reader against the writer's fields: bit fields across byte and word boundaries, byte fields
// after bit fields, positions, and reads past the end.
#include <gtest/gtest.h>

#include "engine/io/bit_reader.h"
#include "tests/swfwriter/swf_writer.h"

using namespace spoolmar;

TEST(BitReader, ReadsBackMixedFieldsAtEveryAlignment) {
    // For each lead-in of 0..70 single bits, a run of fields of every width, then byte fields.
    for (int lead = 0; lead <= 70; ++lead) {
        SCOPED_TRACE(lead);
        swf::TagBuffer w;
        for (int i = 0; i < lead; ++i)
            w.ub(i & 1, 1);
        for (int bits = 1; bits <= 32; ++bits) {
            w.ub(uint32_t(0xA5A5A5A5u >> (32 - bits)), bits);
            w.sb(-int32_t(bits), std::max(bits, 7));
        }
        w.align().u8(0x7F).u16(0xBEEF).string("label").u32(0xDEADBEEF).ub(5, 3);
        const auto& bytes = w.data();

        BitReader r(bytes);
        for (int i = 0; i < lead; ++i)
            ASSERT_EQ(r.ub(1), uint32_t(i & 1));
        for (int bits = 1; bits <= 32; ++bits) {
            ASSERT_EQ(r.ub(bits), 0xA5A5A5A5u >> (32 - bits)) << bits;
            ASSERT_EQ(r.sb(std::max(bits, 7)), -bits) << bits;
        }
        EXPECT_EQ(r.u8(), 0x7F);
        EXPECT_EQ(r.u16(), 0xBEEF);
        EXPECT_EQ(r.string(), "label");
        EXPECT_EQ(r.position(), bytes.size() - 5);
        EXPECT_EQ(r.u32(), 0xDEADBEEFu);
        EXPECT_EQ(r.ub(3), 5u);
        EXPECT_FALSE(r.failed());
        EXPECT_TRUE(r.atEnd());
        EXPECT_EQ(r.ub(8), 0u);
        EXPECT_TRUE(r.failed());
        EXPECT_EQ(r.remaining(), 0u);
    }
}

TEST(BitReader, RecordsRoundTripAndOverrunsFailWithoutReadingBeyond) {
    const Matrix m{1.5, -0.25, 0.75, -2, -300, 12345};
    ColorTransform cx;
    cx.rMul = 100;
    cx.aAdd = -255;
    swf::TagBuffer w;
    w.ub(1, 3).rect({-5, 100000, 7, -8}).matrix(m).colorTransform(cx, true).u16(7);
    std::vector<uint8_t> bytes = w.data();
    BitReader r(bytes);
    r.ub(3);
    EXPECT_EQ(r.rect(), (Rect{-5, 100000, 7, -8}));
    EXPECT_EQ(r.matrix(), m);
    EXPECT_EQ(r.colorTransform(true), cx);
    EXPECT_EQ(r.u16(), 7);
    EXPECT_FALSE(r.failed());

    // Every cut of the same bytes fails once its fields run out, and gives zeros instead.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        BitReader c(std::span(bytes.data(), cut));
        c.ub(3);
        c.rect();
        c.matrix();
        c.colorTransform(true);
        c.u16();
        EXPECT_TRUE(c.failed()) << cut;
        EXPECT_EQ(c.take(1).size(), 0u);
    }
    BitReader s(std::span(bytes.data(), 2));
    EXPECT_EQ(s.string(), ""); // no terminator within the bytes
    EXPECT_TRUE(s.failed());
}
