#include "engine/sound/flv_audio.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "engine/sound/libav_sound_decoder.h"
#include "engine/sound/sound_decoder.h"
#include "engine/sound/sound_limits.h"

namespace spoolmar::sound {

namespace {

// AAC tags: after the format byte, AACPacketType UI8 (0: the AudioSpecificConfig, 1: a raw frame).
constexpr uint8_t kAacConfig = 0, kAacFrame = 1;

// The FLV formats beyond a DefineSound's, read as one of those where they are one.
SoundFormat flvFormat(uint8_t first) {
    SoundFormat format = soundFormatFromByte(first);
    if (format.codec == SoundCodec::Mp3At8k) {
        format.codec = SoundCodec::Mp3;
        format.rate = 8000;
    }
    return format;
}

} // namespace

ReadResult<PcmBuffer> decodeFlvAudio(std::span<const uint8_t> file, std::span<const FlvTag> tags,
                                     size_t maxFrames) {
    maxFrames = std::min<size_t>(maxFrames, kMaxSoundFrames);
    std::optional<uint8_t> formatByte;
    std::optional<StreamDecoder> decoder;
    std::unique_ptr<LibavSoundDecoder> aac; // made by the first configuration
    bool isAac = false;
    PcmBuffer out;
    for (const FlvTag& tag : tags) {
        if (tag.type != FlvTagType::Audio || tag.size < 2 || tag.offset + tag.size > file.size())
            continue;
        const uint8_t first = file[tag.offset];
        if (!formatByte) {
            const SoundFormat format = flvFormat(first);
            isAac = format.codec == SoundCodec::Aac;
            if (!isAac && !isDecodable(format.codec))
                return ReadError{"its audio is " + codecName(format.codec) +
                                 ", which this player cannot decode"};
            formatByte = first;
            if (!isAac)
                decoder.emplace(format);
            out.rate = isAac ? 0 : format.rate; // AAC: the configuration's
        }
        if (first != *formatByte)
            continue;
        const std::span<const uint8_t> body = file.subspan(tag.offset + 1, tag.size - 1);
        if (isAac) {
            if (body[0] == kAacConfig && !aac) {
                aac = std::make_unique<LibavSoundDecoder>(flvFormat(first), body.subspan(1));
                if (!aac->ok())
                    return ReadError{"its audio is AAC, which this player cannot decode"};
            } else if (body[0] == kAacFrame && aac) {
                aac->decode(body.subspan(1), out, maxFrames);
            }
        } else {
            decoder->decodeBlock(body, out, maxFrames);
        }
        if (out.frames() >= maxFrames)
            break;
    }
    if (!formatByte)
        return ReadError{"it has no audio"};
    if (isAac && !aac)
        return ReadError{"its AAC audio has no configuration"};
    if (out.rate <= 0)
        out.rate = 44100; // nothing decoded: an empty sound at FLV's usual rate
    return out;
}

} // namespace spoolmar::sound
