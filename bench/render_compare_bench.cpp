// The 1,000-blob scene of render_bench at 1280 x 720, drawn in one run by three painters taking
// turns frame by frame, so a busy machine slows them alike:
//  - the engine (MovieSession::render on one thread, the scene built each frame),
//  - QPainter (the same paths and brushes, anti-aliased, into a QImage ARGB32_Premultiplied),
//  - the blending floor: a plain fill of the image, then one source-over blend of every pixel the
//    first frame's shapes cover (their anti-aliased coverage found beforehand, outside the timing;
//    the blobs only move, so each frame covers about as many), with the engine's own blender and
//    build flags.
// Counters: each painter's median and best milliseconds a frame, engine / floor and QPainter / engine
// (of the medians), the covered pixels a frame, and how far the engine's and QPainter's pictures
// differ. Run it on one core: taskset -c N.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <agg_rasterizer_scanline_aa.h>
#include <agg_scanline_u.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "bench_movies.h"
#include "blob_paths.h"
#include "engine/io/movie_reader.h"
#include "engine/render/fast_blend.h"
#include "engine/session/movie_session.h"

using namespace spoolmar;

namespace {

constexpr int kShapes = 1000, kFrames = 24, kWidth = 1280, kHeight = 720;

// One covered run of a row: where, and the coverage of each of its pixels.
struct CoveredSpan {
    int x, y;
    unsigned length;
    size_t covers; // index of the first cover
    agg::rgba8 color;
};

struct Coverage {
    std::vector<CoveredSpan> spans;
    std::vector<agg::int8u> covers;
    size_t pixels = 0;
};

// The pixels each path covers and by how much, as AGG's anti-aliased rasterizer finds them, with a
// colour of the path's own alpha (premultiplied).
Coverage coverageOf(const std::vector<bench::BlobPath>& paths) {
    Coverage out;
    agg::rasterizer_scanline_aa<> ras;
    agg::scanline_u8 sl;
    ras.clip_box(0, 0, kWidth, kHeight);
    for (const bench::BlobPath& item : paths) {
        ras.reset();
        ras.filling_rule(agg::fill_even_odd);
        for (const QPolygonF& polygon : item.path.toFillPolygons()) {
            for (int i = 0; i < polygon.size(); ++i)
                i == 0 ? ras.move_to_d(polygon[i].x(), polygon[i].y())
                       : ras.line_to_d(polygon[i].x(), polygon[i].y());
        }
        QColor c = item.brush.gradient() ? item.brush.gradient()->stops().front().second : item.brush.color();
        const auto a = static_cast<unsigned>(c.alpha());
        const agg::rgba8 color(static_cast<agg::int8u>(c.red() * a / 255),
                               static_cast<agg::int8u>(c.green() * a / 255),
                               static_cast<agg::int8u>(c.blue() * a / 255), static_cast<agg::int8u>(a));
        if (!ras.rewind_scanlines())
            continue;
        sl.reset(ras.min_x(), ras.max_x());
        while (ras.sweep_scanline(sl)) {
            auto span = sl.begin();
            for (unsigned n = sl.num_spans(); n > 0; --n, ++span) {
                out.spans.push_back(
                    {span->x, sl.y(), static_cast<unsigned>(span->len), out.covers.size(), color});
                out.covers.insert(out.covers.end(), span->covers, span->covers + span->len);
                out.pixels += static_cast<size_t>(span->len);
            }
        }
    }
    return out;
}

double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_EngineQPainterFloor(benchmark::State& state) {
    const swf::Bytes bytes = bench::movingBlobs(kShapes, kFrames).bytes();
    ReadResult<Movie> movie = LoadMovie(bytes);
    std::string error;
    auto session = MovieSession::fromBytes(bytes, &error);
    if (!movie || !session) {
        state.SkipWithError(movie ? error.c_str() : movie.error().c_str());
        return;
    }
    std::vector<std::vector<bench::BlobPath>> frames;
    for (int f = 0; f < kFrames; ++f)
        frames.push_back(bench::blobPaths(*movie, f));
    const Coverage covered = coverageOf(frames[0]);

    QImage engineImage(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    QImage qpainterImage(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    QImage floorImage(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    RenderOptions options;
    options.threads = 1;
    session->render(engineImage, options); // edges built
    std::vector<double> engineMs, qpainterMs, floorMs;
    int frame = 0;
    for (auto _ : state) {
        frame = (frame + 1) % kFrames;
        session->advance(1); // the engine and QPainter draw the same frame
        auto start = std::chrono::steady_clock::now();
        session->render(engineImage, options);
        engineMs.push_back(msSince(start));

        start = std::chrono::steady_clock::now();
        qpainterImage.fill(Qt::white);
        QPainter p(&qpainterImage);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        for (const bench::BlobPath& item : frames[static_cast<size_t>(session->frame())]) {
            p.setBrush(item.brush);
            p.drawPath(item.path);
        }
        p.end();
        qpainterMs.push_back(msSince(start));

        start = std::chrono::steady_clock::now();
        auto* bits = floorImage.bits();
        const auto stride = static_cast<int>(floorImage.bytesPerLine());
        for (int y = 0; y < kHeight; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(bits + static_cast<ptrdiff_t>(y) * stride);
            std::fill(row, row + kWidth, 0xFFFFFFFFu);
        }
        FastBandRenderer blender(bits, stride, kWidth, kHeight);
        for (const CoveredSpan& s : covered.spans)
            blender.blend_solid_hspan(s.x, s.y, s.length, s.color, covered.covers.data() + s.covers);
        floorMs.push_back(msSince(start));
        benchmark::DoNotOptimize(engineImage.constBits());
        benchmark::DoNotOptimize(qpainterImage.constBits());
        benchmark::DoNotOptimize(floorImage.constBits());
    }
    // The two pictures of the last frame alike: the mean difference of a channel, 0..255.
    double difference = 0;
    for (int y = 0; y < kHeight; ++y) {
        const auto* a = reinterpret_cast<const uint8_t*>(engineImage.constScanLine(y));
        const auto* b = reinterpret_cast<const uint8_t*>(qpainterImage.constScanLine(y));
        for (int i = 0; i < kWidth * 4; ++i)
            difference += std::abs(int(a[i]) - int(b[i]));
    }
    state.counters["mean_channel_difference"] = difference / (double(kWidth) * kHeight * 4);
    const double engine = median(engineMs), qpainter = median(qpainterMs), floor = median(floorMs);
    state.counters["engine_ms"] = engine;
    state.counters["engine_best_ms"] = *std::min_element(engineMs.begin(), engineMs.end());
    state.counters["qpainter_ms"] = qpainter;
    state.counters["qpainter_best_ms"] = *std::min_element(qpainterMs.begin(), qpainterMs.end());
    state.counters["floor_ms"] = floor;
    state.counters["floor_best_ms"] = *std::min_element(floorMs.begin(), floorMs.end());
    state.counters["engine_per_floor"] = floor > 0 ? engine / floor : 0;
    state.counters["qpainter_per_engine"] = engine > 0 ? qpainter / engine : 0;
    state.counters["covered_mpixels"] = static_cast<double>(covered.pixels) / 1e6;
}

} // namespace

BENCHMARK(BM_EngineQPainterFloor)->Unit(benchmark::kMillisecond)->Iterations(96);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
