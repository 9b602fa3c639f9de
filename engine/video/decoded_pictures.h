// The pictures of one stream decoded near the play head, by display slot. A picture is kept as the
// decoder gave it (YUV, a reference to the decoder's buffer) and turned into premultiplied ARGB only
// when it is shown: decoding past frames that are never drawn costs no colour conversion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

#include "engine/video/picture_converter.h"
#include "engine/video/post_filter.h"
#include "engine/video/video_picture.h"

struct AVFrame;

namespace spoolmar::video {

class DecodedPictures {
public:
    // Pictures are converted to width x height (the stream's size; 0: the frame's own).
    DecodedPictures(int width, int height) : width_(width), height_(height) {}
    ~DecodedPictures();
    DecodedPictures(const DecodedPictures&) = delete;
    DecodedPictures& operator=(const DecodedPictures&) = delete;

    bool contains(int slot) const { return pictures_.contains(slot); }
    // The picture of `slot`, converted now if it was kept as decoded; null when none is kept.
    std::shared_ptr<const VideoPicture> picture(int slot);
    // How a decoded picture is filtered when it is converted.
    struct Filter {
        Filtering filtering = Filtering::None;
        int quantizer = 0;
    };
    // Keeps a reference to the decoded frame (not copied, not converted yet).
    void keepDecoded(int slot, const AVFrame& frame, Filter filter);
    void keep(int slot, std::shared_ptr<const VideoPicture> picture);
    // Converts a decoded frame (one not kept) and keeps the result.
    std::shared_ptr<const VideoPicture> convertAndKeep(int slot, const AVFrame& frame, Filter filter);

private:
    struct Kept {
        std::shared_ptr<const VideoPicture> picture;
        AVFrame* decoded = nullptr; // until converted
        Filter filter;
        size_t bytes = 0;
        uint64_t used = 0;
    };
    std::shared_ptr<const VideoPicture> convert(const AVFrame& frame, Filter filter);
    Kept& place(int slot);
    void release(Kept& k);
    void trim(int keepSlot);

    int width_, height_;
    PictureConverter converter_;
    PostFilter postFilter_;
    std::map<int, Kept> pictures_;
    size_t bytes_ = 0;
    uint64_t clock_ = 0;
};

} // namespace spoolmar::video
