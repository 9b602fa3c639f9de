#include "engine/sound/sound_tags.h"

#include "engine/io/bit_reader.h"
#include "engine/sound/sound_limits.h"

namespace spoolmar::sound {

namespace {

constexpr int kRates[4] = {5512, 11025, 22050, 44100};

ReadError truncated(const char* tag) {
    return ReadError{std::string(tag) + ": the tag ends too soon"};
}

// SOUNDINFO: flags, then the optional in point, out point, loop count and envelope.
bool readSoundInfo(BitReader& in, SoundInfo& info) {
    in.ub(2); // reserved
    info.syncStop = in.flag();
    info.noMultiple = in.flag();
    bool hasEnvelope = in.flag();
    bool hasLoops = in.flag();
    info.hasOutPoint = in.flag();
    info.hasInPoint = in.flag();
    if (info.hasInPoint)
        info.inPoint = in.u32();
    if (info.hasOutPoint)
        info.outPoint = in.u32();
    if (hasLoops)
        info.loopCount = in.u16();
    if (hasEnvelope) {
        size_t points = in.u8();
        // The count is 8 bits; each point takes 8 bytes, so a short body fails before we allocate much.
        if (points > kMaxEnvelopePoints || points * 8 > in.remaining())
            return false;
        info.envelope.resize(points);
        for (auto& p : info.envelope) {
            p.pos44 = in.u32();
            p.leftLevel = in.u16();
            p.rightLevel = in.u16();
        }
    }
    return !in.failed();
}

} // namespace

bool isDecodable(SoundCodec codec) {
    switch (codec) {
    case SoundCodec::PcmNativeEndian:
    case SoundCodec::Adpcm:
    case SoundCodec::Mp3:
    case SoundCodec::PcmLittleEndian:
    case SoundCodec::Nellymoser16k:
    case SoundCodec::Nellymoser8k:
    case SoundCodec::Nellymoser:
    case SoundCodec::Speex:
        return true;
    default:
        return false;
    }
}

std::string codecName(SoundCodec codec) {
    switch (codec) {
    case SoundCodec::PcmNativeEndian:
    case SoundCodec::PcmLittleEndian:
        return "uncompressed PCM";
    case SoundCodec::Adpcm:
        return "ADPCM";
    case SoundCodec::Mp3:
        return "MP3";
    case SoundCodec::Nellymoser16k:
    case SoundCodec::Nellymoser8k:
    case SoundCodec::Nellymoser:
        return "Nellymoser";
    case SoundCodec::Speex:
        return "Speex";
    case SoundCodec::Aac:
        return "AAC";
    case SoundCodec::Mp3At8k:
        return "MP3";
    }
    return "sound format " + std::to_string(int(codec));
}

SoundFormat soundFormatFromByte(uint8_t bits) {
    SoundFormat f;
    f.codec = SoundCodec(bits >> 4);
    f.rate = kRates[(bits >> 2) & 3];
    if (f.codec == SoundCodec::Nellymoser8k)
        f.rate = 8000;
    else if (f.codec == SoundCodec::Nellymoser16k || f.codec == SoundCodec::Speex)
        f.rate = 16000; // Speex is always wideband, whatever the rate bits say
    f.sixteenBit = (bits >> 1) & 1;
    f.stereo = bits & 1;
    return f;
}

ReadResult<DefineSoundTag> readDefineSound(std::span<const uint8_t> body) {
    BitReader in(body);
    DefineSoundTag t;
    t.soundId = in.u16();
    t.format = soundFormatFromByte(in.u8());
    t.sampleCount = in.u32();
    if (t.format.codec == SoundCodec::Mp3)
        t.mp3SeekSamples = in.s16();
    if (in.failed())
        return truncated("DefineSound");
    t.data = in.rest();
    return t;
}

ReadResult<StartSoundTag> readStartSound(std::span<const uint8_t> body) {
    BitReader in(body);
    StartSoundTag t;
    t.soundId = in.u16();
    if (!readSoundInfo(in, t.info))
        return truncated("StartSound");
    return t;
}

ReadResult<StartSound2Tag> readStartSound2(std::span<const uint8_t> body) {
    BitReader in(body);
    StartSound2Tag t;
    t.className = in.string(kMaxClassNameBytes);
    if (in.failed())
        return ReadError{"StartSound2: the class name is not terminated within the tag or its limit"};
    if (!readSoundInfo(in, t.info))
        return truncated("StartSound2");
    return t;
}

ReadResult<StreamHeadTag> readStreamHead(std::span<const uint8_t> body) {
    BitReader in(body);
    StreamHeadTag t;
    // The playback byte has 4 reserved bits where the stream byte has its codec.
    t.playback = soundFormatFromByte(in.u8() & 0x0F);
    t.stream = soundFormatFromByte(in.u8());
    t.samplesPerBlock = in.u16();
    if (in.failed())
        return truncated("SoundStreamHead");
    // Some writers leave the latency field out; it is then 0.
    if (t.stream.codec == SoundCodec::Mp3 && in.remaining() >= 2)
        t.latencySeek = in.s16();
    return t;
}

ReadResult<StreamBlockTag> readStreamBlock(std::span<const uint8_t> body, SoundCodec codec) {
    BitReader in(body);
    StreamBlockTag t;
    if (codec == SoundCodec::Mp3) {
        t.mp3SampleCount = in.u16();
        t.mp3SeekSamples = in.s16();
        if (in.failed())
            return truncated("SoundStreamBlock");
    }
    t.data = in.rest();
    return t;
}

ReadResult<ButtonSoundTag> readButtonSound(std::span<const uint8_t> body) {
    BitReader in(body);
    ButtonSoundTag t;
    t.buttonId = in.u16();
    for (auto& slot : t.soundSlots) {
        if (in.atEnd())
            break; // writers may leave the trailing empty soundSlots out
        slot.soundId = in.u16();
        if (slot.soundId != 0 && !readSoundInfo(in, slot.info))
            return truncated("DefineButtonSound");
    }
    if (in.failed())
        return truncated("DefineButtonSound");
    return t;
}

} // namespace spoolmar::sound
