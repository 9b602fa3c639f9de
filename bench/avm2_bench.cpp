// The ActionScript 3 machine's inner loop: integer additions, method calls and property reads on a
// sealed class, each in a loop of a script function; string building ("item " + i, as script_bench's
// ShortStrings does in the ActionScript 1/2 machine) and sorting an Array of 100,000 numbers (by text
// and by a comparing function). Reported per loop iteration or per element (ns per operation).
// bench/script_bench runs the same cases in the ActionScript 1/2 machine, for the comparison.
//   build/bench/avm2_bench
#include <benchmark/benchmark.h>

#include "engine/avm2/machine.h"
#include "tests/avm2/abc_assembler.h"

namespace {

using namespace avm2test;
using spoolmar::avm2::Machine;
using spoolmar::avm2::MachineOptions;
using spoolmar::avm2::Value;

constexpr int32_t kIterations = 10'000'000;
constexpr int32_t kStringTurns = 1'000'000;
constexpr int32_t kSortLength = 100'000;

// A counting loop around `body` (which leaves the stack as it found it); local 1 counts down.
std::string loop(const std::string& body, int32_t iterations = kIterations) {
    return "pushint " + std::to_string(iterations) + "\nsetlocal1\npushbyte 0\nsetlocal2\ntop:\n" + body +
           "declocal_i 1\ngetlocal1\npushbyte 0\nifgt top\ngetlocal2\nreturnvalue";
}

std::vector<uint8_t> program() {
    AbcAssembler a;
    // Point { var x:int; var y:int; function sum():int { return x + y } }
    a.method({.name = "Point",
              .code = "getlocal0\nconstructsuper 0\ngetlocal0\npushbyte 3\nsetproperty x\n"
                      "getlocal0\npushbyte 4\nsetproperty y\nreturnvoid"});
    a.method({.name = "Point.sum",
              .ret = "int",
              .code = "getlocal0\ngetproperty x\ngetlocal0\ngetproperty y\n"
                      "add_i\nreturnvalue"});
    a.method({.name = "cinit", .code = "returnvoid"});
    a.cls({.name = "Point",
           .iinit = "Point",
           .cinit = "cinit",
           .instanceTraits = {slot("x", "int"), slot("y", "int"), methodTrait("sum", "Point.sum")}});
    a.method({.name = "adds", .code = loop("getlocal2\npushbyte 1\nadd_i\nsetlocal2\n"), .locals = 4});
    a.method({.name = "calls",
              .code = "findpropstrict Point\nconstructprop Point 0\nsetlocal3\n" +
                      loop("getlocal3\ncallproperty sum 0\ngetlocal2\nadd_i\nsetlocal2\n"),
              .locals = 4});
    a.method({.name = "reads",
              .code = "findpropstrict Point\nconstructprop Point 0\nsetlocal3\n" +
                      loop("getlocal3\ngetproperty x\ngetlocal2\nadd_i\nsetlocal2\n"),
              .locals = 4});
    a.method({.name = "strings",
              .code = loop("pushstring \"item \"\ngetlocal1\nadd\nsetlocal3\n", kStringTurns),
              .locals = 4});
    // An array of kSortLength numbers in a scrambled order (i * 7919 mod 100003), then sorted.
    const std::string fill = "newarray 0\nsetlocal3\n" +
                             loop("getlocal3\ngetlocal1\npushint 7919\nmultiply\npushint 100003\nmodulo\n"
                                  "callpropvoid push 1\n",
                                  kSortLength);
    const std::string filled = fill.substr(0, fill.rfind("getlocal2"));
    a.method(
        {.name = "compare", .params = {"*", "*"}, .code = "getlocal1\ngetlocal2\nsubtract\nreturnvalue"});
    a.method({.name = "sortText",
              .code = filled + "getlocal3\ncallpropvoid sort 0\npushbyte 0\nreturnvalue",
              .locals = 4});
    a.method({.name = "sortCompare",
              .code = filled + "getlocal3\nnewfunction compare\ncallpropvoid sort 1\npushbyte 0\nreturnvalue",
              .locals = 4});
    a.method({.name = "init",
              .code = "getlocal0\npushscope\ngetlocal0\ngetlex Object\nnewclass Point\n"
                      "initproperty Point\nreturnvoid"});
    a.script("init",
             {classTrait("Point", "Point"), methodTrait("adds", "adds"), methodTrait("calls", "calls"),
              methodTrait("reads", "reads"), methodTrait("strings", "strings"),
              methodTrait("sortText", "sortText"), methodTrait("sortCompare", "sortCompare")});
    return a.bytes();
}

void run(benchmark::State& state, const char* entry, int32_t perCall = kIterations) {
    MachineOptions options;
    options.entryBudget = options.tickBudget = uint64_t(1) << 40;
    Machine m(options);
    auto bytes = program();
    auto block = m.load(bytes, "bench", false);
    if (!block.ok()) {
        state.SkipWithError(block.error().c_str());
        return;
    }
    for (auto _ : state) {
        m.beginTick();
        auto o = m.callGlobal(entry);
        if (!o.ok()) {
            state.SkipWithError(o.message.c_str());
            return;
        }
        benchmark::DoNotOptimize(o.value.i);
    }
    state.SetItemsProcessed(state.iterations() * perCall);
    state.counters["ns_per_op"] = benchmark::Counter(
        double(state.iterations()) * perCall, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void IntegerAdds(benchmark::State& s) {
    run(s, "adds");
}
void MethodCalls(benchmark::State& s) {
    run(s, "calls");
}
void SealedPropertyReads(benchmark::State& s) {
    run(s, "reads");
}

// "item " + i into a local, 1,000,000 times.
void StringBuilding(benchmark::State& s) {
    run(s, "strings", kStringTurns);
}
// Filling an Array with 100,000 numbers and sorting it; per element.
void ArraySortByText(benchmark::State& s) {
    run(s, "sortText", kSortLength);
}
void ArraySortByFunction(benchmark::State& s) {
    run(s, "sortCompare", kSortLength);
}

BENCHMARK(IntegerAdds)->Unit(benchmark::kMillisecond);
BENCHMARK(StringBuilding)->Unit(benchmark::kMillisecond);
BENCHMARK(ArraySortByText)->Unit(benchmark::kMillisecond);
BENCHMARK(ArraySortByFunction)->Unit(benchmark::kMillisecond);
BENCHMARK(MethodCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(SealedPropertyReads)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
