// DefineButton, DefineButton2, DefineButtonCxform; the FILTERLIST both buttons and PlaceObject3 carry.
#include <string>

#include "engine/io/tag_readers.h"

namespace spoolmar::tags {

std::span<const uint8_t> readFilterList(BitReader& r) {
    size_t start = r.position();
    uint8_t count = r.u8();
    for (int i = 0; i < count && !r.failed(); ++i) {
        switch (r.u8()) {
        case 0: // drop shadow
            r.skip(23);
            break;
        case 1: // blur
            r.skip(9);
            break;
        case 2: // glow
            r.skip(15);
            break;
        case 3: // bevel
            r.skip(27);
            break;
        case 4: // gradient glow
        case 7: // gradient bevel
            r.skip(size_t(r.u8()) * 5 + 19);
            break;
        case 5: { // convolution
            uint8_t x = r.u8(), y = r.u8();
            r.skip(8 + size_t(x) * y * 4 + 5);
            break;
        }
        case 6: // colour matrix
            r.skip(80);
            break;
        default:
            r.fail();
        }
    }
    if (r.failed())
        return {};
    return r.bytes().subspan(start, r.position() - start);
}

ReadResult<std::shared_ptr<ButtonCharacter>> readButton(Body body, TagCode code) {
    BitReader r(body);
    auto b = std::make_shared<ButtonCharacter>();
    b->tagCode = uint16_t(code);
    b->buttonVersion = code == TagCode::DefineButton2 ? 2 : 1;
    b->id = r.u16();
    auto fail = [&](const std::string& why) -> ReadResult<std::shared_ptr<ButtonCharacter>> {
        return ReadError{(b->buttonVersion == 2 ? "DefineButton2 " : "DefineButton ") +
                         std::to_string(b->id) + ": " + why};
    };
    uint16_t actionOffset = 0;
    size_t actionBase = 0;
    if (b->buttonVersion == 2) {
        b->trackAsMenu = r.u8() & 1;
        actionBase = r.position();
        actionOffset = r.u16();
    }
    for (;;) {
        uint8_t head = r.u8();
        if (r.failed())
            return fail("runs past the end of its tag");
        if (head == 0)
            break;
        ButtonRecord rec;
        rec.states = head & 0x0F;
        rec.characterId = r.u16();
        rec.depth = r.u16();
        rec.matrix = r.matrix();
        if (b->buttonVersion == 2) {
            rec.colorTransform = r.colorTransform(true);
            if (head & 0x10) {
                auto f = readFilterList(r);
                rec.filters.assign(f.begin(), f.end());
            }
            if (head & 0x20)
                rec.blendMode = r.u8();
        }
        if (r.failed())
            return fail("runs past the end of its tag");
        b->records.push_back(std::move(rec));
    }
    if (b->buttonVersion == 1) {
        auto a = r.rest();
        b->actions.push_back({kCondOverDownToOverUp, std::vector<uint8_t>(a.begin(), a.end())});
        return b;
    }
    if (actionOffset == 0)
        return b;
    size_t at = actionBase + actionOffset;
    if (at > body.size())
        return fail("its action offset lies beyond the tag");
    r = BitReader(body.subspan(at));
    for (;;) {
        size_t recordStart = r.position();
        uint16_t size = r.u16();
        uint16_t conditions = uint16_t(r.u8() << 8);
        conditions |= r.u8();
        if (r.failed())
            return fail("its actions run past the end of its tag");
        size_t end = size == 0 ? r.bytes().size() : recordStart + size;
        if (end < r.position() || end > r.bytes().size())
            return fail("an action record's size lies beyond the tag");
        auto a = r.take(end - r.position());
        b->actions.push_back({conditions, std::vector<uint8_t>(a.begin(), a.end())});
        if (size == 0)
            break;
    }
    return b;
}

bool readButtonCxform(Body body, ButtonCharacter& button, std::string& error) {
    BitReader r(body);
    r.u16();
    ColorTransform cx = r.colorTransform(false);
    if (r.failed()) {
        error = "DefineButtonCxform " + std::to_string(button.id) + ": runs past the end of its tag";
        return false;
    }
    for (auto& rec : button.records)
        rec.colorTransform = cx;
    return true;
}

} // namespace spoolmar::tags
