// The outer layer of a movie file: the signature (FWS plain, CWS zlib, ZWS LZMA), the header, and the
// tag bytes after it, decompressed. The decompressed size never goes above the header's declared length
// nor limits::kMaxMovieBytes. A file cut short or with a damaged compressed stream keeps the bytes that
// came out before the fault, with the reason in `damage`.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/io/read_result.h"
#include "engine/model/movie_header.h"

namespace spoolmar {

// The header only: decompresses no more than the first few bytes. Cheap on any file.
ReadResult<MovieHeader> ReadHeader(std::span<const uint8_t> file);

struct MovieBody {
    MovieHeader header;
    std::vector<uint8_t> storage;  // decompressed bytes when the file is compressed
    std::span<const uint8_t> tags; // the tags after the header (into storage, or into the file itself)
    std::string damage;            // why the tag bytes end early; empty when the stream was whole
};

// The header and the tag bytes. An uncompressed body refers into `file`, which must outlive it.
ReadResult<MovieBody> ReadBody(std::span<const uint8_t> file);

} // namespace spoolmar
