// XML in the ActionScript 3 machine: a 10,000-item document parsed into XML objects, searched by
// descendants name, and printed back with prettyPrinting. Each runs inside one machine entry, as
// a script's XML(text), x..price and toXMLString() would.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/avm2/machine.h"
#include "engine/avm2/xml_convert.h"
#include "engine/avm2/xml_node.h"
#include "engine/avm2/xml_print.h"

namespace {

using namespace spoolmar::avm2;

constexpr int kItems = 10000;

std::u16string document() {
    std::u16string s = u"<order>";
    for (int i = 0; i < kItems; ++i) {
        std::string n = std::to_string(i);
        s += u"<item id='" + std::u16string(n.begin(), n.end()) + u"'><menuName>burger</menuName>" +
             u"<price>3.95</price></item>";
    }
    return s + u"</order>";
}

const std::u16string& text() {
    static const std::u16string t = document();
    return t;
}

void runIn(benchmark::State& state, NativeFn fn) {
    Machine m;
    Value f = Value::object(m.newNative("bench", fn, 0));
    m.keep(f);
    for (auto _ : state) {
        Outcome o = m.callFunction(f, Value());
        if (!o.ok())
            state.SkipWithError(o.message.c_str());
        m.collectGarbage();
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

void XmlParse(benchmark::State& state) {
    runIn(state,
          [](Machine& m, Value, std::span<const Value>) { return Value::object(xmlFromText(m, text())); });
}

void XmlDescendants(benchmark::State& state) {
    runIn(state, [](Machine& m, Value, std::span<const Value>) {
        XmlObject* x = xmlFromText(m, text());
        Value list;
        for (int i = 0; i < 10; ++i)
            list = m.getDescendants(Value::object(x), m.publicName(m.intern("price")));
        return list;
    });
}

void XmlPrint(benchmark::State& state) {
    runIn(state, [](Machine& m, Value, std::span<const Value>) {
        XmlObject* x = xmlFromText(m, text());
        return Value::string(m.newString(xmlMarkup(m, x)));
    });
}

BENCHMARK(XmlParse)->Unit(benchmark::kMillisecond);
BENCHMARK(XmlDescendants)->Unit(benchmark::kMillisecond);
BENCHMARK(XmlPrint)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
