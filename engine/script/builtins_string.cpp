// The built-in String: its methods, over characters from version 6 and bytes before.
#include "builtins.h"
#include "script_limits.h"
#include "script_strings.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace spoolmar::script {

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

double num(ScriptMachine& m, std::span<const Value> args, std::size_t i) {
    return m.toNumber(arg(args, i));
}
std::string str(ScriptMachine& m, std::span<const Value> args, std::size_t i) {
    return m.toString(arg(args, i));
}

// ------------------------------------------------------------------ String

// The string a method was called on; its copy is charged as the bytes it touches.
std::string thisString(ScriptMachine& m, const Value& self) {
    if (self.isString())
        return m.chargeString(self.asString().size()) ? self.asString() : std::string();
    if (Object* o = self.asObject(); o && o->kind() == ObjectKind::String && o->primitive.isString())
        return m.chargeString(o->primitive.asString().size()) ? o->primitive.asString() : std::string();
    return m.toString(self);
}

// Characters of a string: code points from version 6, bytes before.
std::u32string chars(ScriptMachine& m, const std::string& s) {
    std::u32string r(s.size(), U'\0');
    bool ascii = true;
    for (std::size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        ascii &= c < 0x80;
        r[i] = c;
    }
    if (ascii || m.version() < 6) {
        m.chargeString(s.size() * 4); // a character is four bytes wide
        return r;
    }
    m.chargeString(s.size() * 8); // decoding costs more than widening
    r.clear();
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        char32_t cp = extra == 0 ? c : (c & (0x3F >> extra));
        std::size_t j = 1;
        for (; j <= static_cast<std::size_t>(extra) && i + j < s.size() &&
               (static_cast<unsigned char>(s[i + j]) & 0xC0) == 0x80;
             ++j)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + j]) & 0x3F);
        if (j <= static_cast<std::size_t>(extra))
            cp = c; // a broken sequence reads as its first byte
        r.push_back(cp);
        i += j;
    }
    return r;
}
std::string fromChars(ScriptMachine& m, std::u32string_view c) {
    std::string r;
    if (!m.chargeString(c.size() * 4))
        return r;
    for (char32_t ch : c) {
        if (m.version() < 6)
            r.push_back(static_cast<char>(ch & 0xFF));
        else
            r += codePointToUtf8(ch);
    }
    return r;
}

SPOOLMAR_NATIVE(stringCtor) {
    std::string s = args.empty() ? std::string() : str(m, args, 0);
    if (Object* o = self.asObject();
        o && o->kind() == ObjectKind::Plain && o->proto() == m.protoOf("String")) {
        Object* w = m.toObject(Value(s));
        return Value(w);
    }
    return Value(s);
}
SPOOLMAR_NATIVE(stringToString) {
    return Value(thisString(m, self));
}
SPOOLMAR_NATIVE(stringCharAt) {
    auto c = chars(m, thisString(m, self));
    double i = toIntegerValue(num(m, args, 0));
    if (i < 0 || i >= static_cast<double>(c.size()))
        return Value("");
    return Value(fromChars(m, std::u32string_view(c).substr(static_cast<std::size_t>(i), 1)));
}
SPOOLMAR_NATIVE(stringCharCodeAt) {
    auto c = chars(m, thisString(m, self));
    double i = toIntegerValue(num(m, args, 0));
    if (i < 0 || i >= static_cast<double>(c.size()))
        return Value(kNaN);
    return Value(static_cast<double>(c[static_cast<std::size_t>(i)]));
}
SPOOLMAR_NATIVE(stringIndexOf) {
    auto c = chars(m, thisString(m, self));
    auto n = chars(m, str(m, args, 0));
    double from = args.size() > 1 ? toIntegerValue(num(m, args, 1)) : 0;
    std::size_t f = static_cast<std::size_t>(std::clamp(from, 0.0, static_cast<double>(c.size())));
    // A search compares up to every needle character at every place in the string.
    if (!m.chargeString((c.size() - f) * 4 * std::max<std::size_t>(1, std::min<std::size_t>(n.size(), 64))))
        return Value(-1.0);
    auto pos = c.find(n, f);
    return Value(pos == std::u32string::npos ? -1.0 : static_cast<double>(pos));
}
SPOOLMAR_NATIVE(stringLastIndexOf) {
    auto c = chars(m, thisString(m, self));
    auto n = chars(m, str(m, args, 0));
    std::size_t f = std::u32string::npos;
    if (args.size() > 1) {
        double from = toIntegerValue(num(m, args, 1));
        if (from < 0)
            return Value(-1.0);
        f = static_cast<std::size_t>(std::min(from, static_cast<double>(c.size())));
    }
    if (!m.chargeString(std::min(f, c.size()) * 4 *
                        std::max<std::size_t>(1, std::min<std::size_t>(n.size(), 64))))
        return Value(-1.0);
    auto pos = c.rfind(n, f);
    return Value(pos == std::u32string::npos ? -1.0 : static_cast<double>(pos));
}
SPOOLMAR_NATIVE(stringSubstr) {
    auto c = chars(m, thisString(m, self));
    std::size_t b = relativeIndex(num(m, args, 0), c.size());
    double count = args.size() > 1 && !args[1].isUndefined() ? toIntegerValue(num(m, args, 1))
                                                             : static_cast<double>(c.size());
    if (count <= 0)
        return Value("");
    std::size_t n = static_cast<std::size_t>(std::min(count, static_cast<double>(c.size() - b)));
    return Value(fromChars(m, std::u32string_view(c).substr(b, n)));
}
SPOOLMAR_NATIVE(stringSubstring) {
    auto c = chars(m, thisString(m, self));
    auto clampIndex = [&](double v) {
        if (std::isnan(v) || v < 0)
            return std::size_t{0};
        return static_cast<std::size_t>(std::min(std::trunc(v), static_cast<double>(c.size())));
    };
    std::size_t b = clampIndex(num(m, args, 0));
    std::size_t e = args.size() > 1 && !args[1].isUndefined() ? clampIndex(num(m, args, 1)) : c.size();
    if (b > e)
        std::swap(b, e);
    return Value(fromChars(m, std::u32string_view(c).substr(b, e - b)));
}
SPOOLMAR_NATIVE(stringSlice) {
    auto c = chars(m, thisString(m, self));
    std::size_t b = relativeIndex(num(m, args, 0), c.size());
    std::size_t e =
        args.size() > 1 && !args[1].isUndefined() ? relativeIndex(num(m, args, 1), c.size()) : c.size();
    if (e <= b)
        return Value("");
    return Value(fromChars(m, std::u32string_view(c).substr(b, e - b)));
}
SPOOLMAR_NATIVE(stringSplit) {
    std::string s = thisString(m, self);
    std::vector<Value> out;
    if (args.empty() || args[0].isUndefined()) {
        out.push_back(Value(s));
        return Value(m.newArray(std::move(out)));
    }
    std::string sep = str(m, args, 0);
    std::size_t limit = kMaxArrayLength;
    if (args.size() > 1 && !args[1].isUndefined()) {
        double l = num(m, args, 1);
        limit = std::isnan(l) || l < 0
                    ? 0
                    : static_cast<std::size_t>(std::min(l, static_cast<double>(kMaxArrayLength)));
    }
    if (!m.chargeString(s.size() * std::max<std::size_t>(1, std::min<std::size_t>(sep.size(), 64))))
        return Value();
    if (sep.empty()) {
        auto c = chars(m, s);
        for (std::size_t i = 0; i < c.size() && out.size() < limit; ++i)
            out.push_back(Value(fromChars(m, std::u32string_view(c).substr(i, 1))));
    } else {
        std::size_t i = 0;
        while (out.size() < limit && m.charge(1)) {
            std::size_t j = s.find(sep, i);
            if (j == std::string::npos) {
                out.push_back(Value(s.substr(i)));
                break;
            }
            out.push_back(Value(s.substr(i, j - i)));
            i = j + sep.size();
        }
    }
    if (!m.chargeElements(out.size()))
        return Value();
    return Value(m.newArray(std::move(out)));
}
SPOOLMAR_NATIVE(stringToUpperCase) {
    std::string s = thisString(m, self);
    return m.chargeString(s.size()) ? Value(asciiUpper(s)) : Value();
}
SPOOLMAR_NATIVE(stringToLowerCase) {
    std::string s = thisString(m, self);
    return m.chargeString(s.size()) ? Value(asciiLower(s)) : Value();
}
SPOOLMAR_NATIVE(stringConcat) {
    std::string s = thisString(m, self);
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string more = str(m, args, i);
        if (s.size() + more.size() > kMaxStringBytes) {
            m.stop("string");
            return Value();
        }
        if (!m.chargeString(s.size() + more.size()))
            return Value();
        s += more;
    }
    return Value(s);
}
SPOOLMAR_NATIVE(stringFromCharCode) {
    std::string s;
    for (std::size_t i = 0; i < args.size(); ++i) {
        double c = toIntegerValue(num(m, args, i));
        auto cp = static_cast<std::uint32_t>(std::clamp(c, 0.0, 1114111.0));
        if (i % kStringBytesPerStep == 0 && !m.charge(1))
            return Value();
        s += m.version() < 6 ? std::string(1, static_cast<char>(cp & 0xFF)) : codePointToUtf8(cp);
    }
    return Value(s);
}

} // namespace

void installStringBuiltins(ScriptMachine& m) {
    Object* stringProto = m.newObject();
    Object* stringCtorFn = makeClass(m, "String", stringCtor, stringProto);
    m.defineMethod(stringProto, "toString", stringToString);
    m.defineMethod(stringProto, "valueOf", stringToString);
    m.defineMethod(stringProto, "charAt", stringCharAt);
    m.defineMethod(stringProto, "charCodeAt", stringCharCodeAt);
    m.defineMethod(stringProto, "indexOf", stringIndexOf);
    m.defineMethod(stringProto, "lastIndexOf", stringLastIndexOf);
    m.defineMethod(stringProto, "substr", stringSubstr);
    m.defineMethod(stringProto, "substring", stringSubstring);
    m.defineMethod(stringProto, "slice", stringSlice);
    m.defineMethod(stringProto, "split", stringSplit);
    m.defineMethod(stringProto, "toUpperCase", stringToUpperCase);
    m.defineMethod(stringProto, "toLowerCase", stringToLowerCase);
    m.defineMethod(stringProto, "concat", stringConcat);
    m.defineMethod(stringCtorFn, "fromCharCode", stringFromCharCode);
}

} // namespace spoolmar::script
