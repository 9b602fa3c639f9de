// Loading a large generated movie: MB/s of tag data parsed, against zlib inflating the same file, and
// the memory the loaded movie holds.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>
#include <zlib.h>

#include "bench_movies.h"
#include "engine/io/movie_reader.h"

using namespace spoolmar;

namespace {

const swf::Bytes& plainBytes() {
    static const swf::Bytes bytes = bench::manyShapes(20'000, 100).bytes(Compression::None);
    return bytes;
}

const swf::Bytes& zlibBytes() {
    static const swf::Bytes bytes = bench::manyShapes(20'000, 100).bytes(Compression::Zlib);
    return bytes;
}

double peakRssMB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

void BM_LoadUncompressed(benchmark::State& state) {
    const swf::Bytes& bytes = plainBytes();
    size_t held = 0;
    for (auto _ : state) {
        size_t before = mallinfo2().uordblks;
        ReadResult<Movie> movie = LoadMovie(bytes);
        held = mallinfo2().uordblks - before;
        if (!movie) {
            state.SkipWithError(movie.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(movie->playableFrames());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    state.counters["file_MB"] = bytes.size() / 1e6;
    state.counters["model_MB"] = held / 1e6;
    state.counters["peak_rss_MB"] = peakRssMB();
}

void BM_LoadZlib(benchmark::State& state) {
    const swf::Bytes& bytes = zlibBytes();
    for (auto _ : state) {
        ReadResult<Movie> movie = LoadMovie(bytes);
        benchmark::DoNotOptimize(movie.ok());
    }
    // Throughput in uncompressed tag bytes, as the other figures.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * plainBytes().size()));
}

// zlib alone inflating the compressed movie's body into a buffer of its size: the bar to beat.
void BM_InflateOnly(benchmark::State& state) {
    const swf::Bytes& z = zlibBytes();
    std::vector<uint8_t> out(plainBytes().size());
    for (auto _ : state) {
        uLongf len = static_cast<uLongf>(out.size());
        int rc = uncompress(out.data(), &len, z.data() + 8, static_cast<uLong>(z.size() - 8));
        benchmark::DoNotOptimize(rc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * plainBytes().size()));
}

} // namespace

BENCHMARK(BM_InflateOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadUncompressed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadZlib)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
