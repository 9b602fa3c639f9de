// Filters on layers, as a frame with filtered instances asks for them: a glow and a drop shadow (blur
// 8 pixels, quality 2) on the layers of 30 objects of 120 x 80, and a blur of the same size over 10
// full-width layers of 1280 x 720, composited (on one thread and on all); and whole movie frames with
// such objects, with and without the filters. Time is a frame's (wall-clock); ns_per_pixel is per pixel
// of filtered layer.
#include <benchmark/benchmark.h>

#include <cmath>

#include <QImage>

#include <thread>

#include "engine/render/blend_modes.h"
#include "engine/render/frame_renderer.h"
#include "engine/render/layer_filters.h"
#include "engine/session/movie_session.h"
#include "tests/swfwriter/swf_writer.h"

using namespace spoolmar;

namespace {

// A layer of w x h holding an anti-aliased disc, the rest transparent.
PixelLayer discLayer(int w, int h) {
    PixelLayer l = PixelLayer::covering({0, 0, w, h});
    double cx = w / 2.0, cy = h / 2.0, r = std::min(w, h) * 0.45;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            double cover = std::clamp(r - d + 0.5, 0.0, 1.0);
            l.pixels[size_t(y) * size_t(w) + size_t(x)] = premultiplied(uint32_t(cover * 255), 40, 160, 220);
        }
    return l;
}

FilterList glowAndShadow() {
    GlowFilter glow;
    glow.color = {255, 255, 0, 255};
    glow.blurX = glow.blurY = 8;
    glow.flags.passes = 2;
    DropShadowFilter shadow;
    shadow.blurX = shadow.blurY = 8;
    shadow.flags.passes = 2;
    return {glow, shadow};
}

int benchThreads() {
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

void BM_GlowAndShadowOn30Objects(benchmark::State& state) {
    const PixelLayer object = discLayer(120, 80);
    const FilterList filters = glowAndShadow();
    int64_t pixels = 0;
    for (auto _ : state) {
        for (int i = 0; i < 30; ++i) {
            PixelLayer l = object;
            applyFilters(l, filters, {});
            pixels += int64_t(l.width) * l.height;
            benchmark::DoNotOptimize(l.pixels.data());
        }
    }
    state.counters["ns_per_pixel"] =
        benchmark::Counter(double(pixels), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GlowAndShadowOn30Objects)->Unit(benchmark::kMillisecond);

// On one thread, and split over the threads of a renderer's pool (range(0) threads).
void BM_BlurOf10FullWidthLayers(benchmark::State& state) {
    FrameRenderer renderer(int(state.range(0)));
    const ParallelFor* parallel = state.range(0) > 1 ? &renderer.parallel() : nullptr;
    const PixelLayer layer = discLayer(1280, 720);
    BlurFilter blur{8, 8, 2};
    PixelLayer backdrop = PixelLayer::covering({0, 0, 1280, 720});
    int64_t pixels = 0;
    for (auto _ : state) {
        for (int i = 0; i < 10; ++i) {
            PixelLayer l = layer;
            applyFilters(l, {blur}, {}, parallel);
            pixels += int64_t(l.width) * l.height;
            blendLayer(PixelView::of(backdrop), l, BlendMode::Normal);
        }
        benchmark::DoNotOptimize(backdrop.pixels.data());
    }
    state.counters["ns_per_pixel"] =
        benchmark::Counter(double(pixels), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BlurOf10FullWidthLayers)
    ->Arg(1)
    ->Arg(benchThreads())
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Each blend mode over a full 1280 x 720 backdrop.
void BM_BlendMode(benchmark::State& state) {
    const BlendMode mode = BlendMode(state.range(0));
    const PixelLayer source = discLayer(1280, 720);
    PixelLayer backdrop = discLayer(1280, 720);
    for (auto _ : state) {
        blendLayer(PixelView::of(backdrop), source, mode);
        benchmark::DoNotOptimize(backdrop.pixels.data());
    }
    state.counters["ns_per_pixel"] = benchmark::Counter(
        double(state.iterations()) * 1280 * 720, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BlendMode)
    ->DenseRange(int(BlendMode::Normal), int(BlendMode::HardLight))
    ->Unit(benchmark::kMillisecond);

// A movie of 24 frames on a 1280 x 720 white stage: 30 squares of 120 x 80 moving right by 4 pixels a
// frame, carrying the glow and the drop shadow above when `filtered`; with `layers`, under them 10 still
// full-stage shapes (translucent stripes across the whole width), each blurred by 8 pixels at quality
// 2 when `filtered`. With `fractional`, the squares move by 4.5 pixels and the layers by half a pixel
// to and fro, so no layer of one frame can be reused in the next.
swf::Bytes filterMovie(bool filtered, bool layers, bool fractional = false) {
    swf::MovieWriter m(8, {0, 1280 * 20, 0, 720 * 20}, 24);
    m.setBackgroundColor({255, 255, 255, 255});
    swf::ShapeBuilder square;
    square.rectangle(0, 0, 120 * 20, 80 * 20, square.addFill(swf::solid({40, 160, 220, 255})));
    m.defineShape(1, square, 3);
    for (int i = 0; i < 10 && layers; ++i) {
        swf::ShapeBuilder stripes;
        const uint32_t fill = stripes.addFill(swf::solid({uint8_t(25 * i), 90, uint8_t(250 - 20 * i), 40}));
        for (int y = 0; y < 720; y += 90)
            stripes.rectangle(0, (y + 9 * i) * 20, 1280 * 20, (y + 9 * i + 45) * 20, fill);
        stripes.rectangle(0, 0, 1280 * 20, 720 * 20, stripes.addFill(swf::solid({255, 255, 255, 8})));
        m.defineShape(uint16_t(10 + i), stripes, 3);
    }
    const swf::Bytes glow = swf::filterList(glowAndShadow());
    const swf::Bytes blur = swf::filterList({BlurFilter{8, 8, 2}});
    for (int f = 0; f < 24; ++f) {
        for (int i = 0; i < 10 && layers; ++i) {
            const Matrix at = Matrix::translate(fractional ? (f % 2) * 10 : 0, 0);
            if (f == 0)
                m.place({.depth = uint16_t(i + 1),
                         .character = uint16_t(10 + i),
                         .matrix = at,
                         .filters = filtered ? blur : swf::Bytes{}});
            else if (fractional)
                m.place({.depth = uint16_t(i + 1), .matrix = at, .move = true});
        }
        for (int i = 0; i < 30; ++i) {
            const auto depth = uint16_t(20 + i);
            const double step = fractional ? 90 : 80; // twips a frame
            Matrix at = Matrix::translate((40 + (i % 6) * 200) * 20 + f * step, (40 + (i / 6) * 130) * 20);
            if (f == 0)
                m.place({.depth = depth,
                         .character = 1,
                         .matrix = at,
                         .filters = filtered ? glow : swf::Bytes{}});
            else
                m.place({.depth = depth, .matrix = at, .move = true});
        }
        m.showFrame();
    }
    return m.bytes();
}

// A frame of such a movie drawn by the session (layers, filters, compositing) on range(0) threads.
void renderFrames(benchmark::State& state, bool filtered, bool layers, bool fractional = false) {
    std::string error;
    auto session = MovieSession::fromBytes(filterMovie(filtered, layers, fractional), &error);
    if (!session) {
        state.SkipWithError(error.c_str());
        return;
    }
    QImage image(1280, 720, QImage::Format_ARGB32_Premultiplied);
    RenderOptions options;
    options.threads = int(state.range(0));
    session->render(image, options);
    for (auto _ : state) {
        state.PauseTiming();
        session->advance(1);
        state.ResumeTiming();
        session->render(image, options);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["threads"] = double(state.range(0));
}

// The 30 filtered squares alone, and the plain frame of 30 squares.
void BM_FilteredMovieFrame(benchmark::State& state) {
    renderFrames(state, true, false);
}
void BM_PlainMovieFrame(benchmark::State& state) {
    renderFrames(state, false, false);
}
// The whole scene: the 30 filtered squares over the 10 blurred full-stage layers (the layers kept
// from frame to frame, as nothing in them changes and they move by whole pixels); the same with every
// layer made and filtered again each frame; and the same frame with no filters.
void BM_FilteredScene(benchmark::State& state) {
    renderFrames(state, true, true);
}
void BM_FilteredSceneUncached(benchmark::State& state) {
    renderFrames(state, true, true, true);
}
void BM_PlainScene(benchmark::State& state) {
    renderFrames(state, false, true);
}
BENCHMARK(BM_FilteredMovieFrame)
    ->Arg(1)
    ->Arg(4)
    ->Arg(benchThreads())
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainMovieFrame)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilteredScene)
    ->Arg(1)
    ->Arg(4)
    ->Arg(benchThreads())
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilteredSceneUncached)
    ->Arg(1)
    ->Arg(4)
    ->Arg(benchThreads())
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainScene)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
