// The sound tags of the SWF file format, read from their bodies (the bytes after the tag header):
// DefineSound, StartSound, StartSound2, SoundStreamHead/SoundStreamHead2, SoundStreamBlock and
// DefineButtonSound, with the SOUNDINFO record they share. Every read is bounds-checked; a body that is
// too short or holds a count past a limit gives a ReadError that says which.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/io/read_result.h"

namespace spoolmar::sound {

enum class SoundCodec : uint8_t {
    PcmNativeEndian = 0,
    Adpcm = 1,
    Mp3 = 2,
    PcmLittleEndian = 3,
    Nellymoser16k = 4,
    Nellymoser8k = 5,
    Nellymoser = 6,
    Aac = 10, // FLV files only
    Speex = 11,
    Mp3At8k = 14, // FLV files only
};

// True for the codecs this engine decodes.
bool isDecodable(SoundCodec codec);
// The codec's name as a person knows it ("MP3", "ADPCM", "Nellymoser", "Speex", "format 9").
std::string codecName(SoundCodec codec);

struct SoundFormat {
    SoundCodec codec = SoundCodec::PcmLittleEndian;
    int rate = 5512; // 5512, 11025, 22050 or 44100 (Nellymoser 8k/16k: 8000 / 16000, Speex: 16000)
    bool sixteenBit = true;
    bool stereo = false;

    int channels() const { return stereo ? 2 : 1; }
};

// The 4-bit format, 2-bit rate, size and type bits of DefineSound and SoundStreamHead, from one byte.
SoundFormat soundFormatFromByte(uint8_t bits);

struct EnvelopePoint {
    uint32_t pos44 = 0;      // position in 44.1 kHz sample frames from the start of the sound
    uint16_t leftLevel = 0;  // 0..32768
    uint16_t rightLevel = 0; // 0..32768
};

struct SoundInfo {
    bool syncStop = false;
    bool noMultiple = false;
    bool hasInPoint = false;
    bool hasOutPoint = false;
    uint32_t inPoint = 0;  // 44.1 kHz sample frames
    uint32_t outPoint = 0; // 44.1 kHz sample frames
    uint16_t loopCount = 1;
    std::vector<EnvelopePoint> envelope;
};

struct DefineSoundTag {
    uint16_t soundId = 0;
    SoundFormat format;
    uint32_t sampleCount = 0;
    int16_t mp3SeekSamples = 0;    // MP3 only: samples to skip at the start of the decoded data
    std::span<const uint8_t> data; // the coded samples (for MP3, after the seek field)
};

struct StartSoundTag {
    uint16_t soundId = 0;
    SoundInfo info;
};

struct StartSound2Tag {
    std::string className;
    SoundInfo info;
};

struct StreamHeadTag {
    SoundFormat playback; // what the authoring tool suggests for playback
    SoundFormat stream;   // what the blocks hold
    uint16_t samplesPerBlock = 0;
    int16_t latencySeek = 0; // MP3 only
};

struct StreamBlockTag {
    // MP3 only: samples the block's frames decode to, and where the movie frame begins among them.
    uint16_t mp3SampleCount = 0;
    int16_t mp3SeekSamples = 0;
    std::span<const uint8_t> data; // coded samples (for MP3, the frames after the two fields)
};

// One of the four sound slots of a button: 0 none, otherwise the sound to start with its info.
struct ButtonSoundSlot {
    uint16_t soundId = 0;
    SoundInfo info;
};

enum class ButtonSoundEvent : uint8_t {
    OverUpToIdle = 0,
    IdleToOverUp = 1,
    OverUpToOverDown = 2,
    OverDownToOverUp = 3
};

struct ButtonSoundTag {
    uint16_t buttonId = 0;
    std::array<ButtonSoundSlot, 4> soundSlots; // indexed by ButtonSoundEvent
};

ReadResult<DefineSoundTag> readDefineSound(std::span<const uint8_t> body);
ReadResult<StartSoundTag> readStartSound(std::span<const uint8_t> body);
ReadResult<StartSound2Tag> readStartSound2(std::span<const uint8_t> body);
ReadResult<StreamHeadTag> readStreamHead(std::span<const uint8_t> body);
// The block's layout depends on the stream's codec, given by its head.
ReadResult<StreamBlockTag> readStreamBlock(std::span<const uint8_t> body, SoundCodec codec);
ReadResult<ButtonSoundTag> readButtonSound(std::span<const uint8_t> body);

} // namespace spoolmar::sound
