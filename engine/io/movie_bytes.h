// Reads a movie file whole, from disk into memory (never writing it), refusing one larger than the
// caller allows before anything is allocated for it. The size comes from the opened file itself.
#pragma once

#include "engine/io/read_result.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace spoolmar {

// The bytes of the file at `path`, or why they cannot be had ("there is no such file", "the file is
// larger than 64 MB", ...).
ReadResult<std::vector<uint8_t>> readMovieFile(const std::string& path, size_t maxBytes);

} // namespace spoolmar
