// What the engine knows of each video codec of DefineVideoStream without decoding: its name, which
// frames stand alone (key frames, where decoding may start), and which bytes of a VideoFrame's
// VideoData the codec itself reads.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace spoolmar::video {

// The codec's name as a person knows it ("Sorenson H.263", "On2 VP6"), or "video codec <id>".
std::string codecName(uint8_t codecId);

struct FrameFacts {
    bool key = false;                 // decodes without the frames before it
    bool config = false;              // H.264 sequence header: decoder configuration, no picture
    bool droppable = false;           // no later frame refers to it: skipped when not shown
    int compositionMs = 0;            // H.264: how long after its decoding time it is shown
    bool asksDeblocking = false;      // Sorenson H.263: the picture header's deblocking flag
    int quantizer = 0;                // H.263 and VP6, on H.263's scale (1 fine .. 31 coarse); 0 unknown
    std::span<const uint8_t> payload; // the bytes to hand the decoder (empty: nothing to decode)
};

// Reads the frame's own header. `nalLengthSize` is H.264's NAL unit length size (from the stream's
// configuration record; 4 when there is none). Damaged headers give a non-key frame.
FrameFacts describeFrame(uint8_t codecId, std::span<const uint8_t> videoData, int nalLengthSize = 4);

// H.264: the NAL length size an AVCDecoderConfigurationRecord gives, or 4 when it is too short.
int nalLengthSize(std::span<const uint8_t> config);

} // namespace spoolmar::video
