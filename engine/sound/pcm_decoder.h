// Uncompressed samples of the format: 8-bit unsigned or 16-bit signed, mono or interleaved stereo.
// "Native-endian" data was written on little-endian machines in practice, so both kinds read as
// little-endian.
#pragma once

#include <cstdint>
#include <span>

#include "engine/sound/pcm_buffer.h"
#include "engine/sound/sound_tags.h"

namespace spoolmar::sound {

// Appends the samples of `data` (whole frames only; a trailing partial frame is dropped) to `out`,
// which takes the format's rate and channel count when empty, up to `maxFrames` frames in `out`.
void decodePcm(const SoundFormat& format, std::span<const uint8_t> data, PcmBuffer& out, size_t maxFrames);

} // namespace spoolmar::sound
