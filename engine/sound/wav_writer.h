// Writes 16-bit stereo PCM as a RIFF WAVE file, a piece at a time; the sizes in the header are filled in
// by finish().
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace spoolmar::sound {

class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Creates the file; false with error() saying why when it cannot be written.
    bool open(const std::string& path, int rate);
    // Appends interleaved stereo samples (2 per frame).
    bool write(std::span<const int16_t> stereo);
    // Writes the header's sizes and closes the file.
    bool finish();
    uint64_t frames() const { return frames_; }
    const std::string& error() const { return error_; }

private:
    bool writeHeader();

    std::FILE* file_ = nullptr;
    int rate_ = 44100;
    uint64_t frames_ = 0;
    std::string error_;
};

} // namespace spoolmar::sound
