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
// Bytes of the files of all the loaded movies shown at once.
inline constexpr std::size_t kMaxLoadedMovieBytesTotal = 256u << 20;
// Loads asked for and not yet done (they happen on the next tick).
inline constexpr std::size_t kMaxPendingMovieLoads = 64;

struct LoadedMovie {
    std::shared_ptr<const Movie> movie;
    std::int64_t fileBytes = 0;
};

// The movie in the file at `path`, or why it cannot be played.
ReadResult<LoadedMovie> readLoadedMovie(const std::string& path);

} // namespace spoolmar::script
