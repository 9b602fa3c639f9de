#include "engine/video/decoder_run.h"

#include <algorithm>
#include <cstring>
#include <numeric>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
}

#include "engine/io/read_limits.h"
#include "engine/video/video_limits.h"

namespace spoolmar::video {

int StreamFrames::indexOf(int number) const {
    auto it = std::upper_bound(entries.begin(), entries.end(), number,
                               [](int n, const StreamEntry& e) { return n < e.number; });
    return int(it - entries.begin()) - 1;
}

void StreamFrames::index() {
    const int size = int(entries.size());
    keyAt.resize(size_t(size));
    for (int i = 0; i < size; ++i)
        keyAt[size_t(i)] = entries[size_t(i)].key ? i : (i ? keyAt[size_t(i - 1)] : 0);
    shownAt.resize(size_t(size));
    slotOf.resize(size_t(size));
    std::iota(shownAt.begin(), shownAt.end(), 0);
    for (int from = 0; from < size;) {
        int to = from + 1;
        while (to < size && !entries[size_t(to)].key)
            ++to;
        std::stable_sort(shownAt.begin() + from, shownAt.begin() + to, [this](int a, int b) {
            return entries[size_t(a)].showMs < entries[size_t(b)].showMs;
        });
        from = to;
    }
    for (int s = 0; s < size; ++s)
        slotOf[size_t(shownAt[size_t(s)])] = s;
}

bool StreamFrames::skippable(int index, int target) const {
    return entries[size_t(index)].droppable && slotOf[size_t(index)] < target - kKeptBehind;
}

std::unique_ptr<DecoderRun> DecoderRun::open(const DecoderSetup& setup, int threads) {
    std::unique_ptr<DecoderRun> run(new DecoderRun());
    run->ctx_ = avcodec_alloc_context3(setup.codec);
    run->packet_ = av_packet_alloc();
    run->frame_ = av_frame_alloc();
    run->last = av_frame_alloc();
    if (!run->ctx_ || !run->packet_ || !run->frame_ || !run->last)
        return nullptr;
    AVCodecContext* ctx = run->ctx_;
    // Frame and slice threads give the same pictures as one thread; a frame-threaded decoder holds
    // pictures back by a packet a thread, which feeding on waits out.
    ctx->thread_count = std::max(threads, 1);
    if (threads > 1)
        ctx->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    ctx->max_pixels = int64_t(limits::kMaxBitmapPixels);
    ctx->width = ctx->coded_width = setup.width;
    ctx->height = ctx->coded_height = setup.height;
    if (!setup.extradata.empty()) {
        ctx->extradata =
            static_cast<uint8_t*>(av_mallocz(setup.extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!ctx->extradata)
            return nullptr;
        std::memcpy(ctx->extradata, setup.extradata.data(), setup.extradata.size());
        ctx->extradata_size = int(setup.extradata.size());
    }
    if (avcodec_open2(ctx, setup.codec, nullptr) < 0)
        return nullptr;
    return run;
}

DecoderRun::~DecoderRun() {
    avcodec_free_context(&ctx_);
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    av_frame_free(&last);
}

void DecoderRun::restart(int from) {
    avcodec_flush_buffers(ctx_);
    av_frame_unref(last);
    lastSlot = outSlot = -1;
    runStart = next = from;
    drained = false;
}

bool DecoderRun::canGoOn(int start, int slot) const {
    return next >= 0 && !drained && runStart <= start && next > start && outSlot < slot;
}

// Damaged pictures are dropped: the one before stays.
void DecoderRun::receive(const StreamFrames& frames, int target, DecodedPictures* keep) {
    while (avcodec_receive_frame(ctx_, frame_) == 0) {
        const int64_t pts = frame_->pts != AV_NOPTS_VALUE ? frame_->pts : frame_->best_effort_timestamp;
        const bool damaged = frame_->decode_error_flags != 0 || (frame_->flags & AV_FRAME_FLAG_CORRUPT) ||
                             pts < 0 || pts >= int64_t(frames.entries.size());
        if (damaged) {
            av_frame_unref(frame_);
            continue;
        }
        const int slot = frames.slotOf[size_t(pts)];
        const DecodedPictures::Filter filter = frames.entries[size_t(pts)].filter;
        outSlot = std::max(outSlot, slot);
        if (keep && slot >= target - kKeptBehind && slot <= target + kKeptAhead && !keep->contains(slot))
            keep->keepDecoded(slot, *frame_, filter);
        if (slot <= target && slot >= lastSlot) {
            av_frame_unref(last);
            av_frame_move_ref(last, frame_);
            lastSlot = slot;
            lastFilter = filter;
        } else {
            av_frame_unref(frame_);
        }
    }
}

void DecoderRun::feed(const StreamFrames& frames, int index, int target, DecodedPictures* keep) {
    const StreamEntry& e = frames.entries[size_t(index)];
    if (e.payload.empty())
        return; // an empty packet would end the stream
    scratch_.assign(e.payload.begin(), e.payload.end());
    scratch_.resize(e.payload.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    packet_->data = scratch_.data();
    packet_->size = int(e.payload.size());
    packet_->pts = packet_->dts = index;
    packet_->flags = e.key ? AV_PKT_FLAG_KEY : 0;
    if (avcodec_send_packet(ctx_, packet_) == AVERROR(EAGAIN)) {
        receive(frames, target, keep);
        avcodec_send_packet(ctx_, packet_);
    }
    packet_->data = nullptr;
    packet_->size = 0;
    receive(frames, target, keep);
}

void DecoderRun::drain(const StreamFrames& frames, int target, DecodedPictures* keep) {
    avcodec_send_packet(ctx_, nullptr);
    receive(frames, target, keep);
    drained = true;
}

} // namespace spoolmar::video
