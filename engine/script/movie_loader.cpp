#include "movie_loader.h"

#include "engine/io/movie_reader.h"

#include <filesystem>
#include <fstream>
#include <vector>

namespace spoolmar::script {

ReadResult<LoadedMovie> readLoadedMovie(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return ReadError{"there is no such file"};
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec)
        return ReadError{"its size cannot be read"};
    if (size > kMaxLoadedMovieBytes)
        return ReadError{"it is larger than " + std::to_string(kMaxLoadedMovieBytes >> 20) + " MB"};
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return ReadError{"it cannot be opened"};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))
        return ReadError{"it cannot be read"};
    ReadResult<Movie> read = LoadMovie(bytes);
    if (!read)
        return ReadError{read.error()};
    if (read->usesActionScript3())
        return ReadError{"it needs ActionScript 3, which this player does not run"};
    LoadedMovie loaded;
    loaded.movie = std::make_shared<const Movie>(std::move(read.value()));
    loaded.fileBytes = static_cast<std::int64_t>(size);
    return loaded;
}

} // namespace spoolmar::script
