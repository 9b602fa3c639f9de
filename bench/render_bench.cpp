// One frame at 1280 x 720 of 1,000 moving anti-aliased blobs (solid and gradient, a third translucent):
// the renderer on one core and on all cores, against a plain fill of the same image (the memory floor)
// and against QPainter drawing the same paths one by one. The frame interval at 24 fps is 41.7 ms.
// Beside it, scenes heavy in one thing each (bitmap fills, masks, colour-transformed bitmaps) on one
// core, and the bitmap span generator with its blend alone, in nanoseconds a pixel.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <thread>

#include "bench_movies.h"
#include "blob_paths.h"
#include "engine/io/movie_reader.h"
#include "engine/render/fast_blend.h"
#include "engine/render/paint_style.h"
#include "engine/session/movie_session.h"

using namespace spoolmar;

namespace {

constexpr int kShapes = 1000, kFrames = 24, kWidth = 1280, kHeight = 720;

const swf::Bytes& movieBytes() {
    static const swf::Bytes bytes = bench::movingBlobs(kShapes, kFrames).bytes();
    return bytes;
}

void renderMovie(benchmark::State& state, const swf::Bytes& bytes, int threads, int width = kWidth,
                 int height = kHeight) {
    std::string error;
    auto session = MovieSession::fromBytes(bytes, &error);
    if (!session) {
        state.SkipWithError(error.c_str());
        return;
    }
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    RenderOptions options;
    options.threads = threads;
    session->render(image, options); // edges built, threads started
    for (auto _ : state) {
        state.PauseTiming();
        session->advance(1);
        state.ResumeTiming();
        session->render(image, options);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["threads"] = threads;
    state.counters["fps24_budget_ms"] = 1000.0 / 24;
}

void renderFrames(benchmark::State& state, int threads) {
    renderMovie(state, movieBytes(), threads);
}

void BM_RenderOneCore(benchmark::State& state) {
    renderFrames(state, 1);
}
void BM_RenderAllCores(benchmark::State& state) {
    renderFrames(state, static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
}
void BM_RenderFourCores(benchmark::State& state) {
    renderFrames(state, 4);
}

// The same at 1920 x 1080 on one and on eight threads, and at 320 x 180 (a small frame, drawn in one
// band whatever the threads) on one and on all.
void BM_Render1080OneCore(benchmark::State& state) {
    renderMovie(state, movieBytes(), 1, 1920, 1080);
}
void BM_Render1080EightCores(benchmark::State& state) {
    renderMovie(state, movieBytes(), 8, 1920, 1080);
}
void BM_RenderSmallOneCore(benchmark::State& state) {
    renderMovie(state, movieBytes(), 1, 320, 180);
}
void BM_RenderSmallAllCores(benchmark::State& state) {
    renderMovie(state, movieBytes(), 0, 320, 180);
}

// 300 picture tiles 80-300 px a side, scaled and turned, half smoothed, a third repeating.
void BM_SceneBitmaps(benchmark::State& state) {
    static const swf::Bytes bytes = bench::bitmapTiles(300, kFrames).bytes();
    renderMovie(state, bytes, 1);
}
// The same tiles, each under a colour transform.
void BM_SceneTintedBitmaps(benchmark::State& state) {
    static const swf::Bytes bytes = bench::bitmapTiles(300, kFrames, true).bytes();
    renderMovie(state, bytes, 1);
}
// 60 moving masks, each over 10 blobs.
void BM_SceneMasks(benchmark::State& state) {
    static const swf::Bytes bytes = bench::maskedGroups(60, kFrames).bytes();
    renderMovie(state, bytes, 1);
}

// A 1024 x 1024 picture generated and blended row by row into a 1024 x 64 band, fully covered:
// state.range(0) 1 smooths, range(1) 1 repeats, range(2) 1 turns the picture (else only scales it),
// range(3) 1 applies a colour transform.
void BM_BitmapSpan(benchmark::State& state) {
    constexpr int kSide = 1024, kBandWidth = 1024, kBandRows = 64;
    auto picture = std::make_shared<QImage>(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < kSide; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(picture->scanLine(y));
        for (int x = 0; x < kSide; ++x)
            row[x] = qRgb(x & 255, y & 255, (x * y) & 255);
    }
    FillStyle fill;
    fill.type = state.range(1)
                    ? (state.range(0) ? FillType::RepeatingBitmap : FillType::NonSmoothedRepeatingBitmap)
                    : (state.range(0) ? FillType::ClippedBitmap : FillType::NonSmoothedClippedBitmap);
    const double turn = state.range(2) ? 0.5 : 0, k = 1.3;
    fill.matrix =
        Matrix{k * std::cos(turn), k * std::sin(turn), -k * std::sin(turn), k * std::cos(turn), -10, -20};
    ColorTransform cx;
    if (state.range(3)) {
        cx.rMul = 200;
        cx.gAdd = 30;
        cx.bMul = 128;
    }
    const PaintStyle paint = preparePaint(fill, Matrix{}, cx, picture, true);
    std::vector<uint32_t> band(size_t(kBandWidth) * kBandRows, 0xFF808080u);
    std::vector<agg::rgba8> span(kBandWidth);
    std::vector<agg::int8u> covers(kBandWidth, 255);
    FastBandRenderer ren(reinterpret_cast<uint8_t*>(band.data()), kBandWidth * 4, kBandWidth, kBandRows);
    for (auto _ : state) {
        for (int y = 0; y < kBandRows; ++y) {
            paint.generate(reinterpret_cast<PremulColor*>(span.data()), 0, y, kBandWidth);
            ren.blend_color_hspan(0, y, kBandWidth, span.data(), covers.data());
        }
        benchmark::DoNotOptimize(band.data());
    }
    state.counters["ns_per_pixel"] =
        benchmark::Counter(double(kBandWidth) * kBandRows,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_PlainFill(benchmark::State& state) {
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    unsigned v = 0;
    for (auto _ : state) {
        image.fill(QColor(v & 255, 128, 64));
        ++v;
        benchmark::DoNotOptimize(image.constBits());
    }
}

// The same blobs at frame 0, one QPainter::drawPath each, anti-aliased.
void BM_QPainterPaths(benchmark::State& state) {
    ReadResult<Movie> movie = LoadMovie(movieBytes());
    if (!movie) {
        state.SkipWithError(movie.error().c_str());
        return;
    }
    const std::vector<bench::BlobPath> items = bench::blobPaths(*movie, 0);
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        for (const bench::BlobPath& item : items) {
            p.setBrush(item.brush);
            p.drawPath(item.path);
        }
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["paths"] = static_cast<double>(items.size());
}

} // namespace

BENCHMARK(BM_RenderOneCore)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderFourCores)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderAllCores)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Render1080OneCore)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Render1080EightCores)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderSmallOneCore)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderSmallAllCores)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SceneBitmaps)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SceneTintedBitmaps)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SceneMasks)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BitmapSpan)
    ->ArgNames({"smooth", "repeat", "turned", "cx"})
    ->Args({0, 0, 0, 0})
    ->Args({1, 0, 0, 0})
    ->Args({0, 1, 1, 0})
    ->Args({1, 1, 1, 0})
    ->Args({0, 0, 1, 0})
    ->Args({1, 0, 1, 0})
    ->Args({0, 0, 0, 1})
    ->Args({1, 0, 0, 1})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainFill)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QPainterPaths)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
