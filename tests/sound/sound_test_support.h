// What the sound suites share: tag bodies written with the test SWF writer's field writer, tones with
// known frequency and level, a small ADPCM encoder, and measurements of decoded samples.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/sound/sound_tag.h"
#include "engine/sound/sound_tags.h"
#include "tests/swfwriter/swf_writer.h"

namespace soundtest {

using Bytes = std::vector<uint8_t>;
using spoolmar::sound::SoundInfo;

// The format byte of DefineSound / SoundStreamHead: codec, rate code (0..3 = 5.5, 11, 22, 44 kHz),
// 16-bit and stereo bits.
uint8_t formatByte(int codec, int rateCode, bool sixteenBit, bool stereo);
int rateOfCode(int rateCode);

void writeSoundInfo(swf::TagBuffer& out, const SoundInfo& info);
Bytes defineSound(uint16_t id, uint8_t format, uint32_t sampleCount, std::span<const uint8_t> data,
                  int16_t mp3Seek = 0, bool mp3 = false);
Bytes startSound(uint16_t id, const SoundInfo& info);
Bytes startSound2(const std::string& className, const SoundInfo& info);
Bytes streamHead(uint8_t format, uint16_t samplesPerBlock, int16_t latencySeek = 0, bool mp3 = false,
                 bool head2 = true);
Bytes mp3StreamBlock(uint16_t sampleCount, int16_t seek, std::span<const uint8_t> frames);

// A sine tone: `frames` frames of `channels` channels (the right channel at half the amplitude).
std::vector<int16_t> tone(double hz, int rate, size_t frames, int amplitude, int channels = 1);
// 16-bit little-endian and 8-bit unsigned bytes of samples.
Bytes pcm16(std::span<const int16_t> samples);
Bytes pcm8(std::span<const int16_t> samples);
// The format's ADPCM (2..5 bits a code) of interleaved samples, with its 2-bit code size first.
Bytes encodeAdpcm(std::span<const int16_t> samples, int channels, int bits);

// Measurements over one channel of interleaved samples.
double frequency(std::span<const int16_t> samples, int channels, int channel, int rate);
double rms(std::span<const int16_t> samples, int channels, int channel, size_t from = 0,
           size_t count = SIZE_MAX);
int peak(std::span<const int16_t> samples, int channels, int channel, size_t from = 0,
         size_t count = SIZE_MAX);

// A DefineSound, StartSound ... as the model keeps them.
struct OwnedTag {
    uint16_t code;
    Bytes body;
    spoolmar::sound::SoundTag view() const { return {code, body}; }
};

// Where `lame` is, or empty when it is not on PATH.
std::string lamePath();
// MP3 frames (no tag frames) of the samples, encoded by lame at `rate` (mono, 16-bit), or empty.
Bytes lameEncode(std::span<const int16_t> samples, int rate, const std::string& workDir);
// Splits MP3 data into its frames.
std::vector<std::span<const uint8_t>> mp3Frames(std::span<const uint8_t> data);

// A one-frame movie (6, 100 x 100 pixels, 25 fps) of a button over 0..50 x 0..50 pixels whose over
// sound (id 10) and down sound (id 11) are a tenth of a second of constant `overLevel` and
// `downLevel` (11,025 Hz 16-bit PCM, 1,103 samples).
swf::MovieWriter buttonWithSounds(int16_t overLevel, int16_t downLevel);

} // namespace soundtest
