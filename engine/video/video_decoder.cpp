#include "engine/video/video_decoder.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include "engine/io/read_limits.h"
#include "engine/video/decoded_pictures.h"
#include "engine/video/decoder_run.h"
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

} // namespace

// The stream's frames, the decoder run that shows them, and the checkpoints: decoders parked along
// long runs of frames, made on a thread of their own, taken by a seek past them.
struct VideoDecoder::Codec {
    DecoderSetup setup;
    int threads = 1;
    StreamFrames frames;
    std::unique_ptr<DecoderRun> run;
    int maxRun = 1;      // entries decoded at most for one picture
    uint64_t pixels = 1; // of one picture, for the work of decoding it
    std::unique_ptr<DecodedPictures> kept;

    struct Checkpoint {
        int start = 0; // the key frame its run begins at
        int at = 0;    // the entry it is parked before
        std::unique_ptr<DecoderRun> run;
        bool building = false, failed = false;
    };
    std::vector<Checkpoint> checkpoints;
    std::mutex parkMutex; // guards checkpoints' runs and flags
    std::condition_variable wake;
    std::atomic<bool> stopping = false;
    std::thread worker;

    ~Codec() {
        {
            std::lock_guard lock(parkMutex);
            stopping = true;
        }
        wake.notify_all();
        if (worker.joinable())
            worker.join();
    }

    // Checkpoints every so many frames along each run longer than `between` pixels' worth, as many as
    // kMaxCheckpointBytes allows.
    void placeCheckpoints(uint64_t between) {
        const uint64_t most = kMaxCheckpointBytes / (pixels * kCheckpointBytesPerPixel);
        const int spacing = int(std::clamp<uint64_t>(between / pixels, 1, limits::kMaxVideoFrames));
        const int size = int(frames.entries.size());
        for (int from = 0; from < size;) {
            int to = from + 1;
            while (to < size && !frames.entries[size_t(to)].key)
                ++to;
            const int length = to - from, pieces = (length + spacing - 1) / spacing;
            const int step = (length + pieces - 1) / std::max(pieces, 1);
            for (int at = from + step; pieces > 1 && at < to && checkpoints.size() < most; at += step)
                checkpoints.push_back({from, at, nullptr, false, false});
            from = to;
        }
    }

    // Makes the checkpoints missing, one after the other, until the decoder closes.
    void work() {
        while (true) {
            size_t pick = checkpoints.size();
            {
                std::unique_lock lock(parkMutex);
                wake.wait(lock, [&] {
                    if (stopping)
                        return true;
                    for (pick = 0; pick < checkpoints.size(); ++pick) {
                        const Checkpoint& c = checkpoints[pick];
                        if (!c.run && !c.building && !c.failed)
                            return true;
                    }
                    return false;
                });
                if (stopping)
                    return;
                checkpoints[pick].building = true;
            }
            const int from = checkpoints[pick].start, at = checkpoints[pick].at;
            std::unique_ptr<DecoderRun> r = DecoderRun::open(setup, 1);
            if (r) {
                r->restart(from);
                const int all = int(frames.entries.size());
                while (r->next < at && !stopping) {
                    const int index = r->next++;
                    if (!frames.skippable(index, frames.slotOf[size_t(at)]))
                        r->feed(frames, index, all, nullptr);
                }
            }
            std::lock_guard lock(parkMutex);
            Checkpoint& c = checkpoints[pick];
            c.building = false;
            c.failed = !r;
            if (!stopping)
                c.run = std::move(r);
            wake.notify_all();
        }
    }

    // The parked run that reaches `slot` (its run of frames starting at `start`) from furthest on, when
    // it is on past entry `beyond`; it is made again in the background.
    std::unique_ptr<DecoderRun> takeCheckpoint(int start, int slot, int beyond) {
        std::lock_guard lock(parkMutex);
        Checkpoint* best = nullptr;
        for (Checkpoint& c : checkpoints)
            if (c.run && c.run->canGoOn(start, slot) && c.run->next > beyond &&
                (!best || c.run->next > best->run->next))
                best = &c;
        if (!best)
            return nullptr;
        wake.notify_all();
        return std::move(best->run);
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
    c->setup.codec = avCodec;
    c->setup.width = video_->width;
    c->setup.height = video_->height;
    if (avCodec->capabilities & (AV_CODEC_CAP_FRAME_THREADS | AV_CODEC_CAP_SLICE_THREADS)) {
        const int most =
            source.maxThreads > 0 ? std::min(source.maxThreads, kMaxDecodeThreads) : kMaxDecodeThreads;
        c->threads = int(std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, unsigned(most)));
    }
    int nalLength = 4;
    const bool vp6 =
        video_->codec() == VideoCharacter::Codec::Vp6 || video_->codec() == VideoCharacter::Codec::Vp6Alpha;
    // FLV's VP6 adjustment byte: the decoder takes the first one as its configuration, which cuts the
    // picture to the size meant.
    const size_t skipped = source.flv && vp6 ? 1 : 0;
    if (skipped && !video_->frames.empty() && !video_->frames.begin()->second.empty())
        c->setup.extradata = {video_->frames.begin()->second[0]};
    if (video_->codec() == VideoCharacter::Codec::H264) {
        // The first configuration packet sets the decoder up.
        for (const auto& [number, data] : video_->frames) {
            FrameFacts f = describeFrame(video_->codecId, data);
            if (!f.config)
                continue;
            c->setup.extradata.assign(f.payload.begin(), f.payload.end());
            nalLength = nalLengthSize(f.payload);
            break;
        }
    }
    c->run = DecoderRun::open(c->setup, c->threads);
    if (!c->run) {
        error_ = cannot;
        return;
    }
    if (avCodec->capabilities & AV_CODEC_CAP_DELAY)
        c->frames.maxDelay = kMaxReorderPackets;
    size_t order = 0;
    const bool timed = source.frameMs > 0 || !source.decodeMs.empty();
    for (const auto& [number, data] : video_->frames) {
        const double decodeMs =
            order < source.decodeMs.size() ? source.decodeMs[order] : double(number) * source.frameMs;
        ++order;
        const std::span<const uint8_t> bytes =
            std::span<const uint8_t>(data).subspan(std::min(skipped, data.size()));
        FrameFacts f = describeFrame(video_->codecId, bytes, nalLength);
        if (f.config || (video_->codec() == VideoCharacter::Codec::H264 && f.payload.empty()))
            continue;
        const DecodedPictures::Filter filter{
            filteringFor(video_->codecId, video_->deblocking, f.asksDeblocking), f.quantizer};
        c->frames.entries.push_back({int(number), f.payload, f.key, f.droppable,
                                     timed ? decodeMs + f.compositionMs : double(order), filter});
    }
    c->frames.index();
    const uint64_t pixels = std::max<uint64_t>(1, uint64_t(std::max<int>(video_->width, 16)) *
                                                      uint64_t(std::max<int>(video_->height, 16)));
    c->maxRun = int(std::clamp<uint64_t>(kMaxPixelsPerSeek / pixels, 1, limits::kMaxVideoFrames));
    c->pixels = pixels;
    c->kept = std::make_unique<DecodedPictures>(video_->width, video_->height);
    c->placeCheckpoints(source.checkpointPixels > 0 ? source.checkpointPixels : kMaxPixelsBetweenCheckpoints);
    if (!c->checkpoints.empty())
        c->worker = std::thread([codec = c.get()] { codec->work(); });
    codec_ = std::move(c);
}

VideoDecoder::~VideoDecoder() = default;

uint64_t VideoDecoder::checkpointBytes() const {
    return codec_ ? uint64_t(codec_->checkpoints.size()) * codec_->pixels * kCheckpointBytesPerPixel : 0;
}

bool VideoDecoder::waitForCheckpoints(int ms) {
    if (!codec_)
        return true;
    Codec& c = *codec_;
    std::unique_lock lock(c.parkMutex);
    return c.wake.wait_for(lock, std::chrono::milliseconds(ms), [&] {
        return std::all_of(c.checkpoints.begin(), c.checkpoints.end(),
                           [](const Codec::Checkpoint& p) { return p.run || p.failed; });
    });
}

std::shared_ptr<const VideoPicture> VideoDecoder::picture(int frame, uint64_t* pixelBudget) {
    std::lock_guard lock(mutex_);
    if (!codec_)
        return nullptr;
    Codec& c = *codec_;
    const StreamFrames& frames = c.frames;
    const int asked = frames.indexOf(frame);
    if (asked < 0)
        return nullptr;
    if (auto p = c.kept->picture(asked))
        return shown_ = p;
    const int size = int(frames.entries.size());
    int i = asked;
    for (int attempt = 0; attempt <= kMaxFallbackKeys; ++attempt) {
        if (attempt > 0)
            if (auto p = c.kept->picture(i)) {
                c.kept->keep(asked, p);
                return shown_ = p;
            }
        const int entry = frames.shownAt[size_t(i)];
        const int start = std::max(frames.keyAt[size_t(i)], entry - c.maxRun + 1);
        // Playing on continues from what is decoded (the picture has not come out yet); a decoder
        // parked further on takes over; anything else starts again at the key frame.
        bool goOn = c.run->canGoOn(start, i);
        if (!c.checkpoints.empty())
            if (auto parked = c.takeCheckpoint(start, i, goOn ? c.run->next : start)) {
                c.run = std::move(parked);
                goOn = true;
            }
        DecoderRun& run = *c.run;
        const int last = std::min(size - 1, entry + frames.maxDelay);
        if (pixelBudget) {
            const uint64_t cost = uint64_t(std::max(0, last - (goOn ? run.next : start) + 1)) * c.pixels;
            if (cost > *pixelBudget)
                return shown_; // past the budget: the picture shown before stays
            *pixelBudget -= cost;
        }
        if (!goOn)
            run.restart(start);
        while (run.outSlot < i && run.next < size && run.next <= last) {
            const int index = run.next++;
            if (index != entry && frames.skippable(index, i))
                continue;
            run.feed(frames, index, i, c.kept.get());
            ++decoded_;
        }
        if (frames.maxDelay > 0 && run.outSlot < i && run.next >= size && !run.drained)
            run.drain(frames, i, c.kept.get());
        if (auto p = c.kept->picture(i)) {
            if (i != asked)
                c.kept->keep(asked, p);
            return shown_ = p;
        }
        if (run.lastSlot >= 0) {
            auto p = c.kept->picture(run.lastSlot);
            if (!p)
                p = c.kept->convertAndKeep(run.lastSlot, *run.last, run.lastFilter);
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
