// flash.media: Sound (linked sounds and local MP3 files), SoundChannel, SoundTransform and SoundMixer
// over the movie's sound (As3Services).
#pragma once

#include <cstdint>
#include <span>

#include "engine/avm2/flash/as3_movie.h"

namespace spoolmar::avm2::flash {

void defineMediaClasses(Machine& m, FlashClasses& c);
// The channel's sound played out: its position stays at the end.
void channelEnded(Machine& m, Value channel);
// How long an MP3 file plays, in milliseconds, from its frames' headers (0 when none is found).
double mp3Milliseconds(std::span<const uint8_t> file);
// How long a DefineSound plays, in milliseconds (its body, the sound id first).
double defineSoundMilliseconds(std::span<const uint8_t> body);

} // namespace spoolmar::avm2::flash
