// Writes the movies the hostile suite makes, in every compression, into one folder as the fuzzers'
// seed corpus:  make-fuzz-seeds DIR
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/hostile/hostile_movies.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-fuzz-seeds DIR\n");
        return 1;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) {
        std::fprintf(stderr, "make-fuzz-seeds: cannot create %s: %s\n", argv[1], error.message().c_str());
        return 1;
    }
    int written = 0;
    for (const spoolmar::hostile::NamedMovie& movie : spoolmar::hostile::SeedMovies()) {
        std::ofstream out(dir / (movie.name + ".swf"), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(movie.bytes.data()),
                  static_cast<std::streamsize>(movie.bytes.size()));
        if (!out) {
            std::fprintf(stderr, "make-fuzz-seeds: cannot write %s\n", movie.name.c_str());
            return 1;
        }
        ++written;
    }
    std::printf("make-fuzz-seeds: %d movies in %s\n", written, argv[1]);
    return 0;
}
