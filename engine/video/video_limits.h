// Limits of video decoding. A movie's video is outside input: these bound the memory of decoded
// pictures and the work of showing one frame.
#pragma once

#include <cstddef>
#include <cstdint>

namespace spoolmar::video {

// Decoded pictures kept near the play head, per stream: stepping back a few frames, or two
// instances of one stream a little apart, shows them without decoding again.
inline constexpr size_t kMaxCachedPictures = 8;
// ... and their bytes, per stream; the picture last shown is kept whatever its size.
inline constexpr size_t kMaxCachedPictureBytes = 64u * 1024 * 1024;

// Pixels decoded to show one frame: a frame far from the key frame before it is decoded from at most
// this many pixels' worth of frames before it (about 3,000 frames at 640 x 480; a real stream has a
// key frame every few hundred). Past it the picture starts from a later, non-key frame, which shows
// the damage a decoder conceals instead of holding the player for minutes.
inline constexpr uint64_t kMaxPixelsPerSeek = 1'000'000'000;

// Pixels decoded for all the videos of one drawn frame: a movie showing many streams far from their
// key frames shows some of them a frame late rather than taking seconds a frame.
inline constexpr uint64_t kMaxPixelsPerDrawnFrame = 2 * kMaxPixelsPerSeek;

// Key frames before a frame that decodes to nothing tried for the picture shown instead.
inline constexpr int kMaxFallbackKeys = 8;

// Threads one decoder may use, for the codecs libavcodec decodes a frame or a slice at a time on
// several (H.264; VP6 with alpha decodes its two planes side by side). Their pictures are the same as
// with one thread; each thread holds a picture more, and a movie may show several streams at once.
inline constexpr int kMaxDecodeThreads = 4;

// Packets fed past a frame before its picture comes out, at most: H.264 holds up to 16 pictures for
// reordering, and a frame-threaded decoder one more per thread. A frame whose picture has not come out
// by then is taken as damaged.
inline constexpr int kMaxReorderPackets = 16 + kMaxDecodeThreads;

// Decoded pictures kept behind and ahead of the frame asked for while decoding towards it.
inline constexpr int kKeptBehind = 5;
inline constexpr int kKeptAhead = 2;

// Decoding work between checkpoints: a run of frames from a key frame longer than this many pixels'
// worth (about 150 frames at 640 x 480, some 40 ms of decoding) gets decoders parked along it, made on
// a thread of their own once the stream opens, so a seek into it decodes from the nearest one before
// it instead of from the key frame.
inline constexpr uint64_t kMaxPixelsBetweenCheckpoints = 48'000'000;
// What one stream's parked decoders may take, each counted at kCheckpointBytesPerPixel bytes a pixel of
// its picture (measured: 1.6 MB at 640 x 480, and the picture it shows last): a 10,000-frame
// 640 x 480 stream with a key frame every 300 parks 33, some 70 MB.
inline constexpr uint64_t kMaxCheckpointBytes = 96ull << 20;
inline constexpr uint64_t kCheckpointBytesPerPixel = 7;

} // namespace spoolmar::video
