// Bitmaps, fonts, texts, edit texts and buttons read back from the writer.
#include "tests/core/model_test_util.h"

using namespace spoolmar;
using coretest::load;

TEST(CharacterModel, BitmapsKeepTheirBytesAndFields) {
    const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 1, 2, 3, 0xFF, 0xD9};
    const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0};
    const std::vector<uint8_t> alpha = {0, 64, 128, 255};
    swf::LosslessBitmap mapped{1, 3, 2,
                               2, 3, std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 0, 0, 2, 1, 0, 0}};
    swf::LosslessBitmap argb{2, 5, 1, 1, 0, {255, 10, 20, 30}};
    swf::LosslessBitmap rgb15{1, 4, 2, 1, 0, {0x7C, 0x00, 0x03, 0xE0}};
    swf::MovieWriter w = coretest::oneFrame();
    w.jpegTables(std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xDB, 0xFF, 0xD9});
    w.defineBits(1, jpeg).defineBitsJpeg2(2, png).defineBitsJpeg3(3, jpeg, alpha);
    w.defineBitsLossless(4, mapped).defineBitsLossless(5, argb).defineBitsLossless(6, rgb15).showFrame();
    Movie m = load(w);
    using E = BitmapCharacter::Encoding;
    using I = BitmapCharacter::ImageType;
    struct Case {
        uint16_t id;
        E encoding;
        I type;
        uint8_t format;
        uint16_t width, height, tableSize;
    };
    const Case cases[] = {
        {1, E::JpegWithTables, I::Jpeg, 0, 0, 0, 0}, {2, E::Jpeg, I::Png, 0, 0, 0, 0},
        {3, E::JpegWithAlpha, I::Jpeg, 0, 0, 0, 0},  {4, E::Lossless, I::Unknown, 3, 2, 2, 3},
        {5, E::Lossless2, I::Unknown, 5, 1, 1, 0},   {6, E::Lossless, I::Unknown, 4, 2, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        auto* b = m.get<BitmapCharacter>(c.id);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->encoding, c.encoding);
        EXPECT_EQ(b->imageType, c.type);
        EXPECT_EQ(b->losslessFormat, c.format);
        EXPECT_EQ(b->width, c.width);
        EXPECT_EQ(b->height, c.height);
        EXPECT_EQ(b->colorTableSize, c.tableSize);
    }
    EXPECT_EQ(m.jpegTables.size(), 6u);
    EXPECT_EQ(m.get<BitmapCharacter>(1)->data, jpeg);
    EXPECT_EQ(m.get<BitmapCharacter>(2)->data, png);
    EXPECT_EQ(m.get<BitmapCharacter>(3)->data, jpeg);
    EXPECT_EQ(m.get<BitmapCharacter>(3)->alphaData, swf::zlibCompress(alpha));
    EXPECT_EQ(m.get<BitmapCharacter>(5)->data, swf::zlibCompress(argb.pixels));
}

TEST(CharacterModel, BitmapsBeyondTheLimitsOrWithLyingOffsetsAreSkipped) {
    struct Case {
        const char* name;
        TagCode code;
        std::vector<uint8_t> body;
        const char* warning;
    };
    const Case cases[] = {
        {"huge lossless",
         TagCode::DefineBitsLossless2,
         {1, 0, 5, 0xFF, 0xFF, 0xFF, 0xFF, 0x78},
         "DefineBitsLossless2 1: 65535 x 65535 pixels is larger than this player takes"},
        {"too many pixels",
         TagCode::DefineBitsLossless,
         {1, 0, 5, 0x00, 0x40, 0x00, 0x40, 0x78},
         "DefineBitsLossless 1: 16384 x 16384 pixels is larger than this player takes"},
        {"unknown format",
         TagCode::DefineBitsLossless2,
         {1, 0, 4, 1, 0, 1, 0},
         "DefineBitsLossless2 1: unknown pixel format 4"},
        {"alpha offset beyond the tag",
         TagCode::DefineBitsJPEG3,
         {1, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xD8},
         "DefineBitsJPEG3 1: its image length (65535 bytes) lies beyond the tag"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        swf::MovieWriter w = coretest::oneFrame();
        w.tag(c.code, c.body).showFrame();
        auto bytes = w.bytes();
        auto m = LoadMovie(bytes);
        ASSERT_TRUE(m);
        ASSERT_EQ(m->warnings.size(), 1u);
        EXPECT_EQ(m->warnings[0], c.warning);
        EXPECT_EQ(m->character(1), nullptr);
    }
}

namespace {

swf::ShapeBuilder glyphBox(int32_t size) {
    swf::ShapeBuilder g;
    g.setFill1(1).moveTo(0, -size).lineTo(size, -size).lineTo(size, 0).lineTo(0, 0).lineTo(0, -size);
    return g;
}

} // namespace

TEST(CharacterModel, FontsOfAllThreeVersionsWithInfoAndLayout) {
    swf::Font v1;
    v1.version = 1;
    v1.glyphs = {glyphBox(512), swf::ShapeBuilder{}, glyphBox(1000)};
    swf::Font info;
    info.name = "Arial";
    info.bold = true;
    info.wideCodes = false;
    info.codes = {'A', ' ', 'B'};
    swf::Font v2;
    v2.name = "Verdana";
    v2.italic = true;
    v2.wideOffsets = true;
    v2.language = 1;
    v2.glyphs = {glyphBox(700), glyphBox(300)};
    v2.codes = {0x416, 'z'};
    v2.hasLayout = true;
    v2.ascent = 900;
    v2.descent = 200;
    v2.leading = -10;
    v2.advances = {750, 320};
    v2.bounds = {{0, 700, -700, 0}, {0, 300, -300, 0}};
    v2.kerning = {{0x416, 'z', -40}};
    swf::Font v3 = v2;
    v3.version = 3;
    v3.wideCodes = false;
    v3.wideOffsets = false;
    v3.codes = {'x', 'y'};
    v3.kerning = {{'x', 'y', 12}};

    swf::MovieWriter w = coretest::oneFrame();
    w.defineFont(1, v1).defineFontInfo(1, info, 1).defineFont(2, v2).defineFont(3, v3).showFrame();
    Movie m = load(w);

    auto* f1 = m.get<FontCharacter>(1);
    ASSERT_TRUE(f1);
    EXPECT_EQ(f1->fontVersion, 1);
    ASSERT_EQ(f1->glyphs.size(), 3u);
    EXPECT_TRUE(f1->glyphs[1].paths.empty());
    ASSERT_EQ(f1->glyphs[2].paths.size(), 1u);
    EXPECT_EQ(f1->glyphs[2].paths[0].fill1, 1u);
    EXPECT_EQ(f1->glyphs[2].paths[0].edges.endPoint(), (TwipPoint{0, -1000}));
    EXPECT_TRUE(f1->hasInfo);
    EXPECT_EQ(f1->name, "Arial");
    EXPECT_TRUE(f1->bold);
    EXPECT_EQ(f1->codes, (std::vector<uint16_t>{'A', ' ', 'B'}));

    for (uint16_t id : {2, 3}) {
        SCOPED_TRACE(id);
        const swf::Font& src = id == 2 ? v2 : v3;
        auto* f = m.get<FontCharacter>(id);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->fontVersion, src.version);
        EXPECT_EQ(f->emSquare, id == 2 ? 1024 : 20480);
        EXPECT_EQ(f->name, src.name);
        EXPECT_TRUE(f->italic);
        EXPECT_EQ(f->language, 1);
        EXPECT_EQ(f->codes, src.codes);
        EXPECT_EQ(f->ascent, 900);
        EXPECT_EQ(f->descent, 200);
        EXPECT_EQ(f->leading, -10);
        EXPECT_EQ(f->advances, src.advances);
        EXPECT_EQ(f->bounds, src.bounds);
        EXPECT_EQ(f->kerning, src.kerning);
        ASSERT_EQ(f->glyphs.size(), 2u);
        EXPECT_EQ(f->glyphs[0].paths[0].edges.decoded()[0].to, (TwipPoint{700, -700}));
    }
}

TEST(CharacterModel, TextRecordsCarryFontColourAndHeightForward) {
    std::vector<TextRecord> records(3);
    records[0] = {1, {255, 0, 0, 128}, 240, int16_t(20), int16_t(300), {{0, 200}, {2, -15}}};
    records[1] = {1, {255, 0, 0, 128}, 240, {}, int16_t(600), {{1, 100}}};
    records[2] = {2, {0, 0, 255, 255}, 480, int16_t(-5), {}, {{40000, 1000}}};
    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        swf::MovieWriter w = coretest::oneFrame();
        w.defineText(7, {0, 2000, 0, 1000}, Matrix{1, 0, 0, 1, 40, 60}, records, version).showFrame();
        Movie m = load(w);
        auto* t = m.get<TextCharacter>(7);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->textVersion, version);
        EXPECT_EQ(t->bounds, (Rect{0, 2000, 0, 1000}));
        EXPECT_EQ(t->matrix, (Matrix{1, 0, 0, 1, 40, 60}));
        auto expect = records;
        if (version == 1)
            for (auto& r : expect)
                r.color.a = 255;
        EXPECT_EQ(t->records, expect);
    }
}

TEST(CharacterModel, EditTextFieldsRoundTrip) {
    EditTextCharacter full;
    full.bounds = {-40, 2000, -40, 400};
    full.hasText = full.wordWrap = full.multiline = full.password = full.readOnly = true;
    full.hasTextColor = full.hasMaxLength = full.hasFont = full.autoSize = full.hasLayout = true;
    full.noSelect = full.border = full.wasStatic = full.html = full.useOutlines = true;
    full.fontId = 3;
    full.fontHeight = 240;
    full.textColor = {1, 2, 3, 4};
    full.maxLength = 80;
    full.align = 2;
    full.leftMargin = 5;
    full.rightMargin = 6;
    full.indent = 7;
    full.leading = -2;
    full.variableName = "_root.score";
    full.initialText = "<p>Hello</p>";
    EditTextCharacter bare;
    bare.bounds = {0, 100, 0, 100};
    bare.variableName = "";
    EditTextCharacter fontClass = bare;
    fontClass.hasFontClass = true;
    fontClass.fontClass = "MyFont";
    fontClass.fontHeight = 100;
    for (const EditTextCharacter* e : {&full, &bare, &fontClass}) {
        swf::MovieWriter w = coretest::oneFrame();
        w.defineEditText(9, *e).showFrame();
        Movie m = load(w);
        auto* r = m.get<EditTextCharacter>(9);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->bounds, e->bounds);
        EXPECT_EQ(std::tie(r->hasText, r->wordWrap, r->multiline, r->password, r->readOnly, r->hasTextColor,
                           r->hasMaxLength, r->hasFont, r->hasFontClass, r->autoSize, r->hasLayout,
                           r->noSelect, r->border, r->wasStatic, r->html, r->useOutlines),
                  std::tie(e->hasText, e->wordWrap, e->multiline, e->password, e->readOnly, e->hasTextColor,
                           e->hasMaxLength, e->hasFont, e->hasFontClass, e->autoSize, e->hasLayout,
                           e->noSelect, e->border, e->wasStatic, e->html, e->useOutlines));
        EXPECT_EQ(std::tie(r->fontId, r->fontClass, r->fontHeight, r->maxLength, r->align, r->leftMargin,
                           r->rightMargin, r->indent, r->leading, r->variableName, r->initialText),
                  std::tie(e->fontId, e->fontClass, e->fontHeight, e->maxLength, e->align, e->leftMargin,
                           e->rightMargin, e->indent, e->leading, e->variableName, e->initialText));
        EXPECT_EQ(r->textColor, e->hasTextColor ? e->textColor : (RGBA{0, 0, 0, 255}));
    }
}

TEST(CharacterModel, ButtonsKeepRecordsActionsColourTransformAndSounds) {
    ColorTransform half;
    half.aMul = 128;
    half.rAdd = 10;
    std::vector<ButtonRecord> records = {
        {kButtonUp | kButtonOver, 1, 1, Matrix::translate(100, 0), {}, {}, 0},
        {kButtonDown, 2, 2, Matrix::scale(2, 2), half, {}, 3},
        {kButtonHitTest, 1, 3, {}, {}, {1, 1, 0, 0, 1, 0, 0, 0, 1, 0, 1}, 0}, // one blur filter
    };
    std::vector<ButtonAction> actions = {{kCondOverUpToOverDown, {0x07, 0x00}},
                                         {kCondOverDownToOverUp | (65 << 1), {0x06, 0x00}}};
    swf::MovieWriter w = coretest::oneFrame();
    w.defineButton(5, records, actions, 2, true);
    w.defineButton(6, {records[0]}, {{0, {0x81, 2, 0, 3, 0, 0}}}, 1);
    ColorTransform red;
    red.rMul = 512;
    w.defineButtonCxform(6, red);
    w.tag(TagCode::DefineButtonSound, std::vector<uint8_t>{6, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    w.showFrame();
    Movie m = load(w);
    auto* b2 = m.get<ButtonCharacter>(5);
    ASSERT_TRUE(b2);
    EXPECT_EQ(b2->buttonVersion, 2);
    EXPECT_TRUE(b2->trackAsMenu);
    EXPECT_EQ(b2->records, records);
    EXPECT_EQ(b2->actions, actions);
    EXPECT_FALSE(b2->sounds);
    auto* b1 = m.get<ButtonCharacter>(6);
    ASSERT_TRUE(b1);
    EXPECT_EQ(b1->buttonVersion, 1);
    ASSERT_EQ(b1->records.size(), 1u);
    EXPECT_EQ(b1->records[0].colorTransform, red);
    ASSERT_EQ(b1->actions.size(), 1u);
    EXPECT_EQ(b1->actions[0].conditions, kCondOverDownToOverUp);
    EXPECT_EQ(b1->actions[0].actions, (std::vector<uint8_t>{0x81, 2, 0, 3, 0, 0}));
    ASSERT_TRUE(b1->sounds);
    EXPECT_EQ(b1->sounds->body.size(), 10u);
}
