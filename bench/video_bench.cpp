// Embedded video: a 640 x 480 Sorenson H.263 stream played frame after frame, decoded and drawn as
// the player shows it (compare frames a second with the stream's own 25); and a seek to frames of a
// 10,000-frame stream with a key frame every 300, showing the frame sought. The frames are made by
// libavcodec's H.263 encoder when the benchmark starts.
#include <benchmark/benchmark.h>

#include <QImage>

#include <random>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "engine/io/movie_reader.h"
#include "engine/session/movie_session.h"
#include "engine/video/video_decoder.h"
#include "tests/swfwriter/swf_writer.h"
#include "tests/video/video_encoder.h"

using namespace spoolmar;

namespace {

constexpr int kWidth = 640, kHeight = 480;

// A movie of one stage-filling stream, its frame n on movie frame n.
swf::Bytes videoMovie(int frames, int keyEvery, int quantizer) {
    auto encoded =
        videotest::encodeVideo(AV_CODEC_ID_FLV1, kWidth, kHeight, frames, keyEvery, true, quantizer);
    swf::MovieWriter w(8, {0, kWidth * 20, 0, kHeight * 20}, 25);
    w.defineVideoStream(1, uint16_t(frames), kWidth, kHeight, 2);
    for (int n = 0; n < int(encoded.size()); ++n) {
        w.videoFrame(1, uint16_t(n), encoded[size_t(n)].data);
        swf::Place p{.depth = 1, .ratio = uint16_t(n)};
        if (n == 0)
            p.character = 1;
        else
            p.move = true;
        w.place(p);
        w.showFrame();
    }
    return w.bytes(Compression::None);
}

std::unique_ptr<MovieSession> open(const swf::Bytes& bytes, benchmark::State& state) {
    std::string error;
    auto session = MovieSession::fromBytes(bytes, &error);
    if (!session)
        state.SkipWithError(error.c_str());
    return session;
}

// Ten seconds of 25 fps video, a key frame every 50, at a fine quantizer.
void BM_PlayVideo640x480(benchmark::State& state) {
    static const swf::Bytes bytes = videoMovie(250, 50, 4);
    auto session = open(bytes, state);
    if (!session)
        return;
    RenderOptions options;
    options.threads = static_cast<int>(state.range(0));
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        session->advance(1);
        session->render(image, options);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

const swf::Bytes& seekMovie() {
    static const swf::Bytes bytes = videoMovie(10'000, 300, 10);
    return bytes;
}

// 10,000 frames (400 s at 25 fps), a key frame every 300; seek to a frame from far away, then draw.
// Arg 0: random frames; arg 1: the frame before a key frame (299 frames after the key, 149 after the
// checkpoint half-way). Timed once the stream's checkpoints are made (a few seconds after it opens, on
// a thread of their own).
void BM_SeekVideo10000(benchmark::State& state) {
    auto session = open(seekMovie(), state);
    if (!session)
        return;
    {
        auto movie = LoadMovie(seekMovie());
        auto stream = std::static_pointer_cast<const VideoCharacter>(movie->characters().at(1));
        video::VideoDecoder probe(stream);
        probe.waitForCheckpoints(60'000); // as long as the session's own decoder takes, about
    }
    RenderOptions options;
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    std::mt19937 rng(5);
    int worst = 0;
    for (auto _ : state) {
        int target = 0;
        if (state.range(0) == 0) {
            target = int(rng() % 10'000);
        } else {
            worst = (worst + 7) % 33; // a different group of 300 each time: nothing kept helps
            target = worst * 300 + 299;
        }
        session->seek(target);
        session->render(image, options);
        benchmark::DoNotOptimize(image.constBits());
    }
}

// The decoder alone on the same stream: the frame before a key frame, 300 frames decoded from the key
// (arg 0: as soon as the stream opens), or 150 from the checkpoint half-way (arg 1: once they are made).
void BM_DecodeFromKey300(benchmark::State& state) {
    auto movie = LoadMovie(seekMovie());
    if (!movie) {
        state.SkipWithError(movie.error().c_str());
        return;
    }
    auto stream = std::static_pointer_cast<const VideoCharacter>(movie->characters().at(1));
    video::VideoDecoder decoder(stream);
    if (state.range(0) == 1)
        decoder.waitForCheckpoints(60'000);
    else
        decoder.picture(0); // the checkpoints are not waited for: each seek decodes from the key frame
    int group = 0;
    for (auto _ : state) {
        group = (group + 7) % 33;
        benchmark::DoNotOptimize(decoder.picture(group * 300 + 299));
    }
}

// H.264 (libx264, no B-frames) at 640 x 480, a key frame every 300: the frame before a key, 300 frames
// decoded from it, on `threads` decoding threads (frame threads: the same pictures as on one).
void BM_DecodeH264FromKey300(benchmark::State& state) {
    static const swf::Bytes bytes = [] {
        auto encoded = videotest::encodeH264(kWidth, kHeight, 1'500, 300, 0, 40, true);
        swf::MovieWriter w(8, {0, kWidth * 20, 0, kHeight * 20}, 25);
        w.defineVideoStream(1, uint16_t(encoded.size()), kWidth, kHeight, 7);
        for (size_t n = 0; n < encoded.size(); ++n)
            w.videoFrame(1, uint16_t(n), encoded[n].data);
        w.showFrame();
        return w.bytes(Compression::None);
    }();
    auto movie = LoadMovie(bytes);
    if (!movie) {
        state.SkipWithError(movie.error().c_str());
        return;
    }
    auto stream = std::static_pointer_cast<const VideoCharacter>(movie->characters().at(1));
    if (stream->frames.size() < 1'500) {
        state.SkipWithError("no H.264 encoder");
        return;
    }
    video::VideoSource source;
    source.frameMs = 40;
    source.maxThreads = int(state.range(0));
    video::VideoDecoder decoder(stream, source);
    int group = 0;
    for (auto _ : state) {
        group = (group + 3) % 5; // frame 0 is the configuration: frame 300g + 300 is the one before a key
        benchmark::DoNotOptimize(decoder.picture(group * 300 + 300));
    }
}

} // namespace

BENCHMARK(BM_PlayVideo640x480)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SeekVideo10000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeFromKey300)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeH264FromKey300)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
