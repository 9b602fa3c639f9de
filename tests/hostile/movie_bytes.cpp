#include "movie_bytes.h"

#include "tests/swfwriter/swf_writer.h"

namespace spoolmar::hostile {

size_t HeaderSize(std::span<const uint8_t> fws) {
    if (fws.size() < 9)
        return 0;
    const unsigned bits = fws[8] >> 3;
    const size_t rectBytes = (5 + 4 * bits + 7) / 8;
    const size_t size = 8 + rectBytes + 4;
    return size <= fws.size() ? size : 0;
}

std::vector<TagSpan> ListTags(std::span<const uint8_t> fws) {
    std::vector<TagSpan> tags;
    size_t at = HeaderSize(fws);
    if (at == 0)
        return tags;
    while (at + 2 <= fws.size()) {
        TagSpan tag;
        tag.offset = at;
        const uint16_t codeAndLength = static_cast<uint16_t>(fws[at] | fws[at + 1] << 8);
        tag.code = codeAndLength >> 6;
        tag.length = codeAndLength & 0x3f;
        tag.headerSize = 2;
        if (tag.length == 0x3f) {
            if (at + 6 > fws.size())
                break;
            tag.length = GetU32(fws, at + 2);
            tag.headerSize = 6;
        }
        if (tag.end() > fws.size())
            break;
        tags.push_back(tag);
        if (tag.code == 0)
            break;
        at = tag.end();
    }
    return tags;
}

std::optional<TagSpan> FindTag(std::span<const uint8_t> fws, uint16_t code) {
    for (const TagSpan& tag : ListTags(fws))
        if (tag.code == code)
            return tag;
    return std::nullopt;
}

void PutU16(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
    bytes.at(at) = value & 0xff;
    bytes.at(at + 1) = value >> 8;
}

void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetU32(std::span<const uint8_t> bytes, size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

void SetTagLength(std::vector<uint8_t>& fws, const TagSpan& tag, uint32_t length) {
    if (tag.headerSize == 2) {
        fws.insert(fws.begin() + static_cast<std::ptrdiff_t>(tag.offset) + 2, 4, 0);
        PutU32(fws, 4, static_cast<uint32_t>(fws.size()));
    }
    PutU16(fws, tag.offset, static_cast<uint16_t>(tag.code << 6 | 0x3f));
    PutU32(fws, tag.offset + 2, length);
}

void ReplaceTagBody(std::vector<uint8_t>& fws, const TagSpan& tag, std::span<const uint8_t> body) {
    std::vector<uint8_t> out(fws.begin(), fws.begin() + static_cast<std::ptrdiff_t>(tag.offset));
    out.insert(out.end(), 6, 0);
    PutU16(out, tag.offset, static_cast<uint16_t>(tag.code << 6 | 0x3f));
    PutU32(out, tag.offset + 2, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    out.insert(out.end(), fws.begin() + static_cast<std::ptrdiff_t>(tag.end()), fws.end());
    PutU32(out, 4, static_cast<uint32_t>(out.size()));
    fws = std::move(out);
}

std::vector<size_t> ShowFrameEnds(std::span<const uint8_t> fws) {
    std::vector<size_t> ends;
    for (const TagSpan& tag : ListTags(fws))
        if (tag.code == 1)
            ends.push_back(tag.end());
    return ends;
}

std::vector<uint8_t> ZlibOfPrefix(std::span<const uint8_t> fws, size_t cut) {
    std::vector<uint8_t> out(fws.begin(), fws.begin() + 8);
    out[0] = 'C';
    std::vector<uint8_t> compressed = swf::zlibCompress(fws.subspan(8, cut - 8));
    out.insert(out.end(), compressed.begin(), compressed.end());
    return out;
}

} // namespace spoolmar::hostile
