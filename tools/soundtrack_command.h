// spoolmar-render MOVIE.swf --audio OUT.wav [--ticks T]: the movie's soundtrack as it plays from its
// start (scripts running), 44.1 kHz 16-bit stereo; with --ticks, the first T ticks' worth. Prints one
// JSON object: samples written, ticks, and the main timeline's stream clock against the ticks.
#pragma once

#include <optional>
#include <string>

namespace spoolmar {

// Returns the exit status: 0 written, 2 the movie cannot be read or the file cannot be written.
int runSoundtrackCommand(const std::string& moviePath, const std::string& wavPath, std::optional<long> ticks);

} // namespace spoolmar
