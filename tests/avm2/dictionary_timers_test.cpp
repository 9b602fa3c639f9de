// flash.utils.Dictionary keyed by object identity (weakly when asked), and setTimeout/setInterval firing by
// the movie's time as the frame cycle gives it to the timer queue.
#include <gtest/gtest.h>

#include "engine/avm2/timer_queue.h"
#include "tests/avm2/run_abc.h"

namespace avm2test {
namespace {

using spoolmar::avm2::Machine;
using spoolmar::avm2::MachineOptions;

// Local 1: a Dictionary; locals 2 and 3: two distinct objects with the same text.
const std::string kSetup =
    "findpropstrict flash.utils::Dictionary\nconstructprop flash.utils::Dictionary 0\nsetlocal1\n"
    "newobject 0\nsetlocal2\nnewobject 0\nsetlocal3\n";
std::string put(const std::string& key, const std::string& value) {
    return "getlocal1\n" + key + "\n" + value + "\nsetproperty {pub}::[]\n";
}
std::string get(const std::string& key) {
    return "getlocal1\n" + key + "\ngetproperty {pub}::[]\n";
}

TEST(Dictionary, ObjectKeysByIdentity) {
    const std::string cases[][2] = {
        {put("getlocal2", "pushbyte 1") + put("getlocal3", "pushbyte 2") + get("getlocal2") +
             get("getlocal3") + "add",
         "3"},
        {put("getlocal2", "pushbyte 1") + get("getlocal3"), "undefined"},
        {put("getlocal2", "pushbyte 1") + "getlocal2\ngetlocal1\nin", "true"},
        {put("getlocal2", "pushbyte 1") + "getlocal3\ngetlocal1\nin", "false"},
        {put("getlocal2", "pushbyte 1") + "getlocal1\ngetlocal2\ndeleteproperty {pub}::[]\npop\ngetlocal2\n"
                                          "getlocal1\nin",
         "false"},
        {put("getlocal2", "pushbyte 1") + "getlocal1\ngetlocal2\ncallproperty hasOwnProperty 1\n"
                                          "getlocal1\ngetlocal3\ncallproperty hasOwnProperty 1\nadd",
         "1"},
        // Names and numbers as on any object: 1 and "1" are one key.
        {put("pushbyte 1", "pushstring \"one\"") + get("pushstring \"1\""), "one"},
        {put("getlex Date", "pushstring \"class\"") + get("getlex Date"), "class"},
        // for-in gives the keys themselves (the object, not its text), for-each the values.
        {put("getlocal2", "pushbyte 5") + "pushbyte 0\nsetlocal 4\ngetlocal1\nsetlocal 5\nhasnext2 5 4\npop\n"
                                          "getlocal 5\ngetlocal 4\nnextname\ngetlocal2\nstrictequals",
         "true"},
        {put("getlocal2", "pushbyte 5") + "pushbyte 0\nsetlocal 4\ngetlocal1\nsetlocal 5\nhasnext2 5 4\npop\n"
                                          "getlocal 5\ngetlocal 4\nnextvalue",
         "5"},
        // Weak keys are taken.
        {"findpropstrict flash.utils::Dictionary\npushtrue\nconstructprop flash.utils::Dictionary "
         "1\nsetlocal1\n" +
             put("pushstring \"k\"", "pushbyte 9") + get("pushstring \"k\""),
         "9"},
    };
    for (const auto& c : cases) {
        RunResult r = runAbc(scriptOf(kSetup + c[0] + "\n" + kTrace + "returnvoid"));
        EXPECT_EQ(r.message.empty() ? r.traced() : r.message, c[1]) << c[0];
    }
}

// Keys nothing else keeps leave a weak Dictionary when the collector runs, and stay in a strong one.
TEST(Dictionary, WeakKeysGoWithTheCollector) {
    for (bool weak : {true, false}) {
        AbcAssembler a;
        // count(): the dictionary's keys.
        a.method({.name = "count",
                  .code = "getlocal0\npushscope\npushbyte 0\nsetlocal1\npushbyte 0\nsetlocal2\ngetlex d\n"
                          "setlocal3\ntop:\nhasnext2 3 2\niffalse done\ninclocal_i 1\njump top\ndone:\n"
                          "getlocal1\nreturnvalue"});
        a.method({.name = "init",
                  .code = std::string(
                              "getlocal0\npushscope\ngetlocal0\nfindpropstrict flash.utils::Dictionary\n") +
                          (weak ? "pushtrue" : "pushfalse") +
                          "\nconstructprop flash.utils::Dictionary 1\nsetproperty d\n"
                          "getlex d\nnewobject 0\npushbyte 1\nsetproperty {pub}::[]\n"
                          "getlex d\ngetlocal0\npushbyte 2\nsetproperty {pub}::[]\nreturnvoid"});
        a.script("init", {slot("d"), methodTrait("count", "count")});
        Machine m;
        auto block = m.load(a.bytes(), "weak", false);
        ASSERT_TRUE(block.ok()) << block.error();
        m.collectGarbage();
        auto counted = m.callGlobal("count");
        ASSERT_TRUE(counted.ok()) << counted.message;
        // The global object is kept by its script; the new object only by the dictionary.
        EXPECT_EQ(m.toUtf8(counted.value), weak ? "1" : "2");
    }
}

// A block whose init starts timers: "once" after 100 ms, "every" each 40 ms (cleared after its third
// run), and one cleared before it is due. Each callback traces its argument.
std::vector<uint8_t> timers() {
    AbcAssembler a;
    a.method({.name = "say", .params = {"*"}, .code = "getlocal1\n" + kTrace + "returnvoid"});
    a.method({.name = "every",
              .code = "getlocal0\npushscope\npushstring \"every\"\n" + kTrace +
                      "getglobalscope\ngetglobalscope\ngetproperty runs\nincrement_i\nsetproperty runs\n"
                      "getglobalscope\ngetproperty runs\npushbyte 3\nifne keep\nfindpropstrict "
                      "flash.utils::clearInterval\ngetglobalscope\ngetproperty id\ncallpropvoid "
                      "flash.utils::clearInterval 1\nkeep:\nreturnvoid"});
    a.method(
        {.name = "init",
         .code =
             "getlocal0\npushscope\n"
             "findpropstrict flash.utils::setTimeout\nnewfunction say\npushbyte 100\npushstring \"once\"\n"
             "callpropvoid flash.utils::setTimeout 3\n"
             "getlocal0\nfindpropstrict flash.utils::setInterval\nnewfunction every\npushbyte 40\n"
             "callproperty flash.utils::setInterval 2\nsetproperty id\n"
             "findpropstrict flash.utils::setTimeout\nnewfunction say\npushbyte 50\npushstring \"never\"\n"
             "callproperty flash.utils::setTimeout 3\nsetlocal1\n"
             "findpropstrict flash.utils::clearTimeout\ngetlocal1\ncallpropvoid flash.utils::clearTimeout 1\n"
             "returnvoid"});
    a.script("init", {slot("id", "*"), slot("runs", "int", "int:0")});
    return a.bytes();
}

TEST(Timers, FireByTheMoviesTime) {
    std::vector<std::string> lines;
    MachineOptions options;
    options.trace = [&](const std::string& l) { lines.push_back(l); };
    Machine m(options);
    auto block = m.load(timers(), "timers", false);
    ASSERT_TRUE(block.ok()) << block.error();
    // Ticks at 25 fps: 0, 40, 80, ... ms. Each line: the time, then what ran then.
    std::string seen;
    for (int tick = 0; tick <= 6; ++tick) {
        lines.clear();
        m.beginTick();
        spoolmar::avm2::timersOf(m).runDue(
            m, tick * 40.0, [](const spoolmar::avm2::Outcome& o) { EXPECT_TRUE(o.ok()) << o.message; });
        std::string at;
        for (const auto& l : lines)
            at += " " + l;
        if (!at.empty())
            seen += std::to_string(tick * 40) + ":" + at + "|";
    }
    EXPECT_EQ(seen, "40: every|80: every|120: once every|");
    EXPECT_EQ(spoolmar::avm2::timersOf(m).size(), 0u);
}

} // namespace
} // namespace avm2test
