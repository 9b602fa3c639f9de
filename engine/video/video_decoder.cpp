#include "engine/video/video_decoder.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <numeric>
#include <span>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include "engine/io/read_limits.h"
#include "engine/video/decoded_pictures.h"
#include "engine/video/video_codec.h"
#include "engine/video/video_limits.h"

namespace spoolmar::video {

namespace {

AVCodecID avCodecId(uint8_t codecId) {
    switch (VideoCharacter::Codec(codecId)) {
    case VideoCharacter::Codec::SorensonH263:
        return AV_CODEC_ID_FLV1;
    case VideoCharacter::Codec::ScreenVideo:
        return AV_CODEC_ID_FLASHSV;
    case VideoCharacter::Codec::Vp6:
        return AV_CODEC_ID_VP6F;
    case VideoCharacter::Codec::Vp6Alpha:
        return AV_CODEC_ID_VP6A;
    case VideoCharacter::Codec::ScreenVideo2:
        return AV_CODEC_ID_FLASHSV2;
    case VideoCharacter::Codec::H264:
        return AV_CODEC_ID_H264;
    }
    return AV_CODEC_ID_NONE;
}

// One frame of the stream that holds a picture, in decoding order.
struct Entry {
    int number = 0;
    std::span<const uint8_t> payload;
    bool key = false;
    bool droppable = false;
    double showMs = 0; // when it is shown (decoding time plus composition time)
    DecodedPictures::Filter filter;
};

} // namespace

// The libavcodec decoder and what it has decoded. Entries are fed by their index, which is also the
// packets' time stamp, so pictures coming out (after reordering, for H.264) say which entry they
// show. Slot i is where entry i stands in the stream's numbering: the frame numbers asked for are
// mapped to slots, and slot i shows the picture of entry shownAt[i].
struct VideoDecoder::Codec {
    AVCodecContext* ctx = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    AVFrame* last = nullptr; // the newest picture at or before the slot asked for
    int lastSlot = -1;
    DecodedPictures::Filter lastFilter; // how `last` is filtered
    int outSlot = -1;                   // the newest slot whose picture came out in this run
    int runStart = -1;                  // the entry the run of decoding began at
    int next = -1;                      // the next entry to feed; -1 until the first is
    bool drained = false;               // end of stream signalled: feeding again needs a restart
    int maxDelay = 0;                   // packets fed past an entry before its picture must have come out
    std::vector<Entry> entries;
    std::vector<int> keyAt;       // per entry, the key frame at or before it (0 when there is none)
    std::vector<int> shownAt;     // per slot, the entry shown there
    std::vector<int> slotOf;      // per entry, its slot
    int maxRun = 1;               // entries decoded at most for one picture
    uint64_t pixels = 1;          // of one picture, for the work of decoding it
    std::vector<uint8_t> scratch; // a packet's bytes with the padding libavcodec reads past the end
    std::unique_ptr<DecodedPictures> kept;

    ~Codec() {
        avcodec_free_context(&ctx);
        av_packet_free(&packet);
        av_frame_free(&frame);
        av_frame_free(&last);
    }

    int indexOf(int number) const {
        auto it = std::upper_bound(entries.begin(), entries.end(), number,
                                   [](int n, const Entry& e) { return n < e.number; });
        return int(it - entries.begin()) - 1;
    }

    // Each run from a key frame to the next takes its slots in the order its frames are shown.
    void orderSlots() {
        const int size = int(entries.size());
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

    void restart(int from) {
        avcodec_flush_buffers(ctx);
        av_frame_unref(last);
        lastSlot = outSlot = -1;
        runStart = next = from;
        drained = false;
    }

    // Takes every picture the decoder has ready, keeping those near `target` (a slot) undecoded into
    // colours. Damaged pictures are dropped: the one before stays.
    void receive(int target) {
        while (avcodec_receive_frame(ctx, frame) == 0) {
            const int64_t pts = frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
            const bool damaged = frame->decode_error_flags != 0 || (frame->flags & AV_FRAME_FLAG_CORRUPT) ||
                                 pts < 0 || pts >= int64_t(entries.size());
            if (damaged) {
                av_frame_unref(frame);
                continue;
            }
            const int slot = slotOf[size_t(pts)];
            outSlot = std::max(outSlot, slot);
            if (slot >= target - kKeptBehind && slot <= target + kKeptAhead && !kept->contains(slot))
                kept->keepDecoded(slot, *frame, entries[size_t(pts)].filter);
            if (slot <= target && slot >= lastSlot) {
                av_frame_unref(last);
                av_frame_move_ref(last, frame);
                lastSlot = slot;
                lastFilter = entries[size_t(pts)].filter;
            } else {
                av_frame_unref(frame);
            }
        }
    }

    void feed(int index, int target) {
        const Entry& e = entries[size_t(index)];
        if (e.payload.empty())
            return; // an empty packet would end the stream
        scratch.assign(e.payload.begin(), e.payload.end());
        scratch.resize(e.payload.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        packet->data = scratch.data();
        packet->size = int(e.payload.size());
        packet->pts = packet->dts = index;
        packet->flags = e.key ? AV_PKT_FLAG_KEY : 0;
        int rc = avcodec_send_packet(ctx, packet);
        if (rc == AVERROR(EAGAIN)) {
            receive(target);
            rc = avcodec_send_packet(ctx, packet);
        }
        packet->data = nullptr;
        packet->size = 0;
        receive(target);
    }

    // A frame no other refers to, shown well before `target`: decoding it would change nothing shown.
    bool skippable(int index, int target) const {
        return entries[size_t(index)].droppable && slotOf[size_t(index)] < target - kKeptBehind;
    }

    void drain(int target) {
        avcodec_send_packet(ctx, nullptr);
        receive(target);
        drained = true;
    }
};

bool canDecode(uint8_t codecId) {
    const AVCodecID id = avCodecId(codecId);
    return id != AV_CODEC_ID_NONE && avcodec_find_decoder(id) != nullptr;
}

VideoDecoder::VideoDecoder(std::shared_ptr<const VideoCharacter> video, VideoSource source)
    : video_(std::move(video)) {
    if (!video_) {
        error_ = "There is no video stream to decode";
        return;
    }
    // A damaged movie's video is not worth a line on stderr per frame.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    const std::string cannot =
        "This movie's video uses " + codecName(video_->codecId) + ", which this player cannot decode";
    const AVCodecID id = avCodecId(video_->codecId);
    const AVCodec* avCodec = id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_decoder(id);
    if (!avCodec) {
        error_ = cannot;
        return;
    }
    auto c = std::make_unique<Codec>();
    c->ctx = avcodec_alloc_context3(avCodec);
    c->packet = av_packet_alloc();
    c->frame = av_frame_alloc();
    c->last = av_frame_alloc();
    if (!c->ctx || !c->packet || !c->frame || !c->last) {
        error_ = cannot + " (out of memory)";
        return;
    }
    // Frame and slice threads give the same pictures as one thread; a frame-threaded decoder holds
    // pictures back by a packet a thread, which the feeding below waits out.
    if (avCodec->capabilities & (AV_CODEC_CAP_FRAME_THREADS | AV_CODEC_CAP_SLICE_THREADS)) {
        const int most =
            source.maxThreads > 0 ? std::min(source.maxThreads, kMaxDecodeThreads) : kMaxDecodeThreads;
        c->ctx->thread_count =
            int(std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, unsigned(most)));
        c->ctx->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    } else {
        c->ctx->thread_count = 1;
    }
    c->ctx->max_pixels = int64_t(limits::kMaxBitmapPixels);
    c->ctx->width = c->ctx->coded_width = video_->width;
    c->ctx->height = c->ctx->coded_height = video_->height;
    int nalLength = 4;
    const bool vp6 =
        video_->codec() == VideoCharacter::Codec::Vp6 || video_->codec() == VideoCharacter::Codec::Vp6Alpha;
    // FLV's VP6 adjustment byte: the decoder takes the first one as its configuration, which cuts the
    // picture to the size meant.
    const size_t skipped = source.flv && vp6 ? 1 : 0;
    if (skipped && !video_->frames.empty() && !video_->frames.begin()->second.empty()) {
        c->ctx->extradata = static_cast<uint8_t*>(av_mallocz(1 + AV_INPUT_BUFFER_PADDING_SIZE));
        if (c->ctx->extradata) {
            c->ctx->extradata[0] = video_->frames.begin()->second[0];
            c->ctx->extradata_size = 1;
        }
    }
    if (video_->codec() == VideoCharacter::Codec::H264) {
        // The first configuration packet sets the decoder up.
        for (const auto& [number, data] : video_->frames) {
            FrameFacts f = describeFrame(video_->codecId, data);
            if (!f.config)
                continue;
            c->ctx->extradata =
                static_cast<uint8_t*>(av_mallocz(f.payload.size() + AV_INPUT_BUFFER_PADDING_SIZE));
            if (c->ctx->extradata) {
                std::memcpy(c->ctx->extradata, f.payload.data(), f.payload.size());
                c->ctx->extradata_size = int(f.payload.size());
            }
            nalLength = nalLengthSize(f.payload);
            break;
        }
    }
    if (avcodec_open2(c->ctx, avCodec, nullptr) < 0) {
        error_ = cannot;
        return;
    }
    if (avCodec->capabilities & AV_CODEC_CAP_DELAY)
        c->maxDelay = kMaxReorderPackets;
    size_t order = 0;
    for (const auto& [number, data] : video_->frames) {
        const double decodeMs =
            order < source.decodeMs.size() ? source.decodeMs[order] : double(number) * source.frameMs;
        ++order;
        const std::span<const uint8_t> bytes =
            std::span<const uint8_t>(data).subspan(std::min(skipped, data.size()));
        FrameFacts f = describeFrame(video_->codecId, bytes, nalLength);
        if (f.config || (video_->codec() == VideoCharacter::Codec::H264 && f.payload.empty()))
            continue;
        const bool timed = source.frameMs > 0 || !source.decodeMs.empty();
        const DecodedPictures::Filter filter{
            filteringFor(video_->codecId, video_->deblocking, f.asksDeblocking), f.quantizer};
        c->entries.push_back({int(number), f.payload, f.key, f.droppable,
                              timed ? decodeMs + f.compositionMs : double(order), filter});
    }
    c->keyAt.resize(c->entries.size());
    for (size_t i = 0; i < c->entries.size(); ++i)
        c->keyAt[i] = c->entries[i].key ? int(i) : (i ? c->keyAt[i - 1] : 0);
    c->orderSlots();
    const uint64_t pixels = std::max<uint64_t>(1, uint64_t(std::max<int>(video_->width, 16)) *
                                                      uint64_t(std::max<int>(video_->height, 16)));
    c->maxRun = int(std::clamp<uint64_t>(kMaxPixelsPerSeek / pixels, 1, limits::kMaxVideoFrames));
    c->pixels = pixels;
    c->kept = std::make_unique<DecodedPictures>(video_->width, video_->height);
    codec_ = std::move(c);
}

VideoDecoder::~VideoDecoder() = default;

std::shared_ptr<const VideoPicture> VideoDecoder::picture(int frame, uint64_t* pixelBudget) {
    std::lock_guard lock(mutex_);
    if (!codec_)
        return nullptr;
    Codec& c = *codec_;
    const int asked = c.indexOf(frame);
    if (asked < 0)
        return nullptr;
    if (auto p = c.kept->picture(asked))
        return shown_ = p;
    const int size = int(c.entries.size());
    int i = asked;
    for (int attempt = 0; attempt <= kMaxFallbackKeys; ++attempt) {
        if (attempt > 0)
            if (auto p = c.kept->picture(i)) {
                c.kept->keep(asked, p);
                return shown_ = p;
            }
        const int entry = c.shownAt[size_t(i)];
        const int start = std::max(c.keyAt[size_t(i)], entry - c.maxRun + 1);
        // Playing on continues from what is decoded (the picture has not come out yet); anything else
        // starts again at the key frame.
        const bool goOn = c.next >= 0 && !c.drained && c.runStart <= start && c.next > start && c.outSlot < i;
        const int last = std::min(size - 1, entry + c.maxDelay);
        if (pixelBudget) {
            const uint64_t cost = uint64_t(std::max(0, last - (goOn ? c.next : start) + 1)) * c.pixels;
            if (cost > *pixelBudget)
                return shown_; // past the budget: the picture shown before stays
            *pixelBudget -= cost;
        }
        if (!goOn)
            c.restart(start);
        while (c.outSlot < i && c.next < size && c.next <= last) {
            const int index = c.next++;
            if (index != entry && c.skippable(index, i))
                continue;
            c.feed(index, i);
            ++decoded_;
        }
        if (c.maxDelay > 0 && c.outSlot < i && c.next >= size && !c.drained)
            c.drain(i);
        if (auto p = c.kept->picture(i)) {
            if (i != asked)
                c.kept->keep(asked, p);
            return shown_ = p;
        }
        if (c.lastSlot >= 0) {
            auto p = c.kept->picture(c.lastSlot);
            if (!p)
                p = c.kept->convertAndKeep(c.lastSlot, *c.last, c.lastFilter);
            if (p) {
                c.kept->keep(asked, p);
                return shown_ = p;
            }
        }
        // Nothing from the key frame on decoded: show what the frames before it show.
        if (start == 0)
            return shown_ = nullptr;
        i = start - 1;
    }
    return nullptr;
}

} // namespace spoolmar::video
