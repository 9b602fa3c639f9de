// Shapes of several fill styles: a square of `size` pixels cut into `styles` upright stripes, each
// stripe's sides shared with its neighbours, drawn 64 times over a 1280 x 720 frame on one thread.
// Arguments: styles, size in pixels. Run it on one core: taskset -c N.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>

#include "engine/render/frame_renderer.h"
#include "tests/swfwriter/swf_writer.h"

using namespace spoolmar;

namespace {

constexpr int kWidth = 1280, kHeight = 720, kCopies = 64;

ShapeData stripes(int styles, int size) {
    ShapeData s;
    const int32_t side = size * 20, step = side / styles;
    for (int k = 0; k < styles; ++k)
        s.fills.push_back(
            swf::solid(RGBA{static_cast<uint8_t>(40 * k), static_cast<uint8_t>(255 - 30 * k), 90, 255}));
    auto edge = [&](TwipPoint from, TwipPoint to, uint32_t right, uint32_t left) {
        Path p;
        p.fill1 = right;
        p.fill0 = left;
        p.start = from;
        p.edges.push_back(Edge{{}, to});
        s.paths.push_back(p);
    };
    for (int k = 0; k < styles; ++k) {
        const int32_t x0 = k * step, x1 = k + 1 == styles ? side : x0 + step;
        const auto fill = static_cast<uint32_t>(k + 1);
        edge({x0, 0}, {x1, 0}, fill, 0);       // top, inside below
        edge({x1, side}, {x0, side}, fill, 0); // bottom
        if (k == 0)
            edge({0, side}, {0, 0}, fill, 0); // the left side
        if (k + 1 == styles)
            edge({side, 0}, {side, side}, fill, 0);
        else
            edge({x1, 0}, {x1, side}, fill, fill + 1); // shared with the next stripe
    }
    return s;
}

void BM_FillStyles(benchmark::State& state) {
    const int styles = static_cast<int>(state.range(0)), size = static_cast<int>(state.range(1));
    const ShapeData shape = stripes(styles, size);
    FrameRenderer r(1);
    QImage image;
    for (auto _ : state) {
        r.begin(kWidth, kHeight, RGBA{255, 255, 255, 255}, Matrix::scale(0.05, 0.05), {0, 0, kWidth, kHeight},
                RenderOptions{});
        for (int c = 0; c < kCopies; ++c) {
            const double x = (c % 8) * (kWidth - size) / 7.0 + 0.3,
                         y = (c / 8) * (kHeight - size) / 7.0 + 0.6;
            r.addShape(shape, Matrix::translate(x * 20, y * 20), ColorTransform{});
        }
        r.finish(image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_FillStyles)->ArgsProduct({{2, 4, 8, 16, 32}, {16, 64, 256}})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
