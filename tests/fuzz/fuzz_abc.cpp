// libFuzzer target: ActionScript 3 bytecode read, verified and run. The input is a movie (its DoABC
// blocks are taken), XML text (it starts with '<': parsed alone, then made into XML objects and
// printed back) or one raw ABC block. Every block the reader accepts is loaded into a machine with
// small budgets, every method body verified, and every script run: refusals, script errors and stops
// are all fine; a crash, a sanitizer report, a leak or a hang is a finding.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/avm2/abc_reader.h"
#include "engine/avm2/machine.h"
#include "engine/avm2/xml_convert.h"
#include "engine/avm2/xml_node.h"
#include "engine/avm2/xml_parser.h"
#include "engine/avm2/xml_print.h"
#include "engine/io/movie_reader.h"

using namespace spoolmar;

namespace {

std::u16string xmlInput; // one code unit a byte

// Each byte of the input one code unit; the settings from its length, so every combination is reached.
int fuzzXml(const uint8_t* data, size_t size) {
    xmlInput.assign(data, data + size);
    avm2::XmlParseOptions o;
    o.ignoreWhitespace = size & 1;
    o.ignoreComments = size & 2;
    o.ignoreInstructions = size & 4;
    (void)avm2::ParseXml(xmlInput, o);
    avm2::Machine machine;
    machine.xmlSettings_.prettyPrinting = size & 8;
    auto build = [](avm2::Machine& m, avm2::Value, std::span<const avm2::Value>) {
        avm2::XmlListObject* l = avm2::toXmlList(m, avm2::Value::string(m.newString(xmlInput)));
        return avm2::Value::string(m.newString(avm2::xmlListMarkup(m, l)));
    };
    (void)machine.callFunction(avm2::Value::object(machine.newNative("build", build, 0)), avm2::Value());
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0 && data[0] == '<')
        return fuzzXml(data, size);
    std::span<const uint8_t> input(data, size);
    std::vector<std::vector<uint8_t>> blocks;
    bool movie =
        size >= 3 && (data[0] == 'F' || data[0] == 'C' || data[0] == 'Z') && data[1] == 'W' && data[2] == 'S';
    if (movie) {
        auto read = LoadMovie(input);
        if (!read.ok())
            return 0;
        for (const auto& b : read->abcBlocks)
            blocks.push_back(b.bytes);
    } else {
        blocks.emplace_back(input.begin(), input.end());
    }
    avm2::MachineOptions options;
    options.entryBudget = 200'000;
    options.tickBudget = 1'000'000;
    options.heapBudget = 64u << 20;
    options.trace = [](const std::string&) {};
    avm2::Machine machine(options);
    for (const auto& bytes : blocks) {
        if (!avm2::ReadAbc(bytes).ok())
            continue;
        auto block = machine.load(bytes, "fuzz", true);
        if (!block.ok())
            continue;
        (void)machine.verifyAll(*block);
        for (int s = machine.scriptCount(*block) - 1; s >= 0; --s)
            (void)machine.runScriptAt(*block, s);
    }
    return 0;
}
