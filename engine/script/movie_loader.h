// Reads a movie that a script asked for with loadMovie or loadMovieNum: the file the url policy allowed,
// read whole (never written) and parsed by the same reader and limits as any movie the player opens,
// with a smaller limit on its size. A failure is a sentence a person can read.
#pragma once

#include "engine/io/read_result.h"
#include "engine/model/movie.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace spoolmar::script {

// Bytes of one movie file a script may load.
inline constexpr std::size_t kMaxLoadedMovieBytes = 64u << 20;
// Bytes of all the loaded movies shown at once, each counted as it is decompressed (a small zlib or LZMA
// file may hold far more).
inline constexpr std::size_t kMaxLoadedMovieBytesTotal = 256u << 20;
// Loads asked for and not yet done (they happen on the next tick).
inline constexpr std::size_t kMaxPendingMovieLoads = 64;

struct LoadedMovie {
    std::shared_ptr<const Movie> movie;
    std::int64_t fileBytes = 0;   // the file as it lies on disk
    std::int64_t memoryBytes = 0; // the movie decompressed: what it takes of kMaxLoadedMovieBytesTotal
};

// The movie in the file at `path` (allowed by the url policy for the movie at `moviePath`), or why it
// cannot be played. The file's real place is checked right before it is read. A movie whose
// decompressed size would take the total of the movies held (`heldBytes`) past
// kMaxLoadedMovieBytesTotal is refused before it is decompressed.
ReadResult<LoadedMovie> readLoadedMovie(const std::string& path, const std::string& moviePath,
                                        std::int64_t heldBytes);

} // namespace spoolmar::script
