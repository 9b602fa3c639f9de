// An ActionScript 3 field of 2,000 lines (device font), made by the document class's constructor,
// which then reads every line with getLineText (LinesRead) or does nothing more (FieldOnly): the
// time to open the movie, which runs the constructor. The difference is what reading the lines costs.
//   build/bench/as3_text_bench
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include "engine/session/movie_session.h"
#include "tests/avm2/abc_assembler.h"
#include "tests/swfwriter/swf_writer.h"

using namespace spoolmar;

namespace {

constexpr int kLines = 2000;

std::vector<uint8_t> mainClass(bool readLines) {
    std::string text;
    for (int i = 0; i < kLines; ++i)
        text += "line " + std::to_string(i) + "\r";
    std::string ctor =
        "findpropstrict flash.text::TextField\nconstructprop flash.text::TextField 0\nsetlocal1\n"
        "getlocal1\npushtrue\nsetproperty multiline\ngetlocal1\npushstring \"" +
        text + "\"\nsetproperty text\ngetlocal0\ngetlocal1\ncallpropvoid addChild 1\n";
    if (readLines)
        ctor +=
            "pushbyte 0\nsetlocal2\ntop:\ngetlocal1\ngetlocal2\ncallpropvoid getLineText 1\ninclocal_i 2\n"
            "getlocal2\ngetlocal1\ngetproperty numLines\niflt top\n";
    avm2test::AbcAssembler a;
    a.method({.name = "Main",
              .code = "getlocal0\npushscope\ngetlocal0\nconstructsuper 0\n" + ctor + "returnvoid",
              .locals = 4});
    a.method({.name = "cinit", .code = "returnvoid"});
    a.cls(
        {.name = "Main", .super = "flash.display::MovieClip", .flags = 0, .iinit = "Main", .cinit = "cinit"});
    a.method({.name = "init",
              .code = "getlocal0\npushscope\ngetlocal0\ngetlex flash.display::MovieClip\nnewclass Main\n"
                      "initproperty Main\nreturnvoid"});
    a.script("init", {avm2test::classTrait("Main", "Main")});
    return a.bytes();
}

swf::Bytes movie(bool readLines) {
    swf::MovieWriter m(10, {0, 2000, 0, 2000}, 12);
    m.fileAttributes(0x08);
    const std::vector<uint8_t> abc = mainClass(readLines);
    std::vector<uint8_t> body(6 + abc.size(), 0); // DoABC: flags, a name, the block
    body[4] = 'b';
    std::copy(abc.begin(), abc.end(), body.begin() + 6);
    m.tag(82, body, true);
    m.tag(76, swf::Bytes{1, 0, 0, 0, 'M', 'a', 'i', 'n', 0}); // SymbolClass: Main for the document
    m.showFrame();
    return m.bytes();
}

void open(benchmark::State& state, bool readLines) {
    const swf::Bytes bytes = movie(readLines);
    for (auto _ : state) {
        std::string error;
        auto session = MovieSession::fromBytes(bytes, &error);
        if (!session)
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(session);
    }
}

void BM_FieldOnly(benchmark::State& state) {
    open(state, false);
}
void BM_LinesRead(benchmark::State& state) {
    open(state, true);
}

} // namespace

BENCHMARK(BM_FieldOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinesRead)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv); // device text is measured through Qt's fonts
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
