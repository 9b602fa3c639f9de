// The movies the hostile suite starts from, written with the test SWF writer: a small movie that holds
// one of nearly every tag family over a few frames (the one the suite cuts and damages), and the
// movies that are hostile in themselves (recursion, missing ids, huge numbers). The fuzz seed
// generator writes all of them, in every compression, as the fuzzers' starting corpus.
#pragma once

#include <string>
#include <vector>

#include "tests/swfwriter/swf_writer.h"

namespace spoolmar::hostile {

// Frames of SmallMovie(), and the label on its frame 1.
inline constexpr int kSmallMovieFrames = 5;
inline constexpr const char* kSmallMovieLabel = "middle";

// Five frames: shapes of all four versions and fill kinds, a lossless bitmap and a bitmap fill, a font
// with a static text and an edit text, a two-frame sprite, a button, a morph, an action block and a
// sound, with placements, moves and removals spread over the frames.
swf::MovieWriter SmallMovie();

struct NamedMovie {
    std::string name;
    swf::Bytes bytes;
};

// Movies that are hostile as written, each named after what it does.
std::vector<NamedMovie> HostileMovies(Compression compression = Compression::None);

// Every movie above, in each of the three compressions, for seeding the fuzzers.
std::vector<NamedMovie> SeedMovies();

// Tag bodies the movies are made of, for tests that build a variation of one.
// A colour-mapped DefineBitsLossless (version 1) or DefineBitsLossless2 (2) of width x height whose
// zlib data holds only its first rowsWritten rows (all of them by default).
swf::Bytes LosslessBitmapBody(uint16_t id, uint16_t width, uint16_t height, int version,
                              int rowsWritten = 65536);
swf::Bytes FontBody(uint16_t id);                  // DefineFont2 with two square glyphs, codes 'A' and 'B'
swf::Bytes TextBody(uint16_t id, uint16_t fontId); // DefineText "AB" in that font
swf::Bytes ButtonBody(uint16_t id, uint16_t upCharacter, uint16_t hitCharacter);
swf::ShapeBuilder Square(int32_t x0, int32_t y0, int32_t side, RGBA color);

} // namespace spoolmar::hostile
