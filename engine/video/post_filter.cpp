#include "engine/video/post_filter.h"

#include <algorithm>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libpostproc/postprocess.h>
}

#include "engine/model/character.h"

namespace spoolmar::video {

Filtering filteringFor(uint8_t codecId, uint8_t deblocking, bool packetAsks) {
    using Codec = VideoCharacter::Codec;
    const Codec codec = Codec(codecId);
    const bool sorenson = codec == Codec::SorensonH263;
    if (!sorenson && codec != Codec::Vp6 && codec != Codec::Vp6Alpha)
        return Filtering::None;
    switch (deblocking) {
    case 1:
        return Filtering::None;
    case 2:
        return Filtering::Fast;
    case 3:
        return sorenson ? Filtering::Fast : Filtering::Better;
    case 4:
    case 5:
        return sorenson ? Filtering::Fast : Filtering::BetterDering;
    default:
        return sorenson && packetAsks ? Filtering::Fast : Filtering::None;
    }
}

PostFilter::~PostFilter() {
    for (void* m : modes_)
        if (m)
            pp_free_mode(m);
    if (context_)
        pp_free_context(context_);
}

AVFrame* PostFilter::apply(const AVFrame& frame, Filtering filtering, int quantizer) {
    const auto format = AVPixelFormat(frame.format);
    if (filtering == Filtering::None || (format != AV_PIX_FMT_YUV420P && format != AV_PIX_FMT_YUVA420P) ||
        frame.width <= 0 || frame.height <= 0)
        return nullptr;
    if (!context_ || width_ != frame.width || height_ != frame.height) {
        if (context_)
            pp_free_context(context_);
        context_ = pp_get_context(frame.width, frame.height, PP_FORMAT_420 | PP_CPU_CAPS_AUTO);
        width_ = frame.width;
        height_ = frame.height;
    }
    void*& mode = modes_[int(filtering)];
    if (!mode) {
        const char* name = filtering == Filtering::Fast     ? "hb:a,vb:a"
                           : filtering == Filtering::Better ? "ha:a,va:a"
                                                            : "ha:a,va:a,dr:a";
        mode = pp_get_mode_by_name_and_quality(name, PP_QUALITY_MAX);
    }
    if (!context_ || !mode)
        return nullptr;
    AVFrame* out = av_frame_alloc();
    if (!out)
        return nullptr;
    out->format = frame.format;
    out->width = frame.width;
    out->height = frame.height;
    if (av_frame_get_buffer(out, 0) < 0) {
        av_frame_free(&out);
        return nullptr;
    }
    // One quantizer for every macroblock: the picture header's.
    quantizers_.assign(size_t((frame.width + 15) / 16) + 1, int8_t(std::clamp(quantizer, 1, 31)));
    const uint8_t* src[3] = {frame.data[0], frame.data[1], frame.data[2]};
    const int srcStride[3] = {frame.linesize[0], frame.linesize[1], frame.linesize[2]};
    uint8_t* dst[3] = {out->data[0], out->data[1], out->data[2]};
    const int dstStride[3] = {out->linesize[0], out->linesize[1], out->linesize[2]};
    pp_postprocess(src, srcStride, dst, dstStride, frame.width, frame.height, quantizers_.data(), 0, mode,
                   context_, 0);
    if (format == AV_PIX_FMT_YUVA420P)
        av_image_copy_plane(out->data[3], out->linesize[3], frame.data[3], frame.linesize[3], frame.width,
                            frame.height);
    return out;
}

} // namespace spoolmar::video
