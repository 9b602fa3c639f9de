// ByteArray's compress and uncompress: zlib (RFC 1950), raw deflate (RFC 1951) and LZMA in the form
// the player writes (5 property bytes, the uncompressed size as 8 little-endian bytes, then the data).
// Output is bounded: what would come out past `cap` makes the call fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace spoolmar::avm2 {

enum class Compression { Zlib, Deflate, Lzma };

std::optional<std::vector<uint8_t>> compressBytes(const std::vector<uint8_t>& in, Compression how,
                                                  size_t cap);
std::optional<std::vector<uint8_t>> uncompressBytes(const std::vector<uint8_t>& in, Compression how,
                                                    size_t cap);

} // namespace spoolmar::avm2
