// Decoded sound: 16-bit signed samples, interleaved when stereo, at the sound's own rate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace spoolmar::sound {

struct PcmBuffer {
    int rate = 0;     // sample frames a second
    int channels = 0; // 1 or 2; 0 until the first samples arrive
    std::vector<int16_t> samples;

    size_t frames() const { return channels ? samples.size() / size_t(channels) : 0; }

    // Appends interleaved frames of `fromChannels` channels, converted to this buffer's channel count
    // (mono is duplicated, stereo averaged), up to `maxFrames` frames in the buffer in all.
    void append(std::span<const int16_t> interleaved, int fromChannels, size_t maxFrames);
};

} // namespace spoolmar::sound
