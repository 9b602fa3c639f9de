// Limits on what the sound engine accepts from a movie. Every count or size read from a sound tag is
// checked against one of these before anything is allocated or looped over for it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace spoolmar::sound {

// The rate everything is mixed at and written out at; envelope and in/out positions count in it too.
inline constexpr int kMixRate = 44100;

// Sample frames one decoded event sound may hold: ten minutes at 44.1 kHz, 106 MB as 16-bit stereo.
// A DefineSound that claims more is cut there.
inline constexpr uint32_t kMaxSoundFrames = 10u * 60u * 44100u;

// Decoded event sounds kept at once, all sounds of a movie together (frames, both channels counted
// as one frame): about half a GB of 16-bit stereo. Sounds beyond it play silently.
inline constexpr uint64_t kMaxCachedSoundFrames = 3ull * kMaxSoundFrames;

// Envelope points in one sound info (the count is 8 bits in the file).
inline constexpr size_t kMaxEnvelopePoints = 255;

// Event sounds playing at once; a start beyond it replaces nothing and is dropped.
inline constexpr size_t kMaxEventVoices = 64;

// How script-started voices ended, kept between two ticks of the player (each tick takes them).
inline constexpr size_t kMaxVoiceEnds = 4 * kMaxEventVoices;

// Stream sounds playing at once (the main timeline and playing sprites).
inline constexpr size_t kMaxStreamVoices = 32;

// Class names of StartSound2 (bytes).
inline constexpr size_t kMaxClassNameBytes = 4096;

// Sample frames one stream block may decode to: an MP3 block of 65535 samples (its count is 16 bits)
// plus decoder slack; ADPCM and PCM blocks are bounded by their bytes.
inline constexpr size_t kMaxBlockFrames = 65536 + 4608;

// A script's Sound.start(offset, loops): loops as the tag's 16-bit count allows; the movie's volume
// as setVolume may raise it (percent).
inline constexpr int kMaxScriptLoops = 65535;
inline constexpr int kMaxScriptVolume = 400;

} // namespace spoolmar::sound
