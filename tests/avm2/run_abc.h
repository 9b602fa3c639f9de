// Runs an assembled block in a fresh machine and keeps what the tests look at: the outcome's kind and
// text, the result as text, and the lines trace() wrote.
#pragma once

#include <string>
#include <vector>

#include "engine/avm2/machine.h"
#include "tests/avm2/abc_assembler.h"

namespace avm2test {

struct RunResult {
    std::string loadError; // the block was refused
    spoolmar::avm2::Outcome::Kind kind = spoolmar::avm2::Outcome::Kind::Ok;
    std::string message;
    std::string stack; // an uncaught Error's call stack
    std::string value; // the entry's result as text
    std::vector<std::string> trace;
    std::string traced() const {
        std::string all;
        for (const auto& l : trace)
            all += (all.empty() ? "" : "|") + l;
        return all;
    }
};

inline RunResult runAbc(const std::vector<uint8_t>& abc, spoolmar::avm2::MachineOptions options = {},
                        const std::string& call = "") {
    RunResult r;
    options.trace = [&r](const std::string& line) { r.trace.push_back(line); };
    spoolmar::avm2::Machine m(options);
    spoolmar::avm2::Outcome entry;
    auto block = m.load(abc, "test", false, &entry);
    if (!block) {
        r.loadError = block.error();
        return r;
    }
    if (entry.ok() && !call.empty())
        entry = m.callGlobal(call);
    r.kind = entry.kind;
    r.message = entry.message;
    r.stack = entry.stack;
    if (entry.ok() && !entry.value.isUndefined()) {
        auto shown = m.callGlobal("String", {&entry.value, 1});
        r.value = shown.ok() ? m.toUtf8(shown.value) : "?";
    }
    return r;
}

inline RunResult runAbc(AbcAssembler& a, spoolmar::avm2::MachineOptions options = {},
                        const std::string& call = "") {
    return runAbc(a.bytes(), std::move(options), call);
}

// Traces the value on top of the stack.
inline const std::string kTrace = "findpropstrict trace\nswap\ncallpropvoid trace 1\n";

// A block of one script whose init runs `code` (after getlocal0/pushscope) with the given traits.
inline std::vector<uint8_t> scriptOf(const std::string& code, std::vector<TraitDef> traits = {}) {
    AbcAssembler a;
    a.method({.name = "init", .code = "getlocal0\npushscope\n" + code});
    a.script("init", std::move(traits));
    return a.bytes();
}

} // namespace avm2test
