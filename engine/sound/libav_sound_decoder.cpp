#include "engine/sound/libav_sound_decoder.h"

#include <algorithm>
#include <cmath>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
}

#include "engine/sound/sound_limits.h"
#include "engine/sound/speex_frames.h"

namespace spoolmar::sound {

namespace {

constexpr size_t kNellymoserBlock = 64;
// Bytes handed to the decoder at once: Nellymoser decodes whole packets into one frame, so a sound of
// megabytes goes in pieces of 64 blocks (16,384 samples).
constexpr size_t kPacketBytes = 64 * kNellymoserBlock;
// Speex frames looked for in one call: a ten-minute sound has 30,000 of 20 ms.
constexpr size_t kMaxSpeexFramesPerCall = kMaxSoundFrames / 320 + 1;
// An AudioSpecificConfig is a few bytes; more is not a configuration.
constexpr size_t kMaxCodecConfigBytes = 1024;

int16_t fromFloat(float v) {
    if (!(v == v)) // NaN
        return 0;
    return int16_t(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
}

} // namespace

LibavSoundDecoder::LibavSoundDecoder(const SoundFormat& format, std::span<const uint8_t> config)
    : codec_(format.codec) {
    // A damaged movie's sound is not worth a line on stderr per packet.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    const bool nelly = format.codec == SoundCodec::Nellymoser || format.codec == SoundCodec::Nellymoser8k ||
                       format.codec == SoundCodec::Nellymoser16k;
    const AVCodec* codec = avcodec_find_decoder(nelly                               ? AV_CODEC_ID_NELLYMOSER
                                                : format.codec == SoundCodec::Speex ? AV_CODEC_ID_SPEEX
                                                : format.codec == SoundCodec::Aac   ? AV_CODEC_ID_AAC
                                                                                    : AV_CODEC_ID_NONE);
    if (!codec)
        return;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (!ctx || !packet_ || !frame_) {
        avcodec_free_context(&ctx);
        return;
    }
    ctx->sample_rate = format.rate > 0 ? format.rate : 16000;
    av_channel_layout_default(&ctx->ch_layout, format.codec == SoundCodec::Aac ? format.channels() : 1);
    if (!config.empty() && config.size() <= kMaxCodecConfigBytes) {
        ctx->extradata = static_cast<uint8_t*>(av_mallocz(config.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (ctx->extradata) {
            std::copy(config.begin(), config.end(), ctx->extradata);
            ctx->extradata_size = int(config.size());
        }
    }
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return;
    }
    ctx_ = ctx;
}

LibavSoundDecoder::~LibavSoundDecoder() {
    avcodec_free_context(&ctx_);
    av_packet_free(&packet_);
    av_frame_free(&frame_);
}

int LibavSoundDecoder::rate() const {
    return ctx_ ? ctx_->sample_rate : 0;
}

void LibavSoundDecoder::receive(PcmBuffer& out, size_t maxFrames) {
    while (avcodec_receive_frame(ctx_, frame_) == 0) {
        const int n = std::max(frame_->nb_samples, 0);
        const int have = frame_->ch_layout.nb_channels;
        const int channels = std::clamp(have, 1, 2); // the first two of more
        const auto format = AVSampleFormat(frame_->format);
        const bool planar = av_sample_fmt_is_planar(format);
        samples_.resize(size_t(n) * size_t(channels));
        for (int ch = 0; ch < channels; ++ch) {
            const uint8_t* plane = frame_->extended_data[planar ? ch : 0];
            for (int i = 0; i < n; ++i) {
                const size_t at = planar ? size_t(i) : size_t(i) * size_t(have) + size_t(ch);
                int16_t v = 0;
                switch (av_get_packed_sample_fmt(format)) {
                case AV_SAMPLE_FMT_FLT:
                    v = fromFloat(reinterpret_cast<const float*>(plane)[at]);
                    break;
                case AV_SAMPLE_FMT_S16:
                    v = reinterpret_cast<const int16_t*>(plane)[at];
                    break;
                case AV_SAMPLE_FMT_S32:
                    v = int16_t(reinterpret_cast<const int32_t*>(plane)[at] >> 16);
                    break;
                default:
                    break;
                }
                samples_[size_t(i) * size_t(channels) + size_t(ch)] = v;
            }
        }
        if (out.rate == 0)
            out.rate = frame_->sample_rate > 0 ? frame_->sample_rate : ctx_->sample_rate;
        out.append(samples_, channels, maxFrames);
        av_frame_unref(frame_);
    }
}

void LibavSoundDecoder::send(std::span<const uint8_t> bytes, PcmBuffer& out, size_t maxFrames) {
    scratch_.assign(bytes.begin(), bytes.end());
    scratch_.resize(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    packet_->data = scratch_.data();
    packet_->size = int(bytes.size());
    if (avcodec_send_packet(ctx_, packet_) == AVERROR(EAGAIN)) {
        receive(out, maxFrames);
        avcodec_send_packet(ctx_, packet_);
    }
    packet_->data = nullptr;
    packet_->size = 0;
    receive(out, maxFrames);
}

void LibavSoundDecoder::decode(std::span<const uint8_t> bytes, PcmBuffer& out, size_t maxFrames) {
    if (!ctx_)
        return;
    if (codec_ == SoundCodec::Aac) {
        if (!bytes.empty())
            send(bytes, out, maxFrames);
        return;
    }
    if (codec_ == SoundCodec::Speex) {
        // One frame a packet: libavcodec drops what follows the first frame of a packet.
        std::vector<uint8_t> frame;
        for (const SpeexFrame& f : findSpeexFrames(bytes, kMaxSpeexFramesPerCall)) {
            if (out.frames() >= maxFrames)
                break;
            copySpeexFrame(bytes, f, frame);
            send(frame, out, maxFrames);
        }
        return;
    }
    bytes = bytes.first(bytes.size() / kNellymoserBlock * kNellymoserBlock); // whole blocks only
    for (size_t at = 0; at < bytes.size() && out.frames() < maxFrames; at += kPacketBytes)
        send(bytes.subspan(at, std::min(kPacketBytes, bytes.size() - at)), out, maxFrames);
}

} // namespace spoolmar::sound
