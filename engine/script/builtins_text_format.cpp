// TextFormat objects as scripts make and read them, and the model's TextFormat of them.
#include "builtins_text.h"

#include "builtins.h"
#include "script_strings.h"

#include <algorithm>
#include <cmath>

namespace spoolmar::script {

namespace {

std::optional<TextAlign> alignOf(const std::string& s) {
    if (equalsNoCaseAscii(s, "left"))
        return TextAlign::Left;
    if (equalsNoCaseAscii(s, "right"))
        return TextAlign::Right;
    if (equalsNoCaseAscii(s, "center"))
        return TextAlign::Center;
    if (equalsNoCaseAscii(s, "justify"))
        return TextAlign::Justify;
    return std::nullopt;
}

} // namespace

// A finite number held to [lo, hi], or nothing.
std::optional<double> boundedScriptNumber(ScriptMachine& m, const Value& v, double lo, double hi) {
    if (v.isNullish())
        return std::nullopt;
    double n = m.toNumber(v);
    if (!std::isfinite(n))
        return std::nullopt;
    return std::clamp(n, lo, hi);
}

std::uint32_t scriptRgb(ScriptMachine& m, const Value& v) {
    return toUint32(m.toNumber(v)) & 0xFFFFFF;
}

// The members of a TextFormat object; null and undefined ones are not given.
TextFormat textFormatFrom(ScriptMachine& m, const Value& o) {
    TextFormat f;
    if (!o.isObject())
        return f;
    auto member = [&](const char* name) { return m.getMember(o, name); };
    auto text = [&](const char* name, std::optional<std::string>& to) {
        Value v = member(name);
        if (!v.isNullish())
            to = m.toString(v).substr(0, 256);
    };
    auto flag = [&](const char* name, std::optional<bool>& to) {
        Value v = member(name);
        if (!v.isNullish())
            to = m.toBoolean(v);
    };
    auto number = [&](const char* name, std::optional<double>& to, double lo, double hi) {
        if (auto n = boundedScriptNumber(m, member(name), lo, hi))
            to = *n;
    };
    text("font", f.font);
    number("size", f.size, kMinFontSize, kMaxFontSize);
    if (Value c = member("color"); !c.isNullish())
        f.color = scriptRgb(m, c);
    flag("bold", f.bold);
    flag("italic", f.italic);
    flag("underline", f.underline);
    text("url", f.url);
    text("target", f.target);
    if (Value a = member("align"); !a.isNullish())
        f.align = alignOf(m.toString(a));
    number("leftMargin", f.leftMargin, 0, 720);
    number("rightMargin", f.rightMargin, 0, 720);
    number("indent", f.indent, -720, 720);
    number("leading", f.leading, -360, 720);
    number("blockIndent", f.blockIndent, 0, 720);
    number("letterSpacing", f.letterSpacing, -100, 1000);
    flag("kerning", f.kerning);
    flag("bullet", f.bullet);
    if (Value stops = member("tabStops"); stops.isObject()) {
        std::vector<double> list;
        double n = m.toNumber(m.getMember(stops, "length"));
        for (int i = 0; std::isfinite(n) && i < n && list.size() < kMaxTabStops; ++i)
            if (auto v = boundedScriptNumber(m, m.getMember(stops, std::to_string(i)), 0, 7200))
                list.push_back(*v);
        f.tabStops = std::move(list);
    }
    return f;
}

// A TextFormat object with the members of f; those not set are null.
// f is a copy: setting a member may run a script's setter, which may remove the field it came from.
Value textFormatObject(ScriptMachine& m, TextFormat f) {
    Object* o = m.makeObject(ObjectKind::Plain, m.protoOf("TextFormat"));
    Value v(o);
    auto set = [&](const char* name, Value value) { m.setMember(v, name, value); };
    auto text = [&](const std::optional<std::string>& s) { return s ? Value(*s) : Value(Null{}); };
    auto flag = [&](const std::optional<bool>& b) { return b ? Value(*b) : Value(Null{}); };
    auto number = [&](const std::optional<double>& n) { return n ? Value(*n) : Value(Null{}); };
    set("font", text(f.font));
    set("size", number(f.size));
    set("color", f.color ? Value(static_cast<double>(*f.color)) : Value(Null{}));
    set("bold", flag(f.bold));
    set("italic", flag(f.italic));
    set("underline", flag(f.underline));
    set("url", text(f.url));
    set("target", text(f.target));
    set("align", f.align ? Value(alignName(*f.align)) : Value(Null{}));
    set("leftMargin", number(f.leftMargin));
    set("rightMargin", number(f.rightMargin));
    set("indent", number(f.indent));
    set("leading", number(f.leading));
    set("blockIndent", number(f.blockIndent));
    set("letterSpacing", number(f.letterSpacing));
    set("kerning", flag(f.kerning));
    set("bullet", flag(f.bullet));
    if (f.tabStops) {
        std::vector<Value> stops;
        for (double stop : *f.tabStops)
            stops.emplace_back(stop);
        set("tabStops", Value(m.newArray(std::move(stops))));
    } else {
        set("tabStops", Value(Null{}));
    }
    return v;
}

} // namespace spoolmar::script
