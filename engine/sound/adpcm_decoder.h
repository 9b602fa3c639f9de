// The format's ADPCM: IMA-style adaptive differential codes of 2 to 5 bits a sample. The data starts with
// a 2-bit code size; then packets follow, each with a 16-bit first sample and a 6-bit step index per
// channel, and then up to 4095 sample frames of codes (left then right when stereo). The last packet
// may be short.
#pragma once

#include <cstdint>
#include <span>

#include "engine/sound/pcm_buffer.h"

namespace spoolmar::sound {

inline constexpr int kAdpcmSamplesPerPacket = 4096; // the packet's first sample and 4095 coded ones
inline constexpr int kAdpcmStepCount = 89;

// The step sizes indexed by the step index (the IMA table).
extern const int16_t kAdpcmSteps[kAdpcmStepCount];
// How the step index moves after a code of `bits` bits (2..5), by the code's magnitude bits.
int adpcmIndexAdjust(int bits, int magnitude);

// Appends the decoded frames of `data` to `out` (which takes `rate` and `channels` when empty), up to
// `maxFrames` frames in `out`; stops at the end of the data or at a packet header cut short.
void decodeAdpcm(std::span<const uint8_t> data, int channels, int rate, PcmBuffer& out, size_t maxFrames);

} // namespace spoolmar::sound
