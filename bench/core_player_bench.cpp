// The player without drawing: opening a 10,000-frame movie (reading, then building the seek
// snapshots), one movie frame, and seeking to frames 10, 5,000 and 9,999 (from far away each time).
// The movie: 20 shapes moving every frame, 10 sprites of 7 to 60 frames (two of them nested) that play
// along, a replacement every 100 frames.
#include <benchmark/benchmark.h>

#include <random>

#include "engine/io/movie_reader.h"
#include "engine/player/player.h"
#include "tests/swfwriter/swf_writer.h"

using namespace spoolmar;

namespace {

std::shared_ptr<const Movie> longMovie() {
    static std::shared_ptr<const Movie> movie = [] {
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> x(0, 12000), y(0, 8800);
        swf::MovieWriter m(8, {0, 12800, 0, 9600}, 24);
        swf::ShapeBuilder s;
        s.rectangle(0, 0, 400, 300, s.addFill(swf::solid({200, 50, 0, 255})));
        m.defineShape(1, s, 3);
        for (int i = 0; i < 10; ++i) {
            swf::Sprite sp;
            sp.place({.depth = 1, .character = uint16_t(i >= 8 ? 100 + i - 8 : 1)});
            for (int f = 0; f < 7 + i * 6; ++f)
                sp.place({.depth = 1, .matrix = Matrix::translate(f * 10, 0), .move = true}).showFrame();
            m.defineSprite(uint16_t(100 + i), sp);
        }
        for (int i = 0; i < 30; ++i)
            m.place({.depth = uint16_t(i + 1),
                     .character = uint16_t(i < 20 ? 1 : 100 + i - 20),
                     .matrix = Matrix::translate(x(rng), y(rng))});
        for (int f = 0; f < 10'000; ++f) {
            int d = f % 20 + 1;
            if (f % 100 == 99)
                m.remove(uint16_t(d)).place({.depth = uint16_t(d), .character = 1});
            else
                m.place({.depth = uint16_t(d), .matrix = Matrix::translate(x(rng), y(rng)), .move = true});
            m.showFrame();
        }
        auto bytes = m.bytes();
        return std::make_shared<const Movie>(std::move(*LoadMovie(bytes)));
    }();
    return movie;
}

void BM_OpenPlayer(benchmark::State& state) {
    auto movie = longMovie();
    for (auto _ : state) {
        Player p(movie);
        benchmark::DoNotOptimize(p.instanceCount());
    }
}

void BM_Step(benchmark::State& state) {
    Player p(longMovie());
    for (auto _ : state)
        p.step();
    state.counters["instances"] = double(p.instanceCount());
}

void BM_Seek(benchmark::State& state) {
    Player p(longMovie());
    const int target = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        p.seek(target > 5000 ? 1 : 9'990);
        state.ResumeTiming();
        p.seek(target);
        benchmark::DoNotOptimize(p.currentFrame());
    }
}

} // namespace

BENCHMARK(BM_OpenPlayer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Step)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Seek)->Arg(10)->Arg(5'000)->Arg(9'999)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
