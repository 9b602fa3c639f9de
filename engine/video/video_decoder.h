// Decodes the frames of one video stream (a VideoCharacter) into pictures, for any frame asked in
// any order. Picture N is exact whatever was shown before: it is decoded from the nearest key frame
// at or before N, continuing from the frames already decoded when playing on. A few pictures near
// the play head are kept, so stepping and playing cost one frame's decoding at most.
//
//   VideoDecoder decoder(video);                     // std::shared_ptr<const VideoCharacter>
//   if (!decoder.error().empty()) ... tell the user ...
//   auto picture = decoder.picture(frameNumber);     // null when nothing is shown yet
//
// A frame numbered N that the stream lacks shows the frame before it; a damaged frame shows the
// picture before it. Calls may come from several threads (one at a time decodes).
//
// Frames are stored in decoding order. Where a codec reorders them (H.264 with B-frames), each frame's
// composition time says when it is shown: within a run from one key frame to the next, the pictures
// take the run's frame numbers in the order of their showing times (the decoding time, from
// VideoTiming, plus the composition time). Frames no other frame refers to are not decoded unless
// they are shown or near the frame shown.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/model/character.h"
#include "engine/video/video_picture.h"

namespace spoolmar::video {

// True when this player has a decoder for the codec id (DefineVideoStream's CodecID).
bool canDecode(uint8_t codecId);

// Where the stream's frames come from. Their decoding times, in milliseconds: frame number times
// `frameMs` (an embedded stream: the movie's frame length), or per frame in the stream's order
// (`decodeMs`, an FLV file's tag times); only reordering codecs need them, and without them frames
// are shown in decoding order. `flv`: the frames are an FLV file's video tag bodies after their first
// byte, whose VP6 packets begin with a byte of the pixels to cut off the right and bottom edges.
struct VideoSource {
    double frameMs = 0;
    std::vector<double> decodeMs;
    bool flv = false;
    int maxThreads = 0;            // threads the decoder may use at most; 0: kMaxDecodeThreads
    uint64_t checkpointPixels = 0; // decoding between checkpoints; 0: kMaxPixelsBetweenCheckpoints
};

class VideoDecoder {
public:
    explicit VideoDecoder(std::shared_ptr<const VideoCharacter> video, VideoSource source = {});
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // Empty when the stream's codec could be opened; otherwise a sentence for the user
    // ("This movie's video uses On2 VP6, which this player cannot decode").
    const std::string& error() const { return error_; }

    // The picture of the stream's frame `frame` (the ratio of the placing PlaceObject), at the
    // stream's size; null before the first frame, or when no frame up to it decodes. With a budget,
    // decoding it costs its frames' pixels from *pixelBudget; when they are more than is left, the
    // picture returned last is returned again and nothing is decoded.
    std::shared_ptr<const VideoPicture> picture(int frame, uint64_t* pixelBudget = nullptr);

    // Frames decoded since the decoder was made (for benchmarks and tests of the work done), not
    // counting those decoded in the background for checkpoints.
    uint64_t framesDecoded() const { return decoded_; }
    // Waits until the decoders parked along the stream for seeks are made, at most `ms`
    // milliseconds; true when they are (for benchmarks and tests).
    bool waitForCheckpoints(int ms);
    // The most the decoders parked along the stream take (as kMaxCheckpointBytes counts them).
    uint64_t checkpointBytes() const;

private:
    struct Codec;
    std::shared_ptr<const VideoCharacter> video_;
    std::string error_;
    std::unique_ptr<Codec> codec_;
    std::mutex mutex_;
    uint64_t decoded_ = 0;
    std::shared_ptr<const VideoPicture> shown_; // returned last
};

} // namespace spoolmar::video
