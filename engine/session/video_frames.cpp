#include "engine/session/video_frames.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "engine/video/video_limits.h"

namespace spoolmar {

namespace {

// Streams with a decoder at once: each holds a few decoded pictures, so a movie of hundreds of streams
// keeps those of the streams shown last; and what their pictures may take together at most (a stream
// of the largest picture has it to itself), with the decoders they park for seeks.
constexpr size_t kMaxDecoders = 16;
constexpr uint64_t kMaxPictureBytes = 512ull * 1024 * 1024;

// The most a stream's decoder keeps in pictures.
uint64_t pictureBytes(const VideoCharacter& v) {
    const uint64_t one = uint64_t(std::max<int>(v.width, 16)) * uint64_t(std::max<int>(v.height, 16)) * 4;
    return std::max(one, std::min<uint64_t>(one * video::kMaxCachedPictures, video::kMaxCachedPictureBytes));
}

} // namespace

VideoFrames::VideoFrames(std::shared_ptr<const Movie> movie)
    : movie_(std::move(movie)), budget_(video::kMaxPixelsPerDrawnFrame) {
    if (!movie_)
        return;
    for (const auto& [id, c] : movie_->characters())
        if (c->kind == CharacterKind::Video)
            open(std::static_pointer_cast<const VideoCharacter>(c), movie_->header.frameRate);
}

void VideoFrames::closeOldest(size_t count, uint64_t bytes) {
    while (!streams_.empty() && (streams_.size() >= count || bytes_ + bytes > kMaxPictureBytes)) {
        auto oldest = std::min_element(streams_.begin(), streams_.end(), [](const auto& a, const auto& b) {
            return a.second.used < b.second.used;
        });
        bytes_ -= oldest->second.bytes;
        streams_.erase(oldest);
    }
}

VideoFrames::Stream& VideoFrames::open(std::shared_ptr<const VideoCharacter> video, double frameRate) {
    const uint64_t bytes = pictureBytes(*video);
    closeOldest(kMaxDecoders, bytes);
    bytes_ += bytes;
    const VideoCharacter* key = video.get();
    Stream s;
    s.bytes = bytes;
    // A stream's frame n is decoded at the movie's frame n.
    video::VideoSource source;
    source.frameMs = frameRate > 0 ? 1000.0 / frameRate : 0;
    s.decoder = std::make_unique<video::VideoDecoder>(std::move(video), std::move(source));
    // Its decoders parked for seeks count with its pictures.
    const uint64_t parked = s.decoder->checkpointBytes();
    closeOldest(kMaxDecoders + 1, parked);
    s.bytes += parked;
    bytes_ += parked;
    const std::string& error = s.decoder->error();
    if (!error.empty() && std::find(told_.begin(), told_.end(), error) == told_.end()) {
        told_.push_back(error);
        notices_.push_back(error);
    }
    return streams_.insert_or_assign(key, std::move(s)).first->second;
}

std::shared_ptr<const video::VideoPicture> VideoFrames::picture(const Movie* from,
                                                                const VideoCharacter& video, int frame) {
    std::lock_guard lock(mutex_);
    const Movie* movie = from ? from : movie_.get();
    auto it = streams_.find(&video);
    if (it == streams_.end()) {
        // The decoder holds the stream by the movie's own pointer to it, so it outlives no movie's data.
        std::shared_ptr<const VideoCharacter> held;
        if (movie) {
            auto c = movie->characters().find(video.id);
            if (c != movie->characters().end() && c->second.get() == &video)
                held = std::static_pointer_cast<const VideoCharacter>(c->second);
        }
        if (!held)
            return nullptr;
        Stream& s = open(std::move(held), movie->header.frameRate);
        s.used = ++clock_;
        return s.decoder->picture(frame, &budget_);
    }
    it->second.used = ++clock_;
    return it->second.decoder->picture(frame, &budget_);
}

std::shared_ptr<const video::VideoPicture> VideoFrames::streamPicture(std::uint64_t number,
                                                                      NetStreamState& s) {
    std::lock_guard lock(mutex_);
    const FlvTag* shown = shownVideoTag(s);
    if (!shown)
        return nullptr;
    Played& p = played_[number];
    if (p.file != s.bytes.data() || !p.decoder) {
        // A new file: its video tags become the frames of a stream (the first one names the codec).
        if (played_.size() > kMaxDecoders)
            std::erase_if(played_, [number](const auto& e) { return e.first != number; });
        auto video = std::make_shared<VideoCharacter>();
        video::VideoSource source;
        source.flv = true;
        p.frameOfTag.clear();
        for (std::size_t t = 0; t < s.flv.tags.size() && video->frames.size() < 65535; ++t) {
            const FlvTag& tag = s.flv.tags[t];
            if (tag.type != FlvTagType::Video || tag.size < 1)
                continue;
            const std::uint8_t* body = s.bytes.data() + tag.offset;
            if (video->frames.empty())
                video->codecId = body[0] & 0x0F;
            const int frame = int(video->frames.size());
            video->frames[std::uint16_t(frame)].assign(body + 1, body + tag.size);
            source.decodeMs.push_back(tag.timeMs);
            p.frameOfTag[tag.offset] = frame;
        }
        p.file = s.bytes.data();
        p.decoder = std::make_unique<video::VideoDecoder>(std::move(video), std::move(source));
        const std::string& error = p.decoder->error();
        if (!error.empty() && std::find(told_.begin(), told_.end(), error) == told_.end()) {
            told_.push_back(error);
            notices_.push_back(error);
        }
    }
    auto frame = p.frameOfTag.find(shown->offset);
    if (frame == p.frameOfTag.end())
        return nullptr;
    auto picture = p.decoder->picture(frame->second, &budget_);
    if (picture) {
        s.pictureWidth = picture->width;
        s.pictureHeight = picture->height;
    }
    return picture;
}

void VideoFrames::startFrame() {
    std::lock_guard lock(mutex_);
    budget_ = video::kMaxPixelsPerDrawnFrame;
}

std::vector<std::string> VideoFrames::takeNotices() {
    std::lock_guard lock(mutex_);
    return std::exchange(notices_, {});
}

} // namespace spoolmar
