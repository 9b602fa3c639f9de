#include "movie_bytes.h"

#include <filesystem>
#include <fstream>

namespace spoolmar {

ReadResult<std::vector<uint8_t>> readMovieFile(const std::string& path, size_t maxBytes) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return ReadError{"there is no such file"};
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return ReadError{"the file cannot be opened"};
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0)
        return ReadError{"the file cannot be read"};
    if (static_cast<uint64_t>(size) > maxBytes)
        return ReadError{"the file is larger than " + std::to_string(maxBytes >> 20) + " MB"};
    in.seekg(0, std::ios::beg);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size))
        return ReadError{"the file cannot be read"};
    return bytes;
}

} // namespace spoolmar
