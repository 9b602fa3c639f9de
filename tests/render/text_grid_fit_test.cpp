// Embedded glyphs as their movies authored them: a stem grid-fitted by CSMTextSettings and the
// font's alignment zones lands on whole pixels; a DefineFont4 (CFF outlines, read through FreeType)
// draws its glyphs, kerned by its kern table where the text asks. Movies of a 100 x 100 white stage.
#include "render_helpers.h"
#include "tests/script/assembler.h"

#include <cstring>

namespace rendertest {
namespace {

using spoolmar::script::test::Asm;
using spoolmar::script::test::Op;

void putU16(swf::Bytes& out, uint16_t v) {
    out.push_back(uint8_t(v)), out.push_back(uint8_t(v >> 8));
}
// An IEEE half-precision float of a whole number below 2048.
uint16_t half(int v) {
    if (v == 0)
        return 0;
    int exponent = 0;
    while ((v >> (exponent + 1)) != 0)
        ++exponent;
    int mantissa = ((v << 10) >> exponent) & 0x3FF;
    return uint16_t((exponent + 15) << 10 | mantissa);
}

// A field of the file in the "Stem" font (DefineFont3: 20 units to the 1024 its zones count in): 'I'
// is a bar from 26 to 77 of 1024 units, which at 20 pixels stands 2.51 to 3.50 pixels from the field's
// left (its 2-pixel gutter, then 0.51 to 1.50).
swf::MovieWriter stemMovie(bool gridFit) {
    swf::MovieWriter w = squareMovie(8);
    swf::Font font;
    font.version = 3;
    font.name = "Stem";
    font.glyphs.resize(1);
    font.glyphs[0].rectangle(26 * 20, -1024 * 20, 77 * 20, 0, 1);
    font.codes = {'I'};
    font.hasLayout = true;
    font.ascent = 1024 * 20;
    font.advances = {1024 * 20};
    font.bounds = {{26 * 20, 77 * 20, -1024 * 20, 0}};
    w.defineFont(5, font);
    // DefineFontAlignZones: the stem across (26, 51 wide) and its height (0, 1024), both in use.
    swf::Bytes zones;
    putU16(zones, 5);
    zones.push_back(0); // thin
    zones.push_back(2);
    for (int v : {26 * 20, 51 * 20, 0, 1024 * 20})
        putU16(zones, half(v / 20));
    zones.push_back(0x03);
    w.tag(spoolmar::TagCode::DefineFontAlignZones, zones);
    EditTextCharacter e;
    e.bounds = {0, 2000, 0, 600};
    e.hasFont = true;
    e.fontId = 5;
    e.fontHeight = 400;
    e.useOutlines = true;
    e.hasText = true;
    e.initialText = "I";
    e.readOnly = true;
    w.defineEditText(1, e);
    if (gridFit) {
        // CSMTextSettings: advanced anti-aliasing, fitted to pixels, thickness and sharpness 0.
        swf::Bytes settings;
        putU16(settings, 1);
        settings.push_back(0x48);
        for (int i = 0; i < 9; ++i)
            settings.push_back(0);
        w.tag(spoolmar::TagCode::CSMTextSettings, settings);
    }
    w.place({.depth = 1, .character = uint16_t(1)});
    w.showFrame();
    return w;
}

// Without grid fitting the stem covers half of columns 2 and 3; fitted, column 3 whole and no other.
TEST(GridFittedText, AStemLandsOnWholePixels) {
    struct Case {
        bool gridFit;
        std::vector<std::pair<int, int>> columns; // column, its darkness (255 - red) at least / at most
    } cases[] = {{false, {{2, 90}, {3, 90}}}, {true, {{2, -8}, {3, 247}, {4, -8}}}};
    for (const Case& c : cases) {
        QImage image = render(stemMovie(c.gridFit));
        for (auto [x, dark] : c.columns) {
            int got = 255 - image.pixelColor(x, 12).red();
            if (dark >= 0)
                EXPECT_GE(got, dark) << "column " << x << (c.gridFit ? " fitted" : "");
            else
                EXPECT_LE(got, -dark) << "column " << x << (c.gridFit ? " fitted" : "");
        }
        if (!c.gridFit) {
            for (int x : {2, 3})
                EXPECT_LE(255 - image.pixelColor(x, 12).red(), 170) << "column " << x << " is half covered";
        }
    }
}

// DefineText2's colours have alpha: a half-transparent red square glyph over white is pink; the
// same record of DefineText (RGB) is red.
TEST(StaticText, DefineText2ColoursKeepTheirAlpha) {
    for (int version : {1, 2}) {
        swf::MovieWriter m = squareMovie();
        swf::Font font;
        font.glyphs.resize(1);
        font.glyphs[0].rectangle(0, -1024, 1024, 0, 1);
        font.codes = {'A'};
        m.defineFont(5, font);
        TextRecord rec;
        rec.fontId = 5;
        rec.color = {255, 0, 0, 128};
        rec.height = 400;
        rec.x = 200;
        rec.y = 1000;
        rec.glyphs = {{0, 600}};
        m.defineText(6, {0, 2000, 0, 2000}, Matrix{}, {rec}, version);
        m.place({.depth = 1, .character = 6});
        m.showFrame();
        QColor c = render(m).pixelColor(20, 40);
        EXPECT_EQ(c.red(), 255) << version;
        EXPECT_NEAR(c.green(), version == 2 ? 127 : 0, 3) << version;
    }
}

// ---------------------------------------------------------------- DefineFont4

void put32(swf::Bytes& out, int32_t v) {
    out.push_back(29);
    for (int shift : {24, 16, 8, 0})
        out.push_back(uint8_t(uint32_t(v) >> shift));
}
// A Type 2 charstring number.
void charNumber(swf::Bytes& out, int v) {
    if (v >= -107 && v <= 107) {
        out.push_back(uint8_t(v + 139));
    } else if (v > 0) {
        v -= 108;
        out.push_back(uint8_t((v >> 8) + 247)), out.push_back(uint8_t(v));
    } else {
        v = -v - 108;
        out.push_back(uint8_t((v >> 8) + 251)), out.push_back(uint8_t(v));
    }
}
// A CFF INDEX with 2-byte offsets.
swf::Bytes cffIndex(const std::vector<swf::Bytes>& items) {
    swf::Bytes out{uint8_t(items.size() >> 8), uint8_t(items.size())};
    if (items.empty())
        return out;
    out.push_back(2);
    uint32_t offset = 1;
    auto put = [&](uint32_t o) { out.push_back(uint8_t(o >> 8)), out.push_back(uint8_t(o)); };
    put(offset);
    for (const auto& item : items)
        put(offset += uint32_t(item.size()));
    for (const auto& item : items)
        out.insert(out.end(), item.begin(), item.end());
    return out;
}

// A bare CFF font "Box" of 1000 units an em whose 'A' (glyph 34: the standard charset's and
// encoding's) is the square from the baseline up one em, one em wide.
swf::Bytes boxCff() {
    std::vector<swf::Bytes> glyphs(35, swf::Bytes{14}); // endchar
    swf::Bytes& a = glyphs[34];
    a.clear();
    for (int v : {1000, 0, 0})
        charNumber(a, v);
    a.push_back(21); // rmoveto, the first number the width
    for (int v : {1000, 0, 0, 1000, -1000, 0})
        charNumber(a, v);
    a.push_back(5);  // rlineto
    a.push_back(14); // endchar
    const swf::Bytes header{1, 0, 4, 2}, names = cffIndex({{'B', 'o', 'x'}}), none = cffIndex({});
    const swf::Bytes charStrings = cffIndex(glyphs), privateDict{139, 20, 139, 21};
    auto topDict = [&](int32_t charStringsAt, int32_t privateAt) {
        swf::Bytes d;
        for (int v : {0, 0, 1000, 1000})
            put32(d, v);
        d.push_back(5); // FontBBox
        put32(d, charStringsAt);
        d.push_back(17);
        put32(d, int32_t(privateDict.size()));
        put32(d, privateAt);
        d.push_back(18);
        return cffIndex({d});
    };
    const size_t before = header.size() + names.size() + topDict(0, 0).size() + 2 * none.size();
    const int32_t charStringsAt = int32_t(before), privateAt = int32_t(before + charStrings.size());
    swf::Bytes out = header;
    for (const swf::Bytes& part :
         {names, topDict(charStringsAt, privateAt), none, none, charStrings, privateDict})
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

void putU32(swf::Bytes& out, uint32_t v) {
    for (int shift : {24, 16, 8, 0})
        out.push_back(uint8_t(v >> shift));
}
void putBE16(swf::Bytes& out, int v) {
    out.push_back(uint8_t(uint16_t(v) >> 8)), out.push_back(uint8_t(v));
}

// The "Box" CFF inside an OpenType font: 'A' maps to its glyph 34, 1000 units wide, and the kern
// table moves that glyph 200 units closer after itself.
swf::Bytes boxOpenType() {
    std::vector<std::pair<std::string, swf::Bytes>> tables;
    swf::Bytes head;
    putU32(head, 0x00010000), putU32(head, 0x00010000), putU32(head, 0), putU32(head, 0x5F0F3CF5);
    putBE16(head, 0), putBE16(head, 1000); // flags, unitsPerEm
    for (int i = 0; i < 4; ++i)
        putU32(head, 0); // created, modified
    for (int v : {0, 0, 1000, 1000, 0, 8, 2, 0, 0})
        putBE16(head, v); // box, macStyle, lowestRecPPEM, direction, indexToLocFormat, glyphDataFormat
    swf::Bytes hhea;
    putU32(hhea, 0x00010000);
    for (int v : {1000, 0, 0, 1000, 0, 0, 1000, 1, 0, 0, 0, 0, 0, 0, 0, 1})
        putBE16(hhea, v); // ... numberOfHMetrics 1
    swf::Bytes maxp;
    putU32(maxp, 0x00005000), putBE16(maxp, 35);
    swf::Bytes hmtx;
    putBE16(hmtx, 1000), putBE16(hmtx, 0);
    for (int i = 1; i < 35; ++i)
        putBE16(hmtx, 0);
    // cmap: Windows Unicode, format 4 with the segments 'A'..'A' (to glyph 34) and the closing 0xFFFF.
    swf::Bytes cmap;
    for (int v : {0, 1, 3, 1})
        putBE16(cmap, v);
    putU32(cmap, 12);
    for (int v : {4, 32, 0, 4, 4, 1, 0, 65, 0xFFFF, 0, 65, 0xFFFF, 34 - 65, 1, 0, 0}) // 'A' is 65
        putBE16(cmap, v);
    swf::Bytes kern;
    for (int v : {0, 1, 0, 20, 0x0001, 1, 6, 0, 0, 34, 34, -200})
        putBE16(kern, v);
    tables = {{"CFF ", boxCff()}, {"cmap", cmap}, {"head", head}, {"hhea", hhea},
              {"hmtx", hmtx},     {"kern", kern}, {"maxp", maxp}};
    swf::Bytes out;
    putU32(out, 0x4F54544F); // 'OTTO'
    for (int v : {int(tables.size()), 64, 2, int(tables.size()) * 16 - 64})
        putBE16(out, v);
    uint32_t offset = 12 + 16 * uint32_t(tables.size());
    for (auto& [tag, data] : tables) {
        for (char ch : tag)
            out.push_back(uint8_t(ch));
        putU32(out, 0), putU32(out, offset), putU32(out, uint32_t(data.size()));
        offset += uint32_t((data.size() + 3) & ~size_t(3));
    }
    for (auto& [tag, data] : tables) {
        out.insert(out.end(), data.begin(), data.end());
        out.resize((out.size() + 3) & ~size_t(3), 0);
    }
    return out;
}

// A field naming the DefineFont4 "Cff" draws its 'A': a 20-pixel blue square from the gutter. In an
// OpenType font with a kern table, "AA" with kerning on sets the second square 4 pixels (200 of 1000
// units) closer.
TEST(DefineFont4Text, DrawsItsOutlines) {
    struct Case {
        bool openType;
        const char* text;
        std::vector<Probe> probes;
    } cases[] = {
        {false,
         "<font face='Cff' size='20' color='#0000FF'>A</font>",
         {{3, 3, kBlue}, {21, 21, kBlue}, {23, 12, kWhite}, {12, 23, kWhite}, {1, 12, kWhite}}},
        {true, "<font face='Cff' size='20' color='#0000FF'>AA</font>", {{41, 12, kBlue}, {42, 12, kWhite}}},
        {true,
         "<font face='Cff' size='20' color='#0000FF' kerning='1'>AA</font>",
         {{37, 12, kBlue}, {38, 12, kWhite}}},
    };
    for (const Case& c : cases) {
        swf::MovieWriter w = squareMovie(7);
        swf::Bytes font;
        putU16(font, 5);
        font.push_back(0x04); // has font data
        for (char ch : std::string("Cff"))
            font.push_back(uint8_t(ch));
        font.push_back(0);
        swf::Bytes data = c.openType ? boxOpenType() : boxCff();
        font.insert(font.end(), data.begin(), data.end());
        w.tag(spoolmar::TagCode::DefineFont4, font, true);
        Asm a;
        a.push({40.0, 100.0, 0.0, 0.0, 1.0, "f", 6.0, "_root"}).op(Op::GetVariable);
        a.push({"createTextField"}).op(Op::CallMethod).op(Op::Pop);
        for (auto [name, value] : {std::pair{"embedFonts", true}, std::pair{"html", true}})
            a.get("f").push({name, value}).op(Op::SetMember);
        a.get("f").push({"htmlText", c.text}).op(Op::SetMember);
        a.op(Op::Stop);
        w.doAction(a.bytes()).showFrame();
        auto session = load(w.bytes());
        ASSERT_TRUE(session);
        RenderOptions options;
        QImage image = session->renderAtStageSize(options);
        ASSERT_FALSE(image.isNull());
        for (const Probe& p : c.probes)
            EXPECT_TRUE(near(image.pixelColor(p.x, p.y), p.color)) << c.text << " at " << p.x << "," << p.y;
    }
}

} // namespace
} // namespace rendertest
