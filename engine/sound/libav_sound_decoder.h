// Nellymoser (8 kHz, 16 kHz and at the format's rate), Speex (16 kHz wideband) and AAC through
// libavcodec. Nellymoser and Speex are mono. Bytes go in as they come (a whole sound, or one stream
// block after another); a Nellymoser block is 64 bytes of 256 samples, a Speex block holds whole
// 20 ms frames, an AAC block is one raw frame (its decoder set up by the AudioSpecificConfig).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/sound/pcm_buffer.h"
#include "engine/sound/sound_tags.h"

struct AVCodecContext;
struct AVPacket;
struct AVFrame;

namespace spoolmar::sound {

class LibavSoundDecoder {
public:
    // `config`: AAC's AudioSpecificConfig (other codecs have none).
    explicit LibavSoundDecoder(const SoundFormat& format, std::span<const uint8_t> config = {});
    ~LibavSoundDecoder();
    LibavSoundDecoder(const LibavSoundDecoder&) = delete;
    LibavSoundDecoder& operator=(const LibavSoundDecoder&) = delete;

    // False when libavcodec has no decoder for the format; decode() then adds nothing.
    bool ok() const { return ctx_ != nullptr; }
    int rate() const;

    // Appends the samples `bytes` decode to to `out` (mono, or stereo for AAC), up to `maxFrames`
    // frames in `out`. Damaged packets are skipped.
    void decode(std::span<const uint8_t> bytes, PcmBuffer& out, size_t maxFrames);

private:
    void send(std::span<const uint8_t> packet, PcmBuffer& out, size_t maxFrames);
    void receive(PcmBuffer& out, size_t maxFrames);

    SoundCodec codec_;
    AVCodecContext* ctx_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    std::vector<uint8_t> scratch_;
    std::vector<int16_t> samples_;
};

} // namespace spoolmar::sound
