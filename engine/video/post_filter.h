// Deblocking and deringing of decoded pictures (DefineVideoStream's VideoFlagsDeblocking) through
// FFmpeg's libpostproc. Only the pictures shown are filtered: decoding goes on from the unfiltered
// ones, as the encoder made them, so a filtered stream shows the same pictures however a frame is
// reached.
//
// What each VideoFlagsDeblocking value does here:
//   0  as the stream says: where a Sorenson H.263 picture header asks for deblocking, as 2;
//      VP6 and H.264 filter inside their decoding already (their own loop filters, always applied)
//   1  no filter after decoding
//   2  fast deblocking of block edges (libpostproc's hb, vb)
//   3  better deblocking (ha, va); Sorenson H.263 gets the fast one, as for every level above 2
//   4  better deblocking and deringing (ha, va, dr)
//   5  as 4: libpostproc has one deringing filter
//   6, 7 reserved: as 0
// Screen video (lossless blocks) and H.264 are never filtered after decoding.
#pragma once

#include <cstdint>
#include <vector>

struct AVFrame;

namespace spoolmar::video {

enum class Filtering : uint8_t { None, Fast, Better, BetterDering };

// The filter a picture gets: `deblocking` is the stream's VideoFlagsDeblocking, `packetAsks` the
// picture header's own deblocking flag (Sorenson H.263), `codecId` the stream's.
Filtering filteringFor(uint8_t codecId, uint8_t deblocking, bool packetAsks);

class PostFilter {
public:
    PostFilter() = default;
    ~PostFilter();
    PostFilter(const PostFilter&) = delete;
    PostFilter& operator=(const PostFilter&) = delete;

    // A filtered copy of `frame` (planar 4:2:0, with or without alpha) at quantizer `quantizer`
    // (1 fine .. 31 coarse, on H.263's scale); null when the frame's format is not filtered here.
    // The caller frees it (av_frame_free).
    AVFrame* apply(const AVFrame& frame, Filtering filtering, int quantizer);

private:
    void* context_ = nullptr; // libpostproc's pp_context
    int width_ = 0, height_ = 0;
    void* modes_[4] = {}; // libpostproc's pp_mode, by Filtering
    std::vector<int8_t> quantizers_;
};

} // namespace spoolmar::video
