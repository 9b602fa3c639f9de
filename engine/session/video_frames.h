// The pictures of a movie's video streams as the scene shows them: one decoder per stream, made when
// the stream is first shown, kept for the streams shown last.
//
//   VideoFrames videos(movie);
//   node.video = videos.picture(instance.characterMovie(), *video, instance.ratio);
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/model/movie.h"
#include "engine/player/flv_streams.h"
#include "engine/video/video_decoder.h"

namespace spoolmar {

class VideoFrames {
public:
    // Opens a decoder for each of the movie's streams (up to the number kept), so what cannot be
    // decoded is told before it is first shown.
    explicit VideoFrames(std::shared_ptr<const Movie> movie);

    // The picture of `video` (a character of `from`, or of the session's movie when null) at
    // `frame`; null when it shows nothing there or cannot be decoded.
    std::shared_ptr<const video::VideoPicture> picture(const Movie* from, const VideoCharacter& video,
                                                       int frame);

    // The picture of the video tag at the play head of NetStream stream `number` (null when none
    // decodes); tells the stream the picture's size.
    std::shared_ptr<const video::VideoPicture> streamPicture(std::uint64_t number, NetStreamState& s);

    // A frame is drawn: its videos share one budget of decoding work (kMaxPixelsPerDrawnFrame).
    void startFrame();

    // What could not be shown ("This movie's video uses ..."), each reason once, since the last call.
    std::vector<std::string> takeNotices();

private:
    struct Stream;
    Stream& open(std::shared_ptr<const VideoCharacter> video, double frameRate);
    // Closes the streams shown longest ago until fewer than `count` are open and `bytes` more fit.
    void closeOldest(size_t count, uint64_t bytes);

    struct Stream {
        std::unique_ptr<video::VideoDecoder> decoder;
        uint64_t used = 0;
        uint64_t bytes = 0; // the most its pictures may take
    };
    std::shared_ptr<const Movie> movie_;
    std::unordered_map<const VideoCharacter*, Stream> streams_;
    // The NetStreams' videos: the file's video tags as a stream of frames numbered in file order.
    struct Played {
        const std::uint8_t* file = nullptr; // the bytes it was made from
        std::unordered_map<std::size_t, int> frameOfTag;
        std::unique_ptr<video::VideoDecoder> decoder;
    };
    std::unordered_map<std::uint64_t, Played> played_;
    uint64_t clock_ = 0;
    uint64_t bytes_ = 0; // of the streams open
    uint64_t budget_;    // pixels left to decode for the frame drawn
    std::vector<std::string> notices_, told_;
    std::mutex mutex_;
};

} // namespace spoolmar
