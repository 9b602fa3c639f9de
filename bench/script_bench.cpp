// The action machine's speed on the loops the budgets are counted in: plain arithmetic, string
// building and array pushing, each a whole entry of bytecode run against a fake movie. Reports loop
// turns per second (items), so a change to the per-action work (the memory accounting of values, the
// charges of natives) shows here. Below them, avm2_bench's cases in this machine, for the comparison
// of the two machines (ns_per_op in both).
//   build/bench/script_bench
#include <benchmark/benchmark.h>

#include "engine/script/machine.h"
#include "tests/script/assembler.h"
#include "tests/script/fake_host.h"

#include <functional>

namespace {

using namespace spoolmar::script;
using namespace spoolmar::script::test;

// i = 0; do { step; i++ } while (i < turns)
std::vector<std::uint8_t> loop(int turns, const std::function<void(Asm&)>& step) {
    Asm a;
    a.push({"s", ""}).op(Op::SetVariable).push({"a", 0.0}).op(Op::InitArray).op(Op::SetVariable);
    a.set("i", 0.0).label("top");
    step(a);
    a.push({"i"}).get("i").op(Op::Increment).storeRegister(1).op(Op::SetVariable);
    a.push({Reg{1}, static_cast<double>(turns)}).op(Op::Less2).ifTrue("top");
    return a.bytes();
}

constexpr int kTurns = 20000;

void run(benchmark::State& state, const std::vector<std::uint8_t>& code) {
    FakeHost host;
    ScriptMachine m(host.roles(), 7);
    for (auto _ : state) {
        m.beginTick();
        m.run(host.root, code);
        m.endTick();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kTurns);
}

void Arithmetic(benchmark::State& state) {
    run(state, loop(kTurns,
                    [](Asm& a) { a.push({"x"}).get("i").push({3.0}).op(Op::Multiply).op(Op::SetVariable); }));
}
BENCHMARK(Arithmetic);

void ShortStrings(benchmark::State& state) {
    run(state, loop(kTurns,
                    [](Asm& a) { a.push({"t"}).get("i").push({"item "}).op(Op::Add2).op(Op::SetVariable); }));
}
BENCHMARK(ShortStrings);

void ArrayPush(benchmark::State& state) {
    run(state, loop(kTurns, [](Asm& a) {
            a.get("i").push({1.0}).get("a").push({"push"}).op(Op::CallMethod).op(Op::Pop);
        }));
}
BENCHMARK(ArrayPush);

// --- The ActionScript 3 machine's cases (bench/avm2_bench) in this machine, the same work case for
// case, with registers where a compiler would use them. This machine's entry budget (two million
// actions) is below ten million turns, so each case is run as entries of kChunk turns until the
// total is done; ns_per_op is per turn (per element for the sorts).
constexpr int kAddTurns = 10'000'000;
constexpr int kStringTurns = 1'000'000;
constexpr int kChunk = 100'000;
constexpr int kSortLength = 100'000;

// r2 counts `turns` down to 0 around `step` (which leaves the stack as it found it).
std::vector<std::uint8_t> countdown(int turns, const std::function<void(Asm&)>& step) {
    Asm a;
    a.push({static_cast<double>(turns)}).storeRegister(2).op(Op::Pop).label("top");
    step(a);
    a.push({Reg{2}}).op(Op::Decrement).storeRegister(2).op(Op::Pop);
    a.push({0.0, Reg{2}}).op(Op::Less2).ifTrue("top");
    return a.bytes();
}

// p = { x: 3, y: 4, sum: function () { return this.x + this.y } } into r3, once an entry.
void point(Asm& a) {
    Asm sum;
    sum.push({"this"}).op(Op::GetVariable).push({"x"}).op(Op::GetMember);
    sum.push({"this"}).op(Op::GetVariable).push({"y"}).op(Op::GetMember).op(Op::Add2).op(Op::Return);
    a.push({"x", 3.0, "y", 4.0, "sum"}).defineFunction("", {}, sum).push({3.0}).op(Op::InitObject);
    a.storeRegister(3).op(Op::Pop);
}

std::vector<std::uint8_t> withPoint(int turns, const std::function<void(Asm&)>& step) {
    Asm setup;
    point(setup);
    auto head = setup.bytes(false);
    auto loop = countdown(turns, step);
    head.insert(head.end(), loop.begin(), loop.end());
    return head;
}

void runTurns(benchmark::State& state, const std::vector<std::uint8_t>& chunk, int total,
              int turns = kChunk) {
    FakeHost host;
    ScriptMachine m(host.roles(), 7);
    for (auto _ : state) {
        for (int done = 0; done < total; done += turns) {
            m.beginTick();
            if (m.run(host.root, chunk) != RunStatus::Done) {
                m.takeStopped();
                state.SkipWithError(("the entry did not run to its end: " + m.stoppedMessage()).c_str());
                return;
            }
            m.endTick();
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * total);
    state.counters["ns_per_op"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * total,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void IntegerAdds(benchmark::State& state) {
    runTurns(state,
             countdown(kChunk,
                       [](Asm& a) {
                           a.push({Reg{1}, 1.0}).op(Op::Add2).storeRegister(1).op(Op::Pop);
                       }),
             kAddTurns);
}
void MethodCalls(benchmark::State& state) {
    constexpr int kCallChunk = 25'000; // a call's actions count against the entry too
    runTurns(state,
             withPoint(kCallChunk,
                       [](Asm& a) {
                           a.push({0.0, Reg{3}, "sum"}).op(Op::CallMethod).push({Reg{1}}).op(Op::Add2);
                           a.storeRegister(1).op(Op::Pop);
                       }),
             kAddTurns, kCallChunk);
}
// The AS1/2 counterpart of a sealed class's slot: a member of a plain object.
void ObjectPropertyReads(benchmark::State& state) {
    runTurns(state,
             withPoint(kChunk,
                       [](Asm& a) {
                           a.push({Reg{3}, "x"})
                               .op(Op::GetMember)
                               .push({Reg{1}})
                               .op(Op::Add2)
                               .storeRegister(1)
                               .op(Op::Pop);
                       }),
             kAddTurns);
}
void StringBuilding(benchmark::State& state) {
    runTurns(state,
             countdown(kChunk,
                       [](Asm& a) {
                           a.push({"item ", Reg{2}}).op(Op::Add2).storeRegister(4).op(Op::Pop);
                       }),
             kStringTurns);
}

// a = []; 100,000 numbers i * 7919 % 100003 pushed, then a.sort() or a.sort(compare); per element.
// The pushes take several entries (the entry budget), the sort one.
constexpr int kFillChunk = 25'000;

std::vector<std::vector<std::uint8_t>> sortEntries(bool compare) {
    std::vector<std::vector<std::uint8_t>> entries;
    Asm start;
    start.push({"a", 0.0}).op(Op::InitArray).op(Op::SetVariable);
    entries.push_back(start.bytes());
    for (int base = 0; base < kSortLength; base += kFillChunk)
        entries.push_back(countdown(kFillChunk, [base](Asm& b) {
            b.push({Reg{2}, static_cast<double>(base)}).op(Op::Add2).push({7919.0}).op(Op::Multiply);
            b.push({100003.0}).op(Op::Modulo);
            b.push({1.0, "a"}).op(Op::GetVariable).push({"push"}).op(Op::CallMethod).op(Op::Pop);
        }));
    Asm sort;
    if (compare) {
        Asm cmp;
        cmp.push({"a"}).op(Op::GetVariable).push({"b"}).op(Op::GetVariable).op(Op::Subtract).op(Op::Return);
        sort.defineFunction("", {"a", "b"}, cmp).push({1.0, "a"}).op(Op::GetVariable);
    } else {
        sort.push({0.0, "a"}).op(Op::GetVariable);
    }
    sort.push({"sort"}).op(Op::CallMethod).op(Op::Pop);
    entries.push_back(sort.bytes());
    return entries;
}

void runSort(benchmark::State& state, bool compare) {
    FakeHost host;
    ScriptMachine m(host.roles(), 7);
    auto entries = sortEntries(compare);
    for (auto _ : state) {
        for (const auto& code : entries) {
            m.beginTick();
            if (m.run(host.root, code) != RunStatus::Done) {
                m.takeStopped();
                state.SkipWithError(("the entry did not run to its end: " + m.stoppedMessage()).c_str());
                return;
            }
            m.endTick();
        }
    }
    state.counters["ns_per_op"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kSortLength,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void ArraySortByText(benchmark::State& state) {
    runSort(state, false);
}
void ArraySortByFunction(benchmark::State& state) {
    runSort(state, true);
}

BENCHMARK(IntegerAdds)->Unit(benchmark::kMillisecond);
BENCHMARK(StringBuilding)->Unit(benchmark::kMillisecond);
BENCHMARK(ArraySortByText)->Unit(benchmark::kMillisecond);
BENCHMARK(ArraySortByFunction)->Unit(benchmark::kMillisecond);
BENCHMARK(MethodCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(ObjectPropertyReads)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
