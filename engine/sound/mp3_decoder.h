// MP3 through libmpg123 in feed mode: bytes go in as they come (a whole sound, or one stream block after
// another), and every sample frame that can be decoded so far comes out.
#pragma once

#include <cstdint>
#include <span>

#include "engine/sound/pcm_buffer.h"

struct mpg123_handle_struct;

namespace spoolmar::sound {

class Mp3Decoder {
public:
    Mp3Decoder();
    ~Mp3Decoder();
    Mp3Decoder(const Mp3Decoder&) = delete;
    Mp3Decoder& operator=(const Mp3Decoder&) = delete;

    // False when libmpg123 could not give a decoder; decode() then adds nothing.
    bool ok() const { return handle_ != nullptr; }

    // Feeds `bytes` and appends what they complete to `out` (which takes the first frame's rate and
    // channel count when empty), up to `maxFrames` frames in `out`. Corrupt frames are skipped.
    void decode(std::span<const uint8_t> bytes, PcmBuffer& out, size_t maxFrames);

private:
    mpg123_handle_struct* handle_ = nullptr;
    int channels_ = 0;
    long rate_ = 0;
};

} // namespace spoolmar::sound
