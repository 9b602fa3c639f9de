#include "tests/video/video_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

namespace videotest {

int squareLeft(int frame, int width) {
    return (frame * 4) % std::max(1, width - 16);
}

spoolmar::RGBA pattern(int frame, int x, int y) {
    const int left = squareLeft(frame, 64);
    if (x >= left && x < left + 16 && y >= 16 && y < 32)
        return {255, 255, 255, 255};
    const int group = frame / 8;
    return {uint8_t((group * 70) % 256), 96, uint8_t(255 - (group * 70) % 256), 255};
}

namespace {

spoolmar::RGBA texture(int frame, int x, int y) {
    return {uint8_t(x + 3 * frame), uint8_t(y * 2 - frame), uint8_t((x + y) / 2 + 5 * frame), 255};
}

void fillYuv(AVFrame* f, int frame, bool textured) {
    auto colour = [&](int x, int y) { return textured ? texture(frame, x, y) : pattern(frame, x, y); };
    for (int y = 0; y < f->height; ++y)
        for (int x = 0; x < f->width; ++x) {
            auto c = colour(x, y);
            int Y = (66 * c.r + 129 * c.g + 25 * c.b + 128) / 256 + 16;
            f->data[0][y * f->linesize[0] + x] = uint8_t(std::clamp(Y, 0, 255));
        }
    for (int y = 0; y < f->height / 2; ++y)
        for (int x = 0; x < f->width / 2; ++x) {
            auto c = colour(2 * x, 2 * y);
            int U = (-38 * c.r - 74 * c.g + 112 * c.b + 128) / 256 + 128;
            int V = (112 * c.r - 94 * c.g - 18 * c.b + 128) / 256 + 128;
            f->data[1][y * f->linesize[1] + x] = uint8_t(std::clamp(U, 0, 255));
            f->data[2][y * f->linesize[2] + x] = uint8_t(std::clamp(V, 0, 255));
        }
}

void fillBgr(AVFrame* f, int frame, bool textured) {
    for (int y = 0; y < f->height; ++y)
        for (int x = 0; x < f->width; ++x) {
            auto c = textured ? texture(frame, x, y) : pattern(frame, x, y);
            uint8_t* p = f->data[0] + y * f->linesize[0] + 3 * x;
            p[0] = c.b;
            p[1] = c.g;
            p[2] = c.r;
        }
}

// Sends `frame` (null: the end) and collects the packets that come out.
template <class Out> void encodeOne(AVCodecContext* ctx, AVFrame* frame, AVPacket* pkt, Out&& out) {
    if (avcodec_send_frame(ctx, frame) < 0)
        return;
    while (avcodec_receive_packet(ctx, pkt) == 0) {
        out(*pkt);
        av_packet_unref(pkt);
    }
}

} // namespace

std::vector<EncodedFrame> encodeVideo(int avCodecId, int width, int height, int count, int keyEvery,
                                      bool textured, int quantizer) {
    std::vector<EncodedFrame> out;
    const AVCodec* codec = avcodec_find_encoder(AVCodecID(avCodecId));
    if (!codec)
        return out;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->width = width;
    ctx->height = height;
    ctx->time_base = {1, 25};
    ctx->framerate = {25, 1};
    ctx->gop_size = keyEvery;
    ctx->max_b_frames = 0;
    const bool yuv = avCodecId == AV_CODEC_ID_FLV1;
    ctx->pix_fmt = yuv ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_BGR24;
    if (yuv) {
        ctx->flags |= AV_CODEC_FLAG_QSCALE;
        ctx->global_quality = FF_QP2LAMBDA * quantizer;
        av_opt_set_int(ctx, "sc_threshold", 1'000'000'000, AV_OPT_SEARCH_CHILDREN); // keys only where asked
    }
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return out;
    }
    AVFrame* f = av_frame_alloc();
    f->format = ctx->pix_fmt;
    f->width = width;
    f->height = height;
    av_frame_get_buffer(f, 0);
    AVPacket* pkt = av_packet_alloc();
    auto collect = [&](const AVPacket& p) {
        out.push_back({Bytes(p.data, p.data + p.size), (p.flags & AV_PKT_FLAG_KEY) != 0});
    };
    for (int i = 0; i < count; ++i) {
        av_frame_make_writable(f);
        if (yuv)
            fillYuv(f, i, textured);
        else
            fillBgr(f, i, textured);
        f->pts = i;
        f->pict_type = i % keyEvery == 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        f->quality = ctx->global_quality; // a fixed quantizer is taken from each frame
        encodeOne(ctx, f, pkt, collect);
    }
    encodeOne(ctx, nullptr, pkt, collect);
    av_packet_free(&pkt);
    av_frame_free(&f);
    avcodec_free_context(&ctx);
    return out;
}

namespace {

// The NAL units of an Annex B stream (start codes dropped).
std::vector<Bytes> nalUnits(const Bytes& annexB) {
    std::vector<Bytes> units;
    size_t i = 0, start = std::string::npos;
    while (i + 3 <= annexB.size()) {
        if (annexB[i] == 0 && annexB[i + 1] == 0 && annexB[i + 2] == 1) {
            if (start != std::string::npos) {
                size_t end = i;
                while (end > start && annexB[end - 1] == 0)
                    --end;
                units.emplace_back(annexB.begin() + std::ptrdiff_t(start),
                                   annexB.begin() + std::ptrdiff_t(end));
            }
            i += 3;
            start = i;
        } else {
            ++i;
        }
    }
    if (start != std::string::npos && start < annexB.size())
        units.emplace_back(annexB.begin() + std::ptrdiff_t(start), annexB.end());
    return units;
}

} // namespace

std::vector<EncodedFrame> encodeH264(int width, int height, int count, int keyEvery, int bFrames,
                                     double frameMs, bool textured) {
    av_log_set_level(AV_LOG_ERROR); // no encoder statistics in the test output
    std::vector<EncodedFrame> out;
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec)
        return out;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->width = width;
    ctx->height = height;
    ctx->time_base = {1, 25};
    ctx->framerate = {25, 1};
    ctx->gop_size = keyEvery;
    ctx->keyint_min = keyEvery;
    ctx->max_b_frames = bFrames;
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->thread_count = 1;
    av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
    if (bFrames == 0)
        av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
    av_opt_set(ctx->priv_data, "crf", "10", 0);
    const std::string params =
        bFrames == 0 ? "scenecut=0"
                     : "scenecut=0:b-adapt=0:b-pyramid=normal:bframes=" + std::to_string(bFrames);
    av_opt_set(ctx->priv_data, "x264-params", params.c_str(), 0);
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return out;
    }
    AVFrame* f = av_frame_alloc();
    f->format = ctx->pix_fmt;
    f->width = width;
    f->height = height;
    av_frame_get_buffer(f, 0);
    AVPacket* pkt = av_packet_alloc();
    Bytes sps, pps;
    std::vector<EncodedFrame> pictures;
    auto collect = [&](const AVPacket& p) {
        EncodedFrame frame;
        frame.key = (p.flags & AV_PKT_FLAG_KEY) != 0;
        // NAL units, then the composition time SI24 in milliseconds.
        const int32_t ms = int32_t(std::lround(double(p.pts - p.dts) * frameMs));
        frame.data = {1, uint8_t(ms >> 16), uint8_t(ms >> 8), uint8_t(ms)};
        for (const Bytes& nal : nalUnits(Bytes(p.data, p.data + p.size))) {
            const int type = nal.empty() ? 0 : nal[0] & 0x1F;
            if (type == 7 && sps.empty())
                sps = nal;
            if (type == 8 && pps.empty())
                pps = nal;
            const uint32_t n = uint32_t(nal.size());
            frame.data.insert(frame.data.end(),
                              {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
            frame.data.insert(frame.data.end(), nal.begin(), nal.end());
        }
        pictures.push_back(std::move(frame));
    };
    for (int i = 0; i < count; ++i) {
        av_frame_make_writable(f);
        fillYuv(f, i, textured);
        f->pts = i;
        encodeOne(ctx, f, pkt, collect);
    }
    encodeOne(ctx, nullptr, pkt, collect);
    av_packet_free(&pkt);
    av_frame_free(&f);
    avcodec_free_context(&ctx);
    if (sps.size() < 4 || pps.empty())
        return out;
    // AVCDecoderConfigurationRecord: version 1, profile, compatibility, level, 4-byte NAL lengths,
    // one SPS, one PPS.
    EncodedFrame config;
    config.data = {
        0, 0, 0, 0, 1, sps[1], sps[2], sps[3], 0xFF, 0xE1, uint8_t(sps.size() >> 8), uint8_t(sps.size())};
    config.data.insert(config.data.end(), sps.begin(), sps.end());
    config.data.insert(config.data.end(), {1, uint8_t(pps.size() >> 8), uint8_t(pps.size())});
    config.data.insert(config.data.end(), pps.begin(), pps.end());
    out.push_back(std::move(config));
    out.insert(out.end(), pictures.begin(), pictures.end());
    return out;
}

namespace {

// Float samples where the encoder takes them (mono planar and packed are one layout), else its first.
AVSampleFormat sampleFormat(const AVCodec* codec) {
    if (!codec->sample_fmts)
        return AV_SAMPLE_FMT_FLT;
    for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
        if (*f == AV_SAMPLE_FMT_FLT || *f == AV_SAMPLE_FMT_FLTP)
            return *f;
    return codec->sample_fmts[0];
}

std::vector<Bytes> encodeAudio(const AVCodec* codec, std::span<const float> samples, int rate, int bitRate,
                               Bytes* config = nullptr) {
    std::vector<Bytes> out;
    if (!codec)
        return out;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->sample_rate = rate;
    ctx->sample_fmt = sampleFormat(codec);
    av_channel_layout_default(&ctx->ch_layout, 1);
    ctx->bit_rate = bitRate;
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return out;
    }
    if (config && ctx->extradata)
        config->assign(ctx->extradata, ctx->extradata + ctx->extradata_size);
    const int frameSize = ctx->frame_size > 0 ? ctx->frame_size : 256;
    AVFrame* f = av_frame_alloc();
    f->format = ctx->sample_fmt;
    f->nb_samples = frameSize;
    f->sample_rate = rate;
    av_channel_layout_default(&f->ch_layout, 1);
    av_frame_get_buffer(f, 0);
    AVPacket* pkt = av_packet_alloc();
    auto collect = [&](const AVPacket& p) { out.emplace_back(p.data, p.data + p.size); };
    for (size_t at = 0; at < samples.size(); at += size_t(frameSize)) {
        av_frame_make_writable(f);
        for (int i = 0; i < frameSize; ++i) {
            const float v = at + size_t(i) < samples.size() ? samples[at + size_t(i)] : 0.0f;
            if (ctx->sample_fmt == AV_SAMPLE_FMT_S16)
                reinterpret_cast<int16_t*>(f->data[0])[i] = int16_t(v * 32767);
            else
                reinterpret_cast<float*>(f->data[0])[i] = v;
        }
        f->pts = int64_t(at);
        encodeOne(ctx, f, pkt, collect);
    }
    encodeOne(ctx, nullptr, pkt, collect);
    av_packet_free(&pkt);
    av_frame_free(&f);
    avcodec_free_context(&ctx);
    return out;
}

} // namespace

std::vector<Bytes> encodeNellymoser(std::span<const float> samples, int rate) {
    return encodeAudio(avcodec_find_encoder(AV_CODEC_ID_NELLYMOSER), samples, rate, 32000);
}

std::vector<Bytes> encodeSpeex(std::span<const float> samples, int bitRate) {
    return encodeAudio(avcodec_find_encoder(AV_CODEC_ID_SPEEX), samples, 16000, bitRate);
}

EncodedAudio encodeAac(std::span<const float> samples, int rate) {
    av_log_set_level(AV_LOG_ERROR); // no encoder statistics in the test output
    EncodedAudio out;
    out.packets = encodeAudio(avcodec_find_encoder_by_name("aac"), samples, rate, 96000, &out.config);
    return out;
}

std::vector<Bytes> encodeMp3(std::span<const float> samples, int rate) {
    return encodeAudio(avcodec_find_encoder_by_name("libmp3lame"), samples, rate, 96000);
}

} // namespace videotest
