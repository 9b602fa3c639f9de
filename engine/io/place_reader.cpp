// PlaceObject 1/2/3 and RemoveObject 1/2.
#include <string>

#include "engine/io/read_limits.h"
#include "engine/io/tag_readers.h"

namespace spoolmar::tags {

ReadResult<PlaceCommand> readPlace(Body body, TagCode code) {
    BitReader r(body);
    PlaceCommand p;
    if (code == TagCode::PlaceObject) {
        p.tagVersion = 1;
        p.characterId = r.u16();
        p.depth = r.u16();
        p.setMatrix(r.matrix());
        if (!r.failed() && !r.atEnd())
            p.setColorTransform(r.colorTransform(false));
        if (r.failed())
            return ReadError{"PlaceObject: runs past the end of its tag"};
        return p;
    }
    bool three = code == TagCode::PlaceObject3;
    p.tagVersion = three ? 3 : 2;
    uint8_t f1 = r.u8(), f2 = three ? r.u8() : 0;
    p.depth = r.u16();
    bool hasClipActions = f1 & 0x80, hasClipDepth = f1 & 0x40, hasName = f1 & 0x20, hasRatio = f1 & 0x10,
         hasCx = f1 & 0x08, hasMatrix = f1 & 0x04, hasCharacter = f1 & 0x02;
    p.move = f1 & 0x01;
    bool hasBackground = f2 & 0x40, hasVisible = f2 & 0x20, hasImage = f2 & 0x10, hasClassName = f2 & 0x08,
         hasCache = f2 & 0x04, hasBlend = f2 & 0x02, hasFilters = f2 & 0x01;
    PlaceExtras extras;
    if (hasClassName || (hasImage && hasCharacter))
        extras.className = r.string(limits::kMaxStringBytes);
    if (hasCharacter)
        p.characterId = r.u16();
    if (hasMatrix)
        p.setMatrix(r.matrix());
    if (hasCx)
        p.setColorTransform(r.colorTransform(true));
    if (hasRatio)
        p.ratio = r.u16();
    if (hasName)
        extras.name = r.string(limits::kMaxStringBytes);
    if (hasClipDepth)
        p.clipDepth = r.u16();
    if (hasFilters) {
        auto f = readFilterList(r);
        extras.filters.assign(f.begin(), f.end());
    }
    if (hasBlend)
        p.blendMode = r.u8();
    // Some writers set the cache and visible flags without their bytes at the tag's end.
    if (hasCache)
        p.cacheAsBitmap = r.atEnd() ? true : r.u8() != 0;
    if (hasVisible)
        p.visible = r.atEnd() ? true : r.u8() != 0;
    if (hasBackground)
        extras.backgroundColor = r.rgba();
    if (hasClipActions) {
        auto a = r.rest();
        extras.clipActions.assign(a.begin(), a.end());
    }
    p.setExtras(std::move(extras));
    if (r.failed())
        return ReadError{std::string(three ? "PlaceObject3" : "PlaceObject2") + " at depth " +
                         std::to_string(p.depth) + ": runs past the end of its tag"};
    return p;
}

ReadResult<RemoveCommand> readRemove(Body body, TagCode code) {
    BitReader r(body);
    RemoveCommand c;
    if (code == TagCode::RemoveObject)
        c.characterId = r.u16();
    c.depth = r.u16();
    if (r.failed())
        return ReadError{std::string(code == TagCode::RemoveObject ? "RemoveObject" : "RemoveObject2") +
                         ": runs past the end of its tag"};
    return c;
}

} // namespace spoolmar::tags
