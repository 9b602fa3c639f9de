// Loading a large generated movie: MB/s of tag data parsed, against zlib inflating the same file, and
// the memory the loaded movie holds; and the memory the models of the shared corpus's real movies hold.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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
    state.counters["model_per_byte"] = double(held) / double(bytes.size());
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

// Every movie of the shared corpus of real movies (when present): the memory their models hold
// against their decompressed size (the length the header gives). SPOOLMAR_CORPUS names another folder.
void BM_LoadCorpus(benchmark::State& state) {
    namespace fs = std::filesystem;
    const char* folder =
        std::getenv("SPOOLMAR_CORPUS") ? std::getenv("SPOOLMAR_CORPUS") : SPOOLMAR_CORPUS_DIR;
    std::vector<swf::Bytes> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.path().extension() == ".swf") {
            std::ifstream in(entry.path(), std::ios::binary);
            files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    if (files.empty()) {
        state.SkipWithError((std::string("no corpus at ") + folder).c_str());
        return;
    }
    size_t held = 0, decompressed = 0;
    for (auto _ : state) {
        held = decompressed = 0;
        for (const swf::Bytes& bytes : files) {
            size_t before = mallinfo2().uordblks;
            ReadResult<Movie> movie = LoadMovie(bytes);
            held += mallinfo2().uordblks - before;
            if (movie && bytes.size() >= 8)
                decompressed += size_t(bytes[4]) | size_t(bytes[5]) << 8 | size_t(bytes[6]) << 16 |
                                size_t(bytes[7]) << 24;
            benchmark::DoNotOptimize(movie.ok());
        }
    }
    state.counters["movies"] = static_cast<double>(files.size());
    state.counters["decompressed_MB"] = decompressed / 1e6;
    state.counters["model_MB"] = held / 1e6;
    state.counters["model_per_byte"] = decompressed ? double(held) / double(decompressed) : 0;
}

// Generated movies of the kinds that load large models: the memory their models hold against their
// decompressed size (arg 0: 1,000 moving blobs over 24 frames; 1: a 20,000-frame timeline).
void BM_LoadGenerated(benchmark::State& state) {
    static const swf::Bytes blobs = bench::movingBlobs(1000, 24).bytes(Compression::None);
    static const swf::Bytes timeline = bench::longTimeline(20'000).bytes(Compression::None);
    const swf::Bytes& bytes = state.range(0) == 0 ? blobs : timeline;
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
    state.SetLabel(state.range(0) == 0 ? "1000 moving blobs" : "20000-frame timeline");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    state.counters["file_MB"] = bytes.size() / 1e6;
    state.counters["model_per_byte"] = double(held) / double(bytes.size());
}

} // namespace

BENCHMARK(BM_LoadGenerated)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadCorpus)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadUncompressed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadZlib)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
