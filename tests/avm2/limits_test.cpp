// Limits: scripts that loop for ever, recurse without end, grow the heap or a string without bound
// are stopped with a reason, and the machine runs the next entry; garbage is collected, so a script
// that makes much and keeps little runs to its end under a small heap budget.
#include <gtest/gtest.h>

#include "engine/avm2/machine.h"
#include "tests/avm2/run_abc.h"

namespace avm2test {
namespace {

using spoolmar::avm2::Machine;
using spoolmar::avm2::MachineOptions;
using spoolmar::avm2::Outcome;
using spoolmar::avm2::Value;

struct Runaway {
    const char* name;
    std::string code;
    const char* reason;
};

void PrintTo(const Runaway& r, std::ostream* os) {
    *os << r.name;
}

class Stopped : public ::testing::TestWithParam<Runaway> {};

TEST_P(Stopped, WithItsReasonAndTheMachineGoesOn) {
    const Runaway& c = GetParam();
    AbcAssembler a;
    a.method({.name = "recurse", .code = "getlocal0\nnewfunction recurse\npushnull\ncall 0\nreturnvalue"});
    a.method({.name = "run", .code = c.code});
    a.method({.name = "fine", .code = "pushstring \"still here\"\nreturnvalue"});
    a.method({.name = "init", .code = "returnvoid"});
    a.script("init", {methodTrait("run", "run"), methodTrait("fine", "fine")});
    MachineOptions options;
    options.heapBudget = 16u << 20;
    Machine m(options);
    auto block = m.load(a.bytes(), "t", false);
    ASSERT_TRUE(block.ok());
    Outcome o = m.callGlobal("run");
    EXPECT_EQ(o.kind, Outcome::Kind::Stopped) << o.message;
    EXPECT_EQ(o.message, c.reason);
    m.beginTick();
    Outcome after = m.callGlobal("fine");
    ASSERT_TRUE(after.ok()) << after.message;
    EXPECT_EQ(m.toUtf8(after.value), "still here");
}

const Runaway kRunaways[] = {
    {"endless loop", "top:\njump top", "script stopped: it ran too long"},
    {"endless recursion", "newfunction recurse\npushnull\ncall 0\nreturnvalue",
     "script stopped: calls nested deeper than 200"},
    {"heap growth",
     "newarray 0\nsetlocal1\ntop:\ngetlocal1\npushbyte 1\npushbyte 2\npushbyte 3\nnewarray 3\n"
     "callpropvoid push 1\njump top",
     "script stopped: it used more than 16 MB of memory"},
    // Millions of objects, each garbage at once: collected as the loop runs, so time stops it.
    {"object allocation", "top:\nfindpropstrict Object\nconstructprop Object 0\npop\njump top",
     "script stopped: it ran too long"},
    {"string doubling", "pushstring \"ab\"\nsetlocal1\ntop:\ngetlocal1\ngetlocal1\nadd\nsetlocal1\njump top",
     "script stopped: a string grew longer than 8 MB"},
    {"array growth",
     "newarray 0\nsetlocal1\ntop:\ngetlocal1\npushint 2000000\npushbyte 1\nsetproperty {pub}::[]\njump top",
     "script stopped: an array grew past 1048576 elements"},
};

INSTANTIATE_TEST_SUITE_P(Avm2, Stopped, ::testing::ValuesIn(kRunaways), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
});

TEST(Collector, GarbageIsFreedUnderASmallBudget) {
    // 300 000 objects of a few hundred bytes each, one kept at a time: far past the budget in total.
    std::string code = "pushint 300000\nsetlocal1\ntop:\npushstring \"k\"\npushbyte 1\nnewobject 1\n"
                       "pushbyte 1\npushbyte 2\npushbyte 3\nnewarray 3\nsetproperty a\n"
                       "declocal_i 1\ngetlocal1\npushbyte 0\nifgt top\npushstring \"done\"\n" +
                       kTrace + "returnvoid";
    MachineOptions options;
    options.heapBudget = 4u << 20;
    RunResult r = runAbc(scriptOf(code), options);
    EXPECT_EQ(r.message, "");
    EXPECT_EQ(r.traced(), "done");
}

TEST(Collector, ValuesOnTheStackAndInClosuresSurviveCollections) {
    // A closure made first is called after a million bytes of garbage: its activation must survive.
    AbcAssembler a;
    a.method({.name = "make",
              .flags = spoolmar::avm2::method_flags::kNeedActivation,
              .code = "getlocal0\npushscope\nnewactivation\ndup\npushstring \"kept\"\nsetslot 1\npushscope\n"
                      "newfunction read\nreturnvalue",
              .traits = {slot("v")}});
    a.method({.name = "read", .code = "getlex v\nreturnvalue"});
    a.method({.name = "init",
              .code = "getlocal0\npushscope\nnewfunction make\npushnull\ncall 0\nsetlocal2\n"
                      "pushint 200000\nsetlocal1\ntop:\npushbyte 1\npushbyte 2\nnewarray 2\npop\n"
                      "declocal_i 1\ngetlocal1\npushbyte 0\nifgt top\n"
                      "getlocal2\npushnull\ncall 0\n" +
                      kTrace + "returnvoid"});
    a.script("init");
    MachineOptions options;
    options.heapBudget = 4u << 20;
    RunResult r = runAbc(a, options);
    EXPECT_EQ(r.message, "");
    EXPECT_EQ(r.traced(), "kept");
}

} // namespace
} // namespace avm2test

namespace avm2test {
namespace {

TEST(Collector, ValuesTheEmbedderKeepsSurviveUntilReleased) {
    // make() returns a closure over an activation holding a string.
    AbcAssembler a;
    a.method({.name = "make",
              .flags = spoolmar::avm2::method_flags::kNeedActivation,
              .code = "getlocal0\npushscope\nnewactivation\ndup\npushstring \"held\"\nsetslot 1\npushscope\n"
                      "newfunction read\nreturnvalue",
              .traits = {slot("v")}});
    a.method({.name = "read", .code = "getlex v\nreturnvalue"});
    a.method({.name = "init", .code = "returnvoid"});
    a.script("init", {methodTrait("make", "make")});
    Machine m;
    ASSERT_TRUE(m.load(a.bytes(), "t", false).ok());
    Outcome made = m.callGlobal("make");
    ASSERT_TRUE(made.ok()) << made.message;
    uint32_t id = m.keep(made.value);
    m.collectGarbage();
    size_t held = m.heap().cellCount();
    Outcome read = m.callFunction(m.kept(id), Value::null());
    ASSERT_TRUE(read.ok()) << read.message;
    EXPECT_EQ(m.toUtf8(read.value), "held");
    m.release(id);
    m.collectGarbage();
    EXPECT_LT(m.heap().cellCount(), held); // the closure, its scope and activation are gone
}

} // namespace
} // namespace avm2test
