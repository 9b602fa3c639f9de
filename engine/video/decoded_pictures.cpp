#include "engine/video/decoded_pictures.h"

extern "C" {
#include <libavutil/frame.h>
}

#include "engine/video/video_limits.h"

namespace spoolmar::video {

namespace {

size_t decodedBytes(const AVFrame& f) {
    size_t bytes = 0;
    for (const AVBufferRef* b : f.buf)
        if (b)
            bytes += b->size;
    return bytes;
}

} // namespace

DecodedPictures::~DecodedPictures() {
    for (auto& [slot, k] : pictures_)
        release(k);
}

void DecodedPictures::release(Kept& k) {
    av_frame_free(&k.decoded);
}

std::shared_ptr<const VideoPicture> DecodedPictures::convert(const AVFrame& f, Filter filter) {
    const int width = width_ > 0 ? width_ : f.width, height = height_ > 0 ? height_ : f.height;
    if (AVFrame* filtered = postFilter_.apply(f, filter.filtering, filter.quantizer)) {
        auto picture = converter_.convert(*filtered, width, height);
        av_frame_free(&filtered);
        return picture;
    }
    return converter_.convert(f, width, height);
}

std::shared_ptr<const VideoPicture> DecodedPictures::picture(int slot) {
    auto it = pictures_.find(slot);
    if (it == pictures_.end())
        return nullptr;
    Kept& k = it->second;
    k.used = ++clock_;
    if (!k.picture && k.decoded) {
        k.picture = convert(*k.decoded, k.filter);
        release(k);
        bytes_ -= k.bytes;
        k.bytes = k.picture ? k.picture->pixels.size() * sizeof(uint32_t) : 0;
        bytes_ += k.bytes;
        if (!k.picture) {
            pictures_.erase(it);
            return nullptr;
        }
        trim(slot);
    }
    return k.picture;
}

DecodedPictures::Kept& DecodedPictures::place(int slot) {
    auto [it, added] = pictures_.try_emplace(slot);
    if (!added) {
        bytes_ -= it->second.bytes;
        release(it->second);
        it->second = {};
    }
    it->second.used = ++clock_;
    return it->second;
}

void DecodedPictures::keepDecoded(int slot, const AVFrame& frame, Filter filter) {
    AVFrame* ref = av_frame_clone(&frame);
    if (!ref)
        return;
    Kept& k = place(slot);
    k.decoded = ref;
    k.filter = filter;
    k.bytes = decodedBytes(*ref);
    bytes_ += k.bytes;
    trim(slot);
}

void DecodedPictures::keep(int slot, std::shared_ptr<const VideoPicture> picture) {
    if (!picture)
        return;
    Kept& k = place(slot);
    k.bytes = picture->pixels.size() * sizeof(uint32_t);
    k.picture = std::move(picture);
    bytes_ += k.bytes;
    trim(slot);
}

std::shared_ptr<const VideoPicture> DecodedPictures::convertAndKeep(int slot, const AVFrame& frame,
                                                                    Filter filter) {
    auto p = convert(frame, filter);
    keep(slot, p);
    return p;
}

void DecodedPictures::trim(int keepSlot) {
    while (pictures_.size() > 1 &&
           (pictures_.size() > kMaxCachedPictures || bytes_ > kMaxCachedPictureBytes)) {
        auto oldest = pictures_.end();
        for (auto c = pictures_.begin(); c != pictures_.end(); ++c)
            if (c->first != keepSlot && (oldest == pictures_.end() || c->second.used < oldest->second.used))
                oldest = c;
        bytes_ -= oldest->second.bytes;
        release(oldest->second);
        pictures_.erase(oldest);
    }
}

} // namespace spoolmar::video
