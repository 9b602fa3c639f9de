// Tags whose counts, offsets or sizes lie: each is skipped with a reason naming it, nothing is read
// beyond it, and the movie plays on.
#include "tests/core/model_test_util.h"

using namespace spoolmar;

namespace {

// A DefineSprite nested `levels` deep inside itself (ids 1..levels), each with one frame.
std::vector<uint8_t> nestedSprites(int levels) {
    std::vector<uint8_t> inner = {0x40, 0x00, 0x00, 0x00}; // ShowFrame, End
    for (int id = levels; id >= 1; --id) {
        swf::TagBuffer b;
        b.u16(uint32_t(id)).u16(1).bytes(inner);
        swf::Timeline t;
        t.tag(TagCode::DefineSprite, b.data(), true);
        inner = t.body();
        if (id > 1) {
            inner.push_back(0x40), inner.push_back(0x00); // ShowFrame
            inner.push_back(0), inner.push_back(0);       // End
        }
    }
    return std::vector<uint8_t>(inner.begin() + 6, inner.end()); // the outermost tag's body
}

} // namespace

TEST(LyingTags, AreSkippedWithAReasonAndTheMoviePlaysOn) {
    struct Case {
        const char* name;
        TagCode code;
        std::vector<uint8_t> body;
        const char* warning;
    };
    const Case cases[] = {
        {"font glyph count beyond the tag",
         TagCode::DefineFont2,
         {1, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0},
         "DefineFont2 1: its glyph count (65535) is more than the tag holds"},
        {"font code table beyond the tag",
         TagCode::DefineFont2,
         {1, 0, 0, 0, 0, 1, 0, 4, 0, 0xFF, 0x00},
         "DefineFont2 1: its code table offset lies beyond the tag"},
        {"font 1 offset table odd",
         TagCode::DefineFont,
         {1, 0, 3, 0, 0, 0},
         "DefineFont 1: its glyph offset table is damaged"},
        {"text glyph bits above 32",
         TagCode::DefineText,
         {1, 0, 0, 0, 40, 8, 0},
         "DefineText 1: its glyph field sizes are invalid"},
        {"text records without an end",
         TagCode::DefineText,
         {1, 0, 0, 0, 8, 8, 0x81, 5, 0},
         "DefineText 1: runs past the end of its tag"},
        {"button action offset beyond the tag",
         TagCode::DefineButton2,
         {1, 0, 0, 0x40, 0, 0},
         "DefineButton2 1: its action offset lies beyond the tag"},
        {"button condition size beyond the tag",
         TagCode::DefineButton2,
         {1, 0, 0, 3, 0, 0, 0x20, 0, 0, 0, 0},
         "DefineButton2 1: an action record's size lies beyond the tag"},
        {"morph end-edge offset beyond the tag",
         TagCode::DefineMorphShape,
         {1, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0},
         "DefineMorphShape 1: its end-edges offset lies beyond the tag"},
        {"edit text without its strings",
         TagCode::DefineEditText,
         {1, 0, 0, 0x80, 0, 'a'},
         "DefineEditText 1: runs past the end of its tag"},
        {"place object cut",
         TagCode::PlaceObject2,
         {0x02, 1},
         "PlaceObject2 at depth 0: runs past the end of its tag"},
        {"sprites nested too deep", TagCode::DefineSprite, nestedSprites(70),
         "DefineSprite 64: sprites nested deeper than 64"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        swf::MovieWriter w = coretest::oneFrame();
        w.tag(c.code, c.body, true).showFrame().showFrame();
        auto bytes = w.bytes();
        auto m = LoadMovie(bytes);
        ASSERT_TRUE(m) << m.error();
        EXPECT_EQ(m->damage, "");
        EXPECT_EQ(m->playableFrames(), 2);
        ASSERT_FALSE(m->warnings.empty());
        EXPECT_EQ(m->warnings.back(), c.warning);
    }
}
