// The language's built-ins that are no class of their own: Error, the global functions and
// AsBroadcaster; and the installing of them all, in the order the global object lists them.
#include "builtins.h"
#include "builtins_geom.h"
#include "script_limits.h"
#include "script_strings.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>
#include <random>

namespace spoolmar::script {

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

double num(ScriptMachine& m, std::span<const Value> args, std::size_t i) {
    return m.toNumber(arg(args, i));
}
std::string str(ScriptMachine& m, std::span<const Value> args, std::size_t i) {
    return m.toString(arg(args, i));
}

// ------------------------------------------------------------------ Error

SPOOLMAR_NATIVE(errorCtor) {
    Object* e = self.asObject();
    if (!e || e->proto() == nullptr)
        e = m.newError("");
    if (!args.empty())
        m.setMember(Value(e), "message", args[0]);
    return Value(e);
}
SPOOLMAR_NATIVE(errorToString) {
    return Value(m.toString(m.getMember(self, "message")));
}

// ------------------------------------------------------------------ global functions

SPOOLMAR_NATIVE(globalInt) {
    return Value(toIntegerValue(num(m, args, 0)));
}
SPOOLMAR_NATIVE(globalIsNaN) {
    return Value(std::isnan(num(m, args, 0)));
}
SPOOLMAR_NATIVE(globalIsFinite) {
    return Value(std::isfinite(num(m, args, 0)));
}
SPOOLMAR_NATIVE(globalParseFloat) {
    std::string s = str(m, args, 0);
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r'))
        ++i;
    std::size_t j = i;
    if (j < s.size() && (s[j] == '+' || s[j] == '-'))
        ++j;
    bool digits = false;
    while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])))
        ++j, digits = true;
    if (j < s.size() && s[j] == '.') {
        ++j;
        while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])))
            ++j, digits = true;
    }
    if (!digits)
        return Value(kNaN);
    if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
        std::size_t k = j + 1;
        if (k < s.size() && (s[k] == '+' || s[k] == '-'))
            ++k;
        if (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) {
            while (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k])))
                ++k;
            j = k;
        }
    }
    return Value(std::strtod(s.substr(i, j - i).c_str(), nullptr));
}
SPOOLMAR_NATIVE(globalParseInt) {
    std::string s = str(m, args, 0);
    int radix = args.size() > 1 ? toInt32(num(m, args, 1)) : 0;
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r'))
        ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        neg = s[i++] == '-';
    if ((radix == 0 || radix == 16) && i + 1 < s.size() && s[i] == '0' &&
        (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        radix = 16;
        i += 2;
    } else if (radix == 0 && i + 1 < s.size() && s[i] == '0') {
        radix = 8; // a leading zero reads octal, as the reference player does
    }
    if (radix == 0)
        radix = 10;
    if (radix < 2 || radix > 36)
        return Value(kNaN);
    double v = 0;
    bool any = false;
    for (; i < s.size(); ++i) {
        char c = s[i];
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'z' ? c - 'a' + 10
                : c >= 'A' && c <= 'Z' ? c - 'A' + 10
                                       : 99;
        if (d >= radix)
            break;
        v = v * radix + d;
        any = true;
    }
    if (!any)
        return Value(kNaN);
    return Value(neg ? -v : v);
}
SPOOLMAR_NATIVE(globalEscape) {
    std::string s = str(m, args, 0), r;
    static const char* hex = "0123456789ABCDEF";
    for (unsigned char c : s) {
        if (std::isalnum(c))
            r += static_cast<char>(c);
        else {
            r += '%';
            r += hex[c >> 4];
            r += hex[c & 15];
        }
    }
    return Value(r);
}
SPOOLMAR_NATIVE(globalUnescape) {
    std::string s = str(m, args, 0), r;
    auto hexv = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hexv(s[i + 1]) >= 0 && hexv(s[i + 2]) >= 0) {
            r += static_cast<char>(hexv(s[i + 1]) * 16 + hexv(s[i + 2]));
            i += 2;
        } else {
            r += s[i];
        }
    }
    return Value(r);
}
SPOOLMAR_NATIVE(globalGetTimer) {
    return Value(std::floor(m.roles().world.milliseconds()));
}
SPOOLMAR_NATIVE(globalRandom) {
    double max = toIntegerValue(num(m, args, 0));
    return Value(max <= 0 ? 0.0 : std::floor(randomUnit() * max));
}
SPOOLMAR_NATIVE(globalTrace) {
    Value v = arg(args, 0);
    m.roles().world.trace(v.isUndefined() ? std::string("undefined") : m.toString(v));
    return Value();
}
SPOOLMAR_NATIVE(globalSetInterval) {
    // setInterval(fn, ms, args...) or setInterval(object, "method", ms, args...)
    Value first = arg(args, 0);
    Object* f = first.asObject();
    if (f && f->kind() == ObjectKind::Function) {
        std::vector<Value> rest(args.size() > 2 ? args.begin() + 2 : args.end(), args.end());
        return Value(
            static_cast<double>(m.addInterval(first, Value(), "", num(m, args, 1), std::move(rest))));
    }
    if (f && args.size() >= 3) {
        std::vector<Value> rest(args.size() > 3 ? args.begin() + 3 : args.end(), args.end());
        return Value(static_cast<double>(
            m.addInterval(Value(), first, str(m, args, 1), num(m, args, 2), std::move(rest))));
    }
    return Value();
}
SPOOLMAR_NATIVE(globalClearInterval) {
    m.clearInterval(toInt32(num(m, args, 0)));
    return Value();
}
SPOOLMAR_NATIVE(globalASSetPropFlags) {
    // ASSetPropFlags(object, names (array, "a,b" or null for all), set, clear)
    Object* o = arg(args, 0).asObject();
    if (!o)
        return Value();
    int set = toInt32(num(m, args, 2)), clear = toInt32(num(m, args, 3));
    std::vector<std::string> names;
    Value list = arg(args, 1);
    if (Object* a = list.asObject(); a && a->kind() == ObjectKind::Array) {
        for (auto& v : a->elements)
            names.push_back(m.key(m.toString(v)));
    } else if (list.isString()) {
        std::string s = list.asString();
        std::size_t i = 0;
        while (i <= s.size()) {
            std::size_t j = s.find(',', i);
            if (j == std::string::npos)
                j = s.size();
            names.push_back(m.key(s.substr(i, j - i)));
            i = j + 1;
        }
    }
    bool all = list.isNullish();
    for (auto& p : o->properties())
        if (all || std::find(names.begin(), names.end(), p.key) != names.end())
            p.flags = static_cast<std::uint8_t>((p.flags & ~clear) | set) & 7;
    return Value();
}
SPOOLMAR_NATIVE(globalNothing) {
    return Value();
}
SPOOLMAR_NATIVE(globalGetVersion) {
    return Value("LNX 7,0,0,0");
}

// ------------------------------------------------------------------ AsBroadcaster

SPOOLMAR_NATIVE(broadcasterAddListener) {
    Object* o = self.asObject();
    if (!o)
        return Value(false);
    Value list = m.getMember(self, "_listeners");
    Object* a = list.asObject();
    if (!a || a->kind() != ObjectKind::Array) {
        a = m.newArray();
        m.defineValue(o, "_listeners", Value(a));
    }
    Value l = arg(args, 0);
    for (auto& v : a->elements)
        if (v == l)
            return Value(true);
    if (a->elements.size() < kMaxArrayLength)
        a->elements.push_back(l);
    return Value(true);
}
SPOOLMAR_NATIVE(broadcasterRemoveListener) {
    Object* a = m.getMember(self, "_listeners").asObject();
    if (!a || a->kind() != ObjectKind::Array)
        return Value(false);
    Value l = arg(args, 0);
    auto it = std::find(a->elements.begin(), a->elements.end(), l);
    if (it == a->elements.end())
        return Value(false);
    a->elements.erase(it);
    return Value(true);
}
SPOOLMAR_NATIVE(broadcasterBroadcastMessage) {
    Object* a = m.getMember(self, "_listeners").asObject();
    if (!a || a->kind() != ObjectKind::Array || args.empty())
        return Value();
    std::string event = str(m, args, 0);
    std::vector<Value> rest(args.begin() + 1, args.end());
    std::vector<Value> copy = a->elements;
    for (auto& l : copy) {
        if (m.stopped())
            break;
        Value fn = m.getMember(l, event);
        if (fn.isObject())
            m.call(fn, l, rest);
    }
    return Value();
}
SPOOLMAR_NATIVE(broadcasterInitialize) {
    Object* o = arg(args, 0).asObject();
    if (!o)
        return Value();
    Object* b = m.getMember(Value(m.global()), "AsBroadcaster").asObject();
    for (const char* name : {"addListener", "removeListener", "broadcastMessage"})
        m.defineValue(o, name, m.getMember(Value(b), name));
    m.defineValue(o, "_listeners", Value(m.newArray()));
    return Value();
}

} // namespace

Object* makeClass(ScriptMachine& m, const char* name, NativeFunction ctor, Object* proto) {
    Object* c = m.newFunction(ctor);
    m.defineValue(c, "prototype", Value(proto));
    m.defineValue(proto, "constructor", Value(c));
    m.defineValue(m.global(), name, Value(c));
    m.registerProto(name, proto);
    return c;
}

std::size_t stringLength(ScriptMachine& m, const std::string& s) {
    return m.version() >= 6 ? utf8Length(s) : s.size();
}

double randomUnit() {
    static std::mt19937_64 gen(0x5EEDu);
    return std::uniform_real_distribution<double>(0.0, 1.0)(gen);
}

ClipId clipOfFrom(ScriptMachine& m, const Value& v, ClipId from) {
    if (v.isString())
        return m.resolveTarget(from, v.asString());
    return m.clipOf(v);
}

void installCoreBuiltins(ScriptMachine& m, Object* objectProto, Object* functionProto) {
    Object* g = m.global();
    // Object and Function first: everything else hangs from them.
    installObjectBuiltins(m, objectProto, functionProto);
    installArrayBuiltins(m);
    installStringBuiltins(m);
    installNumberBuiltins(m);
    installDateBuiltins(m);

    Object* errorProto = m.newObject();
    makeClass(m, "Error", errorCtor, errorProto);
    m.defineMethod(errorProto, "toString", errorToString);
    m.defineValue(errorProto, "name", Value("Error"));
    m.defineValue(errorProto, "message", Value("Error"));

    struct {
        const char* name;
        NativeFunction fn;
    } globals[] = {{"int", globalInt},
                   {"isNaN", globalIsNaN},
                   {"isFinite", globalIsFinite},
                   {"parseFloat", globalParseFloat},
                   {"parseInt", globalParseInt},
                   {"escape", globalEscape},
                   {"unescape", globalUnescape},
                   {"getTimer", globalGetTimer},
                   {"random", globalRandom},
                   {"trace", globalTrace},
                   {"setInterval", globalSetInterval},
                   {"clearInterval", globalClearInterval},
                   {"ASSetPropFlags", globalASSetPropFlags},
                   {"updateAfterEvent", globalNothing},
                   {"getVersion", globalGetVersion}};
    for (auto& f : globals)
        m.defineMethod(g, f.name, f.fn);
    m.defineValue(g, "NaN", Value(kNaN));
    m.defineValue(g, "Infinity", Value(std::numeric_limits<double>::infinity()));

    Object* broadcaster = m.newObject();
    m.defineValue(g, "AsBroadcaster", Value(broadcaster));
    m.defineMethod(broadcaster, "initialize", broadcasterInitialize);
    m.defineMethod(broadcaster, "addListener", broadcasterAddListener);
    m.defineMethod(broadcaster, "removeListener", broadcasterRemoveListener);
    m.defineMethod(broadcaster, "broadcastMessage", broadcasterBroadcastMessage);
}

void ScriptMachine::installBuiltins() {
    Object* objectProto = heap_.make(ObjectKind::Plain, nullptr);
    protos_["Object"] = objectProto;
    Object* functionProto = heap_.make(ObjectKind::Plain, objectProto);
    protos_["Function"] = functionProto;
    global_ = heap_.make(ObjectKind::Plain, objectProto);
    installCoreBuiltins(*this, objectProto, functionProto);
    installMovieBuiltins(*this);
    installXmlBuiltins(*this);
    installSoundBuiltins(*this);
    installNetBuiltins(*this);
    installMenuBuiltins(*this);
    if (version_ >= 8) { // flash.geom, flash.filters and flash.display came with version 8
        installGeomBuiltins(*this);
        installMatrixBuiltins(*this);
        installFilterBuiltins(*this);
        installBitmapBuiltins(*this);
    }
}

} // namespace spoolmar::script
