// TextField.StyleSheet: CSS styles a script parses or sets, kept on the sheet object as style objects
// (members named as scripts name them: fontSize), and the model's StyleSheet a field takes of it.
#include "builtins.h"
#include "builtins_text.h"
#include "engine/model/style_sheet.h"

#include <algorithm>

namespace spoolmar::script {

namespace {

// The sheet object's member holding its styles (name -> style object).
constexpr const char* kStylesMember = "__styles";

Object* stylesOf(ScriptMachine& m, const Value& sheet, bool make) {
    if (!sheet.isObject())
        return nullptr;
    Value held = m.getMember(sheet, kStylesMember);
    if (held.isObject())
        return held.asObject();
    if (!make)
        return nullptr;
    Object* styles = m.newObject();
    m.defineValue(sheet.asObject(), kStylesMember, Value(styles));
    return styles;
}

Object* styleObject(ScriptMachine& m, const StyleSheet::Style& style) {
    Object* o = m.newObject();
    for (const auto& [name, value] : style)
        m.setMember(Value(o), name, Value(value));
    return o;
}

// A style object's members as strings (converting them may run scripts).
StyleSheet::Style styleFrom(ScriptMachine& m, const Value& o) {
    StyleSheet::Style style;
    if (!o.isObject())
        return style;
    for (const std::string& name : m.enumerate(o.asObject())) {
        if (style.size() >= StyleSheet::kMaxProperties)
            break;
        style[name] = m.toString(m.getMember(o, name)).substr(0, 1024);
    }
    return style;
}

std::string lowerName(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

SPOOLMAR_NATIVE(styleSheetCtor) {
    stylesOf(m, self, true);
    return self;
}

// parseCSS(text): the styles it defines join the sheet; false when it does not parse.
SPOOLMAR_NATIVE(styleSheetParseCss) {
    std::string css = m.toString(arg(args, 0));
    if (!m.chargeString(css.size()))
        return Value(false);
    StyleSheet parsed;
    if (!parsed.parseCss(css))
        return Value(false);
    Object* styles = stylesOf(m, self, true);
    if (!styles)
        return Value(false);
    for (const std::string& name : parsed.names())
        m.setMember(Value(styles), name, Value(styleObject(m, *parsed.style(name))));
    return Value(true);
}

// setStyle(name, style): a copy of the style object; null or undefined removes the style.
SPOOLMAR_NATIVE(styleSheetSetStyle) {
    std::string name = lowerName(m.toString(arg(args, 0)).substr(0, 256));
    Value style = arg(args, 1);
    StyleSheet::Style copy = styleFrom(m, style);
    Object* styles = stylesOf(m, self, true);
    if (!styles || name.empty())
        return Value();
    if (style.isNullish()) {
        m.deleteMember(styles, name);
        return Value();
    }
    if (m.enumerate(styles).size() >= StyleSheet::kMaxStyles && !m.hasMember(styles, name))
        return Value();
    m.setMember(Value(styles), name, Value(styleObject(m, copy)));
    return Value();
}

// getStyle(name): a copy of the style, or null.
SPOOLMAR_NATIVE(styleSheetGetStyle) {
    std::string name = lowerName(m.toString(arg(args, 0)));
    Object* styles = stylesOf(m, self, false);
    if (!styles || !m.hasMember(styles, name))
        return Value(Null{});
    return Value(styleObject(m, styleFrom(m, m.getMember(Value(styles), name))));
}

SPOOLMAR_NATIVE(styleSheetGetStyleNames) {
    std::vector<Value> names;
    if (Object* styles = stylesOf(m, self, false))
        for (const std::string& name : m.enumerate(styles))
            names.emplace_back(name);
    return Value(m.newArray(std::move(names)));
}

SPOOLMAR_NATIVE(styleSheetClear) {
    if (self.isObject())
        m.defineValue(self.asObject(), kStylesMember, Value(m.newObject()));
    return Value();
}

// transform(style): the TextFormat the style gives.
SPOOLMAR_NATIVE(styleSheetTransform) {
    Value style = arg(args, 0);
    if (!style.isObject())
        return Value(Null{});
    return textFormatObject(m, StyleSheet::formatOf(styleFrom(m, style)));
}

// load(url): sheets are not read from files or the network here.
SPOOLMAR_NATIVE(styleSheetLoad) {
    return Value(false);
}

} // namespace

std::shared_ptr<const StyleSheet> styleSheetFrom(ScriptMachine& m, const Value& sheet) {
    Object* styles = stylesOf(m, sheet, false);
    if (!styles)
        return nullptr;
    auto out = std::make_shared<StyleSheet>();
    for (const std::string& name : m.enumerate(styles)) {
        if (out->names().size() >= StyleSheet::kMaxStyles)
            break;
        out->setStyle(name, styleFrom(m, m.getMember(Value(styles), name)));
    }
    return out;
}

void installStyleSheetBuiltins(ScriptMachine& m, Object* textFieldCtor) {
    Object* proto = m.newObject();
    Object* ctor = m.newFunction(styleSheetCtor);
    m.defineValue(ctor, "prototype", Value(proto));
    m.defineValue(proto, "constructor", Value(ctor));
    m.defineValue(textFieldCtor, "StyleSheet", Value(ctor));
    m.registerProto("TextField.StyleSheet", proto);
    m.defineMethod(proto, "parseCSS", styleSheetParseCss);
    m.defineMethod(proto, "setStyle", styleSheetSetStyle);
    m.defineMethod(proto, "getStyle", styleSheetGetStyle);
    m.defineMethod(proto, "getStyleNames", styleSheetGetStyleNames);
    m.defineMethod(proto, "clear", styleSheetClear);
    m.defineMethod(proto, "transform", styleSheetTransform);
    m.defineMethod(proto, "load", styleSheetLoad);
}

} // namespace spoolmar::script
