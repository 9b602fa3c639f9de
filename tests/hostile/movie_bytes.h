// Byte-level surgery on movies the suite has written: finding tag boundaries in an uncompressed
// movie and overwriting length fields, so a test can make a file lie about itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace spoolmar::hostile {

// One top-level tag of an uncompressed (FWS) movie.
struct TagSpan {
    size_t offset = 0; // of the tag's code-and-length field
    uint16_t code = 0;
    size_t headerSize = 0; // 2, or 6 for the long form
    size_t length = 0;     // as the tag claims
    size_t end() const { return offset + headerSize + length; }
};

// Size of the header of an uncompressed movie: signature, version, length, frame rectangle,
// rate and count. Zero when the bytes are too short to hold one.
size_t HeaderSize(std::span<const uint8_t> fws);

// The top-level tags of an uncompressed movie in file order, up to and including the end tag,
// stopping early at the first tag that claims more bytes than are left.
std::vector<TagSpan> ListTags(std::span<const uint8_t> fws);

// The first top-level tag with this code.
std::optional<TagSpan> FindTag(std::span<const uint8_t> fws, uint16_t code);

void PutU16(std::vector<uint8_t>& bytes, size_t at, uint16_t value);
void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value);
uint32_t GetU32(std::span<const uint8_t> bytes, size_t at);

// Rewrites a tag's header to the long form claiming `length` bytes, keeping its body where it was
// (the file grows by four bytes when the tag had the short form; the header's file length follows).
void SetTagLength(std::vector<uint8_t>& fws, const TagSpan& tag, uint32_t length);

// Replaces a tag's body (the header follows, in the long form; so does the file length).
void ReplaceTagBody(std::vector<uint8_t>& fws, const TagSpan& tag, std::span<const uint8_t> body);

// The ends of the top-level ShowFrame tags: a file cut at or after one keeps that frame.
std::vector<size_t> ShowFrameEnds(std::span<const uint8_t> fws);

// An uncompressed movie's bytes up to `cut` as a zlib-compressed (CWS) file whose header still states
// the uncompressed movie's full length: a complete zlib stream of a movie that ends early.
std::vector<uint8_t> ZlibOfPrefix(std::span<const uint8_t> fws, size_t cut);

} // namespace spoolmar::hostile
