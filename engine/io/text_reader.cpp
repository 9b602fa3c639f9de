// DefineText, DefineText2, DefineEditText and CSMTextSettings.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/io/read_limits.h"
#include "engine/io/tag_readers.h"

namespace spoolmar::tags {

ReadResult<std::shared_ptr<TextCharacter>> readText(Body body, TagCode code) {
    BitReader r(body);
    auto t = std::make_shared<TextCharacter>();
    t->tagCode = uint16_t(code);
    t->textVersion = code == TagCode::DefineText2 ? 2 : 1;
    t->id = r.u16();
    auto fail = [&](const std::string& why) -> ReadResult<std::shared_ptr<TextCharacter>> {
        return ReadError{(t->textVersion == 2 ? "DefineText2 " : "DefineText ") + std::to_string(t->id) +
                         ": " + why};
    };
    t->bounds = r.rect();
    t->matrix = r.matrix();
    int glyphBits = r.u8(), advanceBits = r.u8();
    if (glyphBits > 32 || advanceBits > 32)
        return fail("its glyph field sizes are invalid");
    TextRecord state;
    size_t glyphs = 0;
    for (;;) {
        uint8_t head = r.u8();
        if (r.failed())
            return fail("runs past the end of its tag");
        if (head == 0)
            break;
        TextRecord rec;
        rec.fontId = state.fontId;
        rec.color = state.color;
        rec.height = state.height;
        if (head & 0x08)
            rec.fontId = r.u16();
        if (head & 0x04)
            rec.color = t->textVersion == 2 ? r.rgba() : r.rgb();
        if (head & 0x01)
            rec.x = r.s16();
        if (head & 0x02)
            rec.y = r.s16();
        if (head & 0x08)
            rec.height = r.u16();
        uint8_t count = r.u8();
        glyphs += count;
        if (glyphs > limits::kMaxGlyphsPerText)
            return fail("more glyphs than " + std::to_string(limits::kMaxGlyphsPerText));
        rec.glyphs.resize(count);
        for (auto& g : rec.glyphs) {
            g.index = r.ub(glyphBits);
            g.advance = r.sb(advanceBits);
        }
        r.align();
        if (r.failed())
            return fail("runs past the end of its tag");
        state = rec;
        t->records.push_back(std::move(rec));
    }
    return t;
}

ReadResult<std::shared_ptr<EditTextCharacter>> readEditText(Body body) {
    BitReader r(body);
    auto e = std::make_shared<EditTextCharacter>();
    e->tagCode = uint16_t(TagCode::DefineEditText);
    e->id = r.u16();
    e->bounds = r.rect();
    uint8_t f1 = r.u8(), f2 = r.u8();
    e->hasText = f1 & 0x80;
    e->wordWrap = f1 & 0x40;
    e->multiline = f1 & 0x20;
    e->password = f1 & 0x10;
    e->readOnly = f1 & 0x08;
    e->hasTextColor = f1 & 0x04;
    e->hasMaxLength = f1 & 0x02;
    e->hasFont = f1 & 0x01;
    e->hasFontClass = f2 & 0x80;
    e->autoSize = f2 & 0x40;
    e->hasLayout = f2 & 0x20;
    e->noSelect = f2 & 0x10;
    e->border = f2 & 0x08;
    e->wasStatic = f2 & 0x04;
    e->html = f2 & 0x02;
    e->useOutlines = f2 & 0x01;
    if (e->hasFont)
        e->fontId = r.u16();
    if (e->hasFontClass)
        e->fontClass = r.string(limits::kMaxStringBytes);
    if (e->hasFont || e->hasFontClass)
        e->fontHeight = r.u16();
    if (e->hasTextColor)
        e->textColor = r.rgba();
    if (e->hasMaxLength)
        e->maxLength = r.u16();
    if (e->hasLayout) {
        e->align = r.u8();
        e->leftMargin = r.u16();
        e->rightMargin = r.u16();
        e->indent = r.u16();
        e->leading = r.s16();
    }
    e->variableName = r.string(limits::kMaxStringBytes);
    if (e->hasText)
        e->initialText = r.string(limits::kMaxStringBytes);
    if (r.failed())
        return ReadError{"DefineEditText " + std::to_string(e->id) + ": runs past the end of its tag"};
    return e;
}

bool readTextSettings(Body body, TextRenderSettings& out) {
    BitReader r(body);
    r.u16(); // the text's id
    out.advanced = r.ub(2) == 1;
    out.gridFit = uint8_t(std::min<uint32_t>(r.ub(3), 2));
    r.ub(3);
    uint32_t thickness = r.u32(), sharpness = r.u32();
    if (r.failed())
        return false;
    auto asFloat = [](uint32_t bits, float lo, float hi) {
        float v;
        std::memcpy(&v, &bits, sizeof v);
        return std::isfinite(v) ? std::clamp(v, lo, hi) : 0.0f;
    };
    out.thickness = asFloat(thickness, -200, 200);
    out.sharpness = asFloat(sharpness, -400, 400);
    return true;
}

} // namespace spoolmar::tags
