#include "tests/avm2/abc_assembler.h"

#include <cstring>
#include <sstream>
#include <stdexcept>

#include "engine/avm2/opcodes.h"

namespace avm2test {

using namespace spoolmar::avm2;

namespace {

[[noreturn]] void fault(const std::string& why) {
    throw std::runtime_error("assembler: " + why);
}

std::string trim(std::string s) {
    size_t a = s.find_first_not_of(" \t\r");
    size_t b = s.find_last_not_of(" \t\r");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

void u8(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
}

void s24(std::vector<uint8_t>& out, size_t at, int32_t v) {
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
    out[at + 2] = uint8_t(v >> 16);
}

} // namespace

void AbcAssembler::u30(std::vector<uint8_t>& out, uint32_t v) {
    do {
        uint8_t b = v & 0x7F;
        v >>= 7;
        out.push_back(uint8_t(b | (v ? 0x80 : 0)));
    } while (v);
}

void AbcAssembler::s32(std::vector<uint8_t>& out, int32_t v) {
    uint32_t u = uint32_t(v);
    for (int i = 0; i < 5; ++i) {
        uint8_t b = u & 0x7F;
        u >>= 7;
        const int64_t rest = int64_t(v) >> (7 * (i + 1)); // 64 bits: the fifth byte shifts by 35
        bool more = i < 4 && !((rest == 0 && !(b & 0x40)) || (rest == -1 && (b & 0x40)));
        out.push_back(uint8_t(b | (more ? 0x80 : 0)));
        if (!more)
            return;
    }
}

AbcAssembler::AbcAssembler() {
    ints_.push_back(0);
    uints_.push_back(0);
    doubles_.push_back(0);
    strings_.push_back("");
    namespaces_.push_back({NsKind::Namespace, 0});
    nsSets_.push_back({});
    multinames_.push_back({0, {}});
    ns("pub", NsKind::Package, "");
}

uint32_t AbcAssembler::string(const std::string& s) {
    for (uint32_t i = 1; i < strings_.size(); ++i)
        if (strings_[i] == s)
            return i;
    strings_.push_back(s);
    return uint32_t(strings_.size() - 1);
}

uint32_t AbcAssembler::intConst(int32_t v) {
    for (uint32_t i = 1; i < ints_.size(); ++i)
        if (ints_[i] == v)
            return i;
    ints_.push_back(v);
    return uint32_t(ints_.size() - 1);
}

uint32_t AbcAssembler::uintConst(uint32_t v) {
    for (uint32_t i = 1; i < uints_.size(); ++i)
        if (uints_[i] == v)
            return i;
    uints_.push_back(v);
    return uint32_t(uints_.size() - 1);
}

uint32_t AbcAssembler::doubleConst(double v) {
    for (uint32_t i = 1; i < doubles_.size(); ++i)
        if (std::memcmp(&doubles_[i], &v, sizeof v) == 0)
            return i;
    doubles_.push_back(v);
    return uint32_t(doubles_.size() - 1);
}

void AbcAssembler::ns(const std::string& name, NsKind kind, const std::string& uri) {
    namespaces_.push_back({kind, string(uri)});
    nsNames_[name] = uint32_t(namespaces_.size() - 1);
}

uint32_t AbcAssembler::nsIndex(const std::string& name) {
    auto it = nsNames_.find(name);
    if (it != nsNames_.end())
        return it->second;
    // An undeclared name is a package.
    uint32_t uri = string(name);
    for (uint32_t i = 1; i < namespaces_.size(); ++i)
        if (namespaces_[i].kind == NsKind::Package && namespaces_[i].uri == uri)
            return i;
    namespaces_.push_back({NsKind::Package, uri});
    return uint32_t(namespaces_.size() - 1);
}

uint32_t AbcAssembler::nsSetIndex(const std::vector<uint32_t>& set) {
    for (uint32_t i = 1; i < nsSets_.size(); ++i)
        if (nsSets_[i] == set)
            return i;
    nsSets_.push_back(set);
    return uint32_t(nsSets_.size() - 1);
}

uint32_t AbcAssembler::multiname(const std::string& textIn) {
    std::string text = trim(textIn);
    if (text.empty() || text == "*")
        return 0;
    MnEntry e;
    bool attr = false;
    if (text[0] == '@') {
        attr = true;
        text = text.substr(1);
    }
    size_t generic = text.find(".<");
    if (generic != std::string::npos && text.back() == '>') {
        uint32_t base = multiname(text.substr(0, generic));
        std::string inner = text.substr(generic + 2, text.size() - generic - 3);
        e.kind = uint8_t(MnKind::TypeName);
        e.fields = {base, 1, multiname(inner)};
    } else {
        size_t sep = text.rfind("::");
        std::string nsPart = sep == std::string::npos ? "pub" : text.substr(0, sep);
        std::string name = sep == std::string::npos ? text : text.substr(sep + 2);
        bool rtName = name == "[]";
        if (nsPart == "rt") {
            e.kind = uint8_t(rtName ? (attr ? MnKind::RTQNameLA : MnKind::RTQNameL)
                                    : (attr ? MnKind::RTQNameA : MnKind::RTQName));
            if (!rtName)
                e.fields = {string(name)};
        } else if (nsPart.size() > 1 && nsPart.front() == '{' && nsPart.back() == '}') {
            std::vector<uint32_t> set;
            std::stringstream ss(nsPart.substr(1, nsPart.size() - 2));
            std::string item;
            while (std::getline(ss, item, ','))
                set.push_back(nsIndex(trim(item)));
            uint32_t s = nsSetIndex(set);
            if (rtName) {
                e.kind = uint8_t(attr ? MnKind::MultinameLA : MnKind::MultinameL);
                e.fields = {s};
            } else {
                e.kind = uint8_t(attr ? MnKind::MultinameA : MnKind::Multiname);
                e.fields = {string(name), s};
            }
        } else {
            if (rtName)
                fault("a run-time name needs a namespace set or rt: " + text);
            e.kind = uint8_t(attr ? MnKind::QNameA : MnKind::QName);
            e.fields = {nsPart == "*" ? 0 : nsIndex(nsPart), name == "*" ? 0 : string(name)}; // *::x: any
        }
    }
    for (uint32_t i = 1; i < multinames_.size(); ++i)
        if (multinames_[i].kind == e.kind && multinames_[i].fields == e.fields)
            return i;
    multinames_.push_back(e);
    return uint32_t(multinames_.size() - 1);
}

std::pair<uint32_t, uint8_t> AbcAssembler::constantOf(const std::string& text) {
    auto after = [&](const char* prefix) { return text.substr(std::strlen(prefix)); };
    if (text.rfind("int:", 0) == 0)
        return {intConst(std::stoi(after("int:"))), uint8_t(ConstKind::Int)};
    if (text.rfind("uint:", 0) == 0)
        return {uintConst(uint32_t(std::stoul(after("uint:")))), uint8_t(ConstKind::UInt)};
    if (text.rfind("double:", 0) == 0)
        return {doubleConst(std::stod(after("double:"))), uint8_t(ConstKind::Double)};
    if (text.rfind("str:", 0) == 0)
        return {string(after("str:")), uint8_t(ConstKind::Utf8)};
    if (text.rfind("ns:", 0) == 0)
        return {nsIndex(after("ns:")), uint8_t(ConstKind::Namespace)};
    if (text == "true")
        return {uint32_t(ConstKind::True), uint8_t(ConstKind::True)};
    if (text == "false")
        return {uint32_t(ConstKind::False), uint8_t(ConstKind::False)};
    if (text == "null")
        return {uint32_t(ConstKind::Null), uint8_t(ConstKind::Null)};
    if (text == "undefined")
        return {0, uint8_t(ConstKind::Undefined)};
    fault("unknown constant " + text);
}

void AbcAssembler::method(MethodDef m) {
    methods_.push_back(std::move(m));
}
void AbcAssembler::cls(ClassDef c) {
    classes_.push_back(std::move(c));
}
void AbcAssembler::script(const std::string& initMethod, std::vector<TraitDef> traits) {
    scripts_.push_back({initMethod, std::move(traits)});
}

uint32_t AbcAssembler::methodIndex(const std::string& name) const {
    for (uint32_t i = 0; i < methods_.size(); ++i)
        if (methods_[i].name == name)
            return i;
    fault("no method named " + name);
}

uint32_t AbcAssembler::classIndex(const std::string& name) const {
    for (uint32_t i = 0; i < classes_.size(); ++i)
        if (classes_[i].name == name)
            return i;
    fault("no class named " + name);
}

std::vector<uint8_t> AbcAssembler::assemble(const MethodDef& m,
                                            std::vector<std::pair<uint32_t, uint32_t>>& handlerOffsets) {
    std::vector<uint8_t> code;
    std::map<std::string, uint32_t> labels;
    struct Fixup {
        size_t at;     // where the s24 goes
        uint32_t base; // what it is relative to
        std::string label;
    };
    std::vector<Fixup> fixups;
    std::stringstream lines(m.code);
    std::string line;
    while (std::getline(lines, line)) {
        // A comment starts after any quoted string (a string may hold "//", as URIs do).
        size_t quote = line.rfind('"');
        if (size_t c = line.find("//", quote == std::string::npos ? 0 : quote + 1); c != std::string::npos)
            line = line.substr(0, c);
        line = trim(line);
        if (line.empty())
            continue;
        if (line.back() == ':') {
            if (!labels.emplace(line.substr(0, line.size() - 1), uint32_t(code.size())).second)
                fault("label " + line + " is defined twice in " + m.name);
            continue;
        }
        std::string op = line.substr(0, line.find_first_of(" \t"));
        std::string rest = line.size() > op.size() ? trim(line.substr(op.size())) : "";
        if (op == ".byte") { // raw bytes, for damaged code
            std::stringstream ss(rest);
            int b;
            while (ss >> b)
                code.push_back(uint8_t(b));
            continue;
        }
        int codeByte = opcodeNamed(op.c_str());
        if (codeByte < 0 && !op.empty() && isdigit(uint8_t(op.back()))) // getlocal0 for getlocal_0
            codeByte = opcodeNamed((op.substr(0, op.size() - 1) + "_" + op.back()).c_str());
        if (codeByte < 0)
            fault("unknown instruction " + op);
        const OpInfo& info = opInfo(uint8_t(codeByte));
        uint32_t start = uint32_t(code.size());
        code.push_back(uint8_t(codeByte));
        auto words = [&] {
            std::vector<std::string> w;
            std::stringstream ss(rest);
            std::string x;
            while (ss >> x)
                w.push_back(x);
            return w;
        };
        auto number = [&](const std::string& s) { return s.empty() ? 0 : std::stoll(s, nullptr, 0); };
        // A name and a count: the count is the last word; names have no spaces.
        auto nameAndCount = [&](uint32_t& count) {
            size_t sp = rest.find_last_of(" \t");
            if (sp == std::string::npos)
                fault(op + " needs a name and a count: " + line);
            count = uint32_t(number(trim(rest.substr(sp + 1))));
            return trim(rest.substr(0, sp));
        };
        switch (info.operands) {
        case Operands::None:
            break;
        case Operands::Branch:
            fixups.push_back({code.size(), start + 4, rest});
            code.insert(code.end(), 3, 0);
            break;
        case Operands::Byte:
            u8(code, uint32_t(number(rest)));
            break;
        case Operands::U30:
            u30(code, uint32_t(number(rest)));
            break;
        case Operands::U30U30: {
            auto w = words();
            if (w.size() != 2)
                fault(op + " takes two numbers");
            u30(code, uint32_t(number(w[0])));
            u30(code, uint32_t(number(w[1])));
            break;
        }
        case Operands::Int:
            u30(code, intConst(int32_t(number(rest))));
            break;
        case Operands::UInt:
            u30(code, uintConst(uint32_t(number(rest))));
            break;
        case Operands::Double:
            u30(code, doubleConst(std::stod(rest)));
            break;
        case Operands::String:
            if (rest.size() < 2 || rest.front() != '"' || rest.back() != '"')
                fault(op + " takes a quoted string: " + line);
            u30(code, string(rest.substr(1, rest.size() - 2)));
            break;
        case Operands::Namespace:
            u30(code, nsIndex(rest));
            break;
        case Operands::Multiname:
            u30(code, multiname(rest));
            break;
        case Operands::MultinameU30: {
            uint32_t count;
            std::string name = nameAndCount(count);
            u30(code, multiname(name));
            u30(code, count);
            break;
        }
        case Operands::Method:
            u30(code, methodIndex(rest));
            break;
        case Operands::MethodU30: {
            uint32_t count;
            std::string name = nameAndCount(count);
            u30(code, methodIndex(name));
            u30(code, count);
            break;
        }
        case Operands::Class:
            u30(code, classIndex(rest));
            break;
        case Operands::Handler:
            u30(code, uint32_t(number(rest)));
            break;
        case Operands::Switch: {
            auto w = words();
            if (w.size() < 2)
                fault("lookupswitch takes a default and at least one case");
            fixups.push_back({code.size(), start, w[0]});
            code.insert(code.end(), 3, 0);
            u30(code, uint32_t(w.size() - 2));
            for (size_t i = 1; i < w.size(); ++i) {
                fixups.push_back({code.size(), start, w[i]});
                code.insert(code.end(), 3, 0);
            }
            break;
        }
        case Operands::Debug:
            u8(code, 1);
            u30(code, string(rest));
            u8(code, 0);
            u30(code, 0);
            break;
        }
    }
    for (const Fixup& f : fixups) {
        auto it = labels.find(f.label);
        if (it == labels.end())
            fault("no label " + f.label + " in " + m.name);
        s24(code, f.at, int32_t(it->second) - int32_t(f.base));
    }
    for (const HandlerDef& h : m.handlers) {
        for (const std::string* l : {&h.from, &h.to, &h.target})
            if (!labels.count(*l))
                fault("no label " + *l + " in " + m.name);
        handlerOffsets.push_back({labels[h.from], labels[h.to]});
        handlerOffsets.push_back({labels[h.target], 0});
    }
    return code;
}

void AbcAssembler::writeTraits(std::vector<uint8_t>& out, const std::vector<TraitDef>& traits) {
    u30(out, uint32_t(traits.size()));
    for (const TraitDef& t : traits) {
        u30(out, multiname(t.name));
        const uint32_t attrs = t.attrs | (t.metadata.empty() ? 0 : spoolmar::avm2::trait_attrs::kMetadata);
        u8(out, uint32_t(t.kind) | attrs << 4);
        switch (t.kind) {
        case TraitKind::Slot:
        case TraitKind::Const:
            u30(out, t.id);
            u30(out, multiname(t.type));
            if (t.value.empty()) {
                u30(out, 0);
            } else {
                auto [index, kind] = constantOf(t.value);
                u30(out, index);
                u8(out, kind);
            }
            break;
        case TraitKind::Class:
            u30(out, t.id);
            u30(out, classIndex(t.ref));
            break;
        default:
            u30(out, t.id);
            u30(out, methodIndex(t.ref));
            break;
        }
        if (t.metadata.empty())
            continue;
        u30(out, uint32_t(t.metadata.size()));
        for (const std::string& text : t.metadata) {
            std::vector<std::string> pieces;
            for (size_t at = 0; at <= text.size();) {
                size_t end = std::min(text.find(' ', at), text.size());
                if (end > at)
                    pieces.push_back(text.substr(at, end - at));
                at = end + 1;
            }
            std::vector<uint8_t> entry;
            u30(entry, string(pieces.empty() ? "" : pieces[0]));
            u30(entry, uint32_t(pieces.empty() ? 0 : pieces.size() - 1));
            std::vector<uint32_t> keys, values;
            for (size_t i = 1; i < pieces.size(); ++i) {
                size_t eq = pieces[i].find('=');
                keys.push_back(eq == std::string::npos ? 0 : string(pieces[i].substr(0, eq)));
                values.push_back(string(eq == std::string::npos ? pieces[i] : pieces[i].substr(eq + 1)));
            }
            for (uint32_t k : keys)
                u30(entry, k);
            for (uint32_t v : values)
                u30(entry, v);
            u30(out, uint32_t(metadata_.size()));
            metadata_.push_back(std::move(entry));
        }
    }
}

std::vector<uint8_t> AbcAssembler::bytes() {
    // Everything that names pool entries first, so the pools are complete when written.
    std::vector<uint8_t> methods, classes, scripts, bodies;
    u30(methods, uint32_t(methods_.size()));
    for (const MethodDef& m : methods_) {
        u30(methods, uint32_t(m.params.size()));
        u30(methods, multiname(m.ret));
        for (const std::string& p : m.params)
            u30(methods, multiname(p));
        u30(methods, string(m.name));
        uint8_t flags = m.flags | (m.optionals.empty() ? 0 : method_flags::kHasOptional);
        u8(methods, flags);
        if (!m.optionals.empty()) {
            u30(methods, uint32_t(m.optionals.size()));
            for (const std::string& o : m.optionals) {
                auto [index, kind] = constantOf(o);
                u30(methods, index);
                u8(methods, kind);
            }
        }
    }
    u30(classes, uint32_t(classes_.size()));
    for (const ClassDef& c : classes_) {
        u30(classes, multiname(c.name));
        u30(classes, c.super.empty() ? 0 : multiname(c.super));
        uint8_t flags = c.flags | (c.protectedNs.empty() ? 0 : instance_flags::kProtectedNs);
        u8(classes, flags);
        if (!c.protectedNs.empty())
            u30(classes, nsIndex(c.protectedNs));
        u30(classes, uint32_t(c.interfaces.size()));
        for (const std::string& i : c.interfaces)
            u30(classes, multiname(i));
        u30(classes, methodIndex(c.iinit));
        writeTraits(classes, c.instanceTraits);
    }
    for (const ClassDef& c : classes_) {
        u30(classes, methodIndex(c.cinit));
        writeTraits(classes, c.classTraits);
    }
    u30(scripts, uint32_t(scripts_.size()));
    for (const auto& [init, traits] : scripts_) {
        u30(scripts, methodIndex(init));
        writeTraits(scripts, traits);
    }
    uint32_t bodyCount = 0;
    for (uint32_t i = 0; i < methods_.size(); ++i) {
        const MethodDef& m = methods_[i];
        if (m.code.empty())
            continue;
        ++bodyCount;
        std::vector<std::pair<uint32_t, uint32_t>> offsets;
        std::vector<uint8_t> code = assemble(m, offsets);
        u30(bodies, i);
        u30(bodies, m.maxStack);
        uint32_t locals = m.locals ? m.locals : uint32_t(m.params.size()) + 10;
        u30(bodies, locals);
        u30(bodies, m.initScope);
        u30(bodies, m.maxScope);
        u30(bodies, uint32_t(code.size()));
        bodies.insert(bodies.end(), code.begin(), code.end());
        u30(bodies, uint32_t(m.handlers.size()));
        for (size_t h = 0; h < m.handlers.size(); ++h) {
            u30(bodies, offsets[2 * h].first);
            u30(bodies, offsets[2 * h].second);
            u30(bodies, offsets[2 * h + 1].first);
            u30(bodies, multiname(m.handlers[h].type));
            u30(bodies, m.handlers[h].var.empty() ? 0 : multiname(m.handlers[h].var));
        }
        writeTraits(bodies, m.traits);
    }

    std::vector<uint8_t> out;
    out.push_back(16);
    out.push_back(0);
    out.push_back(46);
    out.push_back(0);
    auto count = [&](size_t n) { u30(out, n <= 1 ? 0 : uint32_t(n)); };
    count(ints_.size());
    for (size_t i = 1; i < ints_.size(); ++i)
        s32(out, ints_[i]);
    count(uints_.size());
    for (size_t i = 1; i < uints_.size(); ++i)
        u30(out, uints_[i]);
    count(doubles_.size());
    for (size_t i = 1; i < doubles_.size(); ++i) {
        uint64_t bits;
        std::memcpy(&bits, &doubles_[i], 8);
        for (int b = 0; b < 8; ++b)
            out.push_back(uint8_t(bits >> (8 * b)));
    }
    count(strings_.size());
    for (size_t i = 1; i < strings_.size(); ++i) {
        u30(out, uint32_t(strings_[i].size()));
        out.insert(out.end(), strings_[i].begin(), strings_[i].end());
    }
    count(namespaces_.size());
    for (size_t i = 1; i < namespaces_.size(); ++i) {
        u8(out, uint32_t(namespaces_[i].kind));
        u30(out, namespaces_[i].uri);
    }
    count(nsSets_.size());
    for (size_t i = 1; i < nsSets_.size(); ++i) {
        u30(out, uint32_t(nsSets_[i].size()));
        for (uint32_t n : nsSets_[i])
            u30(out, n);
    }
    count(multinames_.size());
    for (size_t i = 1; i < multinames_.size(); ++i) {
        const MnEntry& e = multinames_[i];
        u8(out, e.kind);
        if (e.kind == uint8_t(MnKind::TypeName)) {
            u30(out, e.fields[0]);
            u30(out, e.fields[1]);
            for (size_t k = 2; k < e.fields.size(); ++k)
                u30(out, e.fields[k]);
        } else {
            for (uint32_t f : e.fields)
                u30(out, f);
        }
    }
    out.insert(out.end(), methods.begin(), methods.end());
    u30(out, uint32_t(metadata_.size()));
    for (const auto& entry : metadata_)
        out.insert(out.end(), entry.begin(), entry.end());
    out.insert(out.end(), classes.begin(), classes.end());
    out.insert(out.end(), scripts.begin(), scripts.end());
    u30(out, bodyCount);
    out.insert(out.end(), bodies.begin(), bodies.end());
    return out;
}

} // namespace avm2test
