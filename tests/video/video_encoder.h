// Video frames and sounds for the tests, made by libavcodec's own encoders: Sorenson H.263 (FLV1),
// Screen Video 1 and 2, Nellymoser and Speex. The pictures follow a pattern whose colours at any
// point can be said by hand (pattern()).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "engine/model/graphics_types.h"

namespace videotest {

using Bytes = std::vector<uint8_t>;

struct EncodedFrame {
    Bytes data;
    bool key = false; // as the encoder flags it
};

// Frame f of the pattern at x, y: a background whose colour steps every 8 frames, and a 16 x 16 white
// square whose left edge moves 4 pixels a frame (wrapping within the first 64 pixels), its top at y = 16.
// Between the steps only the square changes, so screen video codes frames as changed blocks.
spoolmar::RGBA pattern(int frame, int x, int y);
// Where the square is in frame f (its left edge).
int squareLeft(int frame, int width);

// `count` frames of the pattern encoded with codec id `avCodecId` (an AVCodecID), a key frame every
// `keyEvery` frames. Empty when the encoder is not there. `textured`: moving colour gradients over the
// whole picture instead (for benchmarks: every block changes every frame); `quantizer`: H.263's
// quantizer (2 fine .. 31 coarse).
std::vector<EncodedFrame> encodeVideo(int avCodecId, int width, int height, int count, int keyEvery,
                                      bool textured = false, int quantizer = 2);

// `count` frames of the pattern as H.264 (libx264) in the format's AVCVIDEOPACKETs: the first packet
// is the decoder configuration (an AVCDecoderConfigurationRecord), then one packet of length-prefixed
// NAL units a frame, in decoding order. With `bFrames`, that many B-frames between the others (the
// middle one of two a reference, as x264's pyramid makes it), each packet's composition time saying
// how many frames of `frameMs` after its decoding it is shown. `textured` as for encodeVideo. Empty
// when the encoder is not there.
std::vector<EncodedFrame> encodeH264(int width, int height, int count, int keyEvery, int bFrames = 0,
                                     double frameMs = 40, bool textured = false);

// Samples (-1..1) encoded as Nellymoser (blocks of 64 bytes, 256 samples) or Speex (wideband,
// one frame a packet); each packet's bytes, in order. Empty when the encoder is not there.
std::vector<Bytes> encodeNellymoser(std::span<const float> samples, int rate);
std::vector<Bytes> encodeSpeex(std::span<const float> samples, int bitRate = 32000);

// Mono samples as AAC (libavcodec's own encoder): raw frames, and the AudioSpecificConfig that sets a
// decoder up for them; or as MP3 (libmp3lame), one frame a packet. Empty when the encoder is not there.
struct EncodedAudio {
    std::vector<Bytes> packets;
    Bytes config;
};
EncodedAudio encodeAac(std::span<const float> samples, int rate);
std::vector<Bytes> encodeMp3(std::span<const float> samples, int rate);

} // namespace videotest
