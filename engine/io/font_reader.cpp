// DefineFont, DefineFont2, DefineFont3, DefineFont4, DefineFontInfo 1/2 and DefineFontAlignZones.
#include <algorithm>
#include <cmath>
#include <string>

#include "engine/io/read_limits.h"
#include "engine/io/tag_readers.h"

namespace spoolmar::tags {

namespace {

std::string name(TagCode code) {
    switch (code) {
    case TagCode::DefineFont:
        return "DefineFont";
    case TagCode::DefineFont2:
        return "DefineFont2";
    case TagCode::DefineFont3:
        return "DefineFont3";
    case TagCode::DefineFont4:
        return "DefineFont4";
    case TagCode::DefineFontInfo:
        return "DefineFontInfo";
    default:
        return "DefineFontInfo2";
    }
}

// Glyph shapes between consecutive offsets (relative to `table`); the last ends at `end`.
bool readGlyphs(Body table, const std::vector<uint32_t>& offsets, uint32_t end, FontCharacter& f,
                std::string& error) {
    f.glyphs.resize(offsets.size());
    for (size_t i = 0; i < offsets.size(); ++i) {
        uint32_t from = offsets[i], to = i + 1 < offsets.size() ? offsets[i + 1] : end;
        if (from > to || to > table.size()) {
            error = "glyph " + std::to_string(i) + " has an offset beyond the tag";
            return false;
        }
        BitReader g(table.subspan(from, to - from));
        if (g.atEnd())
            continue; // an empty glyph (a space)
        std::string why;
        if (!readGlyphShape(g, f.glyphs[i], why)) {
            error = "glyph " + std::to_string(i) + ": " + why;
            return false;
        }
    }
    return true;
}

// An IEEE half-precision float.
float half(uint16_t h) {
    int exponent = h >> 10 & 0x1F, mantissa = h & 0x3FF;
    float v = exponent == 0    ? std::ldexp(float(mantissa), -24)
              : exponent == 31 ? 0.0f // infinities and NaN: no zone
                               : std::ldexp(float(mantissa | 0x400), exponent - 25);
    return h & 0x8000 ? -v : v;
}

} // namespace

ReadResult<std::shared_ptr<FontCharacter>> readFont4(Body body) {
    BitReader r(body);
    auto f = std::make_shared<FontCharacter>();
    f->tagCode = uint16_t(TagCode::DefineFont4);
    f->fontVersion = 4;
    f->id = r.u16();
    uint8_t flags = r.u8();
    f->italic = flags & 0x02;
    f->bold = flags & 0x01;
    f->name = r.string(1024);
    if (r.failed())
        return ReadError{"DefineFont4 " + std::to_string(f->id) + ": runs past the end of its tag"};
    if (flags & 0x04) {
        Body data = r.rest();
        f->fontData.assign(data.begin(), data.end());
    }
    return f;
}

bool readFontAlignZones(Body body, FontCharacter& font, std::string& error) {
    BitReader r(body);
    r.u16(); // the font's id
    font.csmTableHint = uint8_t(std::min<uint32_t>(r.ub(2), 2));
    r.ub(6);
    std::vector<GlyphAlignZone> zones;
    for (size_t i = 0; i < font.glyphs.size() && !r.atEnd(); ++i) {
        uint8_t count = r.u8();
        float data[2][2] = {};
        for (uint8_t k = 0; k < count; ++k) {
            float coordinate = half(r.u16()), range = half(r.u16());
            if (k < 2)
                data[k][0] = coordinate, data[k][1] = range;
        }
        uint8_t mask = r.u8();
        if (r.failed()) {
            error = "DefineFontAlignZones " + std::to_string(font.id) + ": runs past the end of its tag";
            return false;
        }
        GlyphAlignZone z;
        z.hasX = mask & 0x01 && count >= 1;
        z.hasY = mask & 0x02 && count >= 2;
        z.x = data[0][0], z.width = data[0][1];
        z.y = data[1][0], z.height = data[1][1];
        zones.push_back(z);
    }
    font.alignZones = std::move(zones);
    return true;
}

ReadResult<std::shared_ptr<FontCharacter>> readFont(Body body, TagCode code) {
    BitReader r(body);
    auto f = std::make_shared<FontCharacter>();
    f->tagCode = uint16_t(code);
    f->id = r.u16();
    std::string error;
    auto fail = [&](const std::string& why) -> ReadResult<std::shared_ptr<FontCharacter>> {
        return ReadError{name(code) + " " + std::to_string(f->id) + ": " + why};
    };
    if (code == TagCode::DefineFont) {
        f->fontVersion = 1;
        Body table = body.subspan(std::min<size_t>(2, body.size()));
        BitReader t(table);
        uint16_t first = t.u16();
        if (t.failed())
            return f; // a font without glyphs
        if (first % 2 || first > table.size())
            return fail("its glyph offset table is damaged");
        size_t count = first / 2;
        std::vector<uint32_t> offsets{first};
        for (size_t i = 1; i < count; ++i)
            offsets.push_back(t.u16());
        if (!readGlyphs(table, offsets, uint32_t(table.size()), *f, error))
            return fail(error);
        return f;
    }
    f->fontVersion = code == TagCode::DefineFont3 ? 3 : 2;
    f->emSquare = f->fontVersion == 3 ? 20480 : 1024;
    uint8_t flags = r.u8();
    f->hasLayout = flags & 0x80;
    f->shiftJIS = flags & 0x40;
    f->smallText = flags & 0x20;
    f->ansi = flags & 0x10;
    bool wideOffsets = flags & 0x08;
    f->wideCodes = flags & 0x04;
    f->italic = flags & 0x02;
    f->bold = flags & 0x01;
    f->language = r.u8();
    f->name = r.fixedString(r.u8());
    if (!f->name.empty() && f->name.back() == '\0')
        f->name.pop_back();
    uint16_t count = r.u16();
    if (r.failed())
        return fail("runs past the end of its tag");
    // Offsets are relative to the start of the offset table.
    Body table = body.subspan(r.position());
    size_t offsetSize = wideOffsets ? 4 : 2;
    if (size_t(count) * offsetSize > r.remaining())
        return fail("its glyph count (" + std::to_string(count) + ") is more than the tag holds");
    std::vector<uint32_t> offsets(count);
    for (auto& o : offsets)
        o = wideOffsets ? r.u32() : r.u16();
    uint32_t codeTable = 0;
    if (count > 0) {
        codeTable = wideOffsets ? r.u32() : r.u16();
        if (r.failed())
            return fail("runs past the end of its tag");
        if (codeTable > table.size())
            return fail("its code table offset lies beyond the tag");
        if (!readGlyphs(table, offsets, codeTable, *f, error))
            return fail(error);
    } else {
        // A font without glyphs: some tools write the code table offset, some leave it out.
        size_t bareLayout = 8; // ascent, descent, leading, kerning count
        if (r.remaining() >= offsetSize && r.remaining() != bareLayout)
            r.skip(offsetSize);
        codeTable = uint32_t(r.position() - (body.size() - table.size()));
    }
    BitReader c(table.subspan(codeTable));
    f->codes.resize(count);
    for (auto& code16 : f->codes)
        code16 = f->wideCodes ? c.u16() : c.u8();
    if (f->hasLayout) {
        f->ascent = int16_t(c.u16());
        f->descent = int16_t(c.u16());
        f->leading = c.s16();
        if (size_t(count) * 2 > c.remaining())
            return fail("its layout runs past the end of its tag");
        f->advances.resize(count);
        for (auto& a : f->advances)
            a = c.s16();
        f->bounds.resize(count);
        for (auto& b : f->bounds)
            b = c.rect();
        uint16_t kerning = c.u16();
        if (size_t(kerning) * (f->wideCodes ? 6 : 4) > c.remaining())
            return fail("its kerning table runs past the end of its tag");
        f->kerning.resize(kerning);
        for (auto& k : f->kerning) {
            k.left = f->wideCodes ? c.u16() : c.u8();
            k.right = f->wideCodes ? c.u16() : c.u8();
            k.adjustment = c.s16();
        }
    }
    if (c.failed())
        return fail("runs past the end of its tag");
    return f;
}

bool readFontInfo(Body body, TagCode code, FontCharacter& f, std::string& error) {
    BitReader r(body);
    r.u16(); // font id, looked up by the caller
    std::string fontName = r.fixedString(r.u8());
    if (!fontName.empty() && fontName.back() == '\0')
        fontName.pop_back();
    uint8_t flags = r.u8();
    uint8_t language = code == TagCode::DefineFontInfo2 ? r.u8() : 0;
    bool wide = (flags & 0x01) || code == TagCode::DefineFontInfo2;
    std::vector<uint16_t> codes(f.glyphs.size());
    if (codes.size() * (wide ? 2 : 1) > r.remaining()) {
        error = name(code) + " " + std::to_string(f.id) + ": runs past the end of its tag";
        return false;
    }
    for (auto& c : codes)
        c = wide ? r.u16() : r.u8();
    if (r.failed()) {
        error = name(code) + " " + std::to_string(f.id) + ": runs past the end of its tag";
        return false;
    }
    f.name = std::move(fontName);
    f.smallText = flags & 0x20;
    f.shiftJIS = flags & 0x10;
    f.ansi = flags & 0x08;
    f.italic = flags & 0x04;
    f.bold = flags & 0x02;
    f.wideCodes = wide;
    f.language = language;
    f.codes = std::move(codes);
    f.hasInfo = true;
    return true;
}

} // namespace spoolmar::tags
