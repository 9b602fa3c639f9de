// TextField and TextFormat: what a field shows and how it looks, kept in the movie's TextFieldState of
// the field (the renderer draws its look).
#include "builtins_text.h"

#include "builtins.h"
#include "engine/model/text_scroll.h"
#include "script_strings.h"

#include <algorithm>
#include <cmath>

namespace spoolmar::script {

namespace {

TextFieldState* stateOf(ScriptMachine& m, ClipId field) {
    return m.roles().text.textField(field, true);
}

// A character index from a script, held to [0, length].
size_t indexOf(double n, size_t length) {
    if (!std::isfinite(n) || n < 0)
        return 0;
    return static_cast<size_t>(std::min(n, static_cast<double>(length)));
}

// new TextFormat(font, size, color, bold, italic, underline, url, target, align, leftMargin,
// rightMargin, indent, leading): what is not given is null.
SPOOLMAR_NATIVE(textFormatCtor) {
    static const char* names[] = {"font",        "size",   "color",  "bold",  "italic",
                                  "underline",   "url",    "target", "align", "leftMargin",
                                  "rightMargin", "indent", "leading"};
    if (!self.isObject())
        return Value();
    for (size_t i = 0; i < std::size(names); ++i) {
        Value v = arg(args, i);
        m.setMember(self, names[i], v.isUndefined() ? Value(Null{}) : v);
    }
    return self;
}

// setTextFormat(fmt), setTextFormat(index, fmt), setTextFormat(begin, end, fmt). The arguments are
// converted before the field is looked up: a conversion may run a script that removes the field.
SPOOLMAR_NATIVE(fieldSetTextFormat) {
    ClipId c = m.clipOf(self);
    if (!c || args.empty() || !stateOf(m, c))
        return Value();
    TextFormat f = textFormatFrom(m, args.back());
    std::optional<double> begin, end;
    if (args.size() >= 2)
        begin = m.toNumber(args[0]);
    if (args.size() >= 3)
        end = m.toNumber(args[1]);
    TextFieldState* s = stateOf(m, c);
    if (!s)
        return Value();
    StyledText& text = s->look->text;
    size_t n = text.length();
    if (!begin) {
        text.setFormatAll(f);
    } else {
        size_t from = indexOf(*begin, n);
        text.setFormat(from, end ? indexOf(*end, n) : from + 1, f);
    }
    m.chargeString(n);
    m.roles().text.textFieldChanged(c);
    return Value();
}

// getTextFormat(), getTextFormat(index), getTextFormat(begin, end): members that differ over the
// range are null.
SPOOLMAR_NATIVE(fieldGetTextFormat) {
    ClipId c = m.clipOf(self);
    std::optional<double> begin, end;
    if (!args.empty())
        begin = m.toNumber(args[0]);
    if (args.size() >= 2)
        end = m.toNumber(args[1]);
    TextFieldState* s = c ? stateOf(m, c) : nullptr;
    if (!s)
        return Value();
    const StyledText& text = s->look->text;
    if (text.empty())
        return textFormatObject(m, s->newFormat); // what text put in would take
    size_t n = text.length();
    size_t from = begin ? indexOf(*begin, n) : 0;
    size_t to = !begin ? n : end ? indexOf(*end, n) : from + 1;
    return textFormatObject(m, text.formatOf(from, to));
}

SPOOLMAR_NATIVE(fieldSetNewTextFormat) {
    ClipId c = m.clipOf(self);
    if (!c || !stateOf(m, c))
        return Value();
    TextFormat f = textFormatFrom(m, arg(args, 0));
    if (TextFieldState* s = stateOf(m, c))
        s->newFormat.apply(f);
    return Value();
}

SPOOLMAR_NATIVE(fieldGetNewTextFormat) {
    ClipId c = m.clipOf(self);
    TextFieldState* s = c ? stateOf(m, c) : nullptr;
    return s ? textFormatObject(m, s->newFormat) : Value();
}

SPOOLMAR_NATIVE(fieldRemove) {
    if (ClipId c = m.clipOf(self))
        m.roles().instances.removeClip(c);
    return Value();
}

SPOOLMAR_NATIVE(fieldGetDepth) {
    ClipId c = m.clipOf(self);
    return c ? Value(static_cast<double>(m.roles().instances.depthOf(c))) : Value();
}

enum class Prop {
    Text,
    HtmlText,
    Html,
    TextColor,
    Background,
    BackgroundColor,
    Border,
    BorderColor,
    AutoSize,
    WordWrap,
    Multiline,
    Selectable,
    Type,
    Variable,
    MaxChars,
    Length,
    TextWidth,
    TextHeight,
    EmbedFonts,
    Password,
    Scroll,
    MaxScroll,
    BottomScroll,
    HScroll,
    MaxHScroll,
    Restrict,
    CondenseWhite,
    AntiAliasType,
    GridFitType,
    Thickness,
    Sharpness,
};

std::optional<Prop> propOf(std::string_view name) {
    static const std::pair<const char*, Prop> names[] = {
        {"text", Prop::Text},
        {"htmlText", Prop::HtmlText},
        {"html", Prop::Html},
        {"textColor", Prop::TextColor},
        {"background", Prop::Background},
        {"backgroundColor", Prop::BackgroundColor},
        {"border", Prop::Border},
        {"borderColor", Prop::BorderColor},
        {"autoSize", Prop::AutoSize},
        {"wordWrap", Prop::WordWrap},
        {"multiline", Prop::Multiline},
        {"selectable", Prop::Selectable},
        {"type", Prop::Type},
        {"variable", Prop::Variable},
        {"maxChars", Prop::MaxChars},
        {"restrict", Prop::Restrict},
        {"length", Prop::Length},
        {"textWidth", Prop::TextWidth},
        {"textHeight", Prop::TextHeight},
        {"embedFonts", Prop::EmbedFonts},
        {"password", Prop::Password},
        {"condenseWhite", Prop::CondenseWhite},
        {"scroll", Prop::Scroll},
        {"maxscroll", Prop::MaxScroll},
        {"bottomScroll", Prop::BottomScroll},
        {"hscroll", Prop::HScroll},
        {"maxhscroll", Prop::MaxHScroll},
        {"antiAliasType", Prop::AntiAliasType},
        {"gridFitType", Prop::GridFitType},
        {"thickness", Prop::Thickness},
        {"sharpness", Prop::Sharpness},
    };
    for (auto& [n, p] : names)
        if (equalsNoCaseAscii(name, n))
            return p;
    return std::nullopt;
}

const char* autoSizeName(AutoSize a) {
    switch (a) {
    case AutoSize::Left:
        return "left";
    case AutoSize::Center:
        return "center";
    case AutoSize::Right:
        return "right";
    default:
        return "none";
    }
}

} // namespace

bool textFieldGet(ScriptMachine& m, ClipId field, std::string_view name, Value& out) {
    auto prop = propOf(name);
    if (!prop)
        return false;
    TextFields& fields = m.roles().text;
    if (*prop == Prop::Text) {
        out = Value(fields.textOf(field));
        return true;
    }
    TextFieldState* s = fields.textField(field, *prop != Prop::HtmlText);
    if (*prop == Prop::HtmlText) {
        out = Value(s && s->html ? s->look->text.html() : fields.textOf(field));
        return true;
    }
    if (!s)
        return false;
    const TextFieldLook& look = *s->look;
    auto laid = [&] {
        m.charge(look.text.length() * 4); // laying the text out costs in proportion to its length
        return fields.layoutField(field);
    };
    switch (*prop) {
    case Prop::Html:
        out = Value(s->html);
        break;
    case Prop::TextColor:
        out = Value(static_cast<double>(
            (look.text.empty() ? s->newFormat : look.text.formatOf(0, 1)).color.value_or(0)));
        break;
    case Prop::Background:
        out = Value(look.background);
        break;
    case Prop::BackgroundColor:
        out = Value(static_cast<double>(look.backgroundColor));
        break;
    case Prop::Border:
        out = Value(look.border);
        break;
    case Prop::BorderColor:
        out = Value(static_cast<double>(look.borderColor));
        break;
    case Prop::AutoSize:
        out = Value(autoSizeName(s->autoSize));
        break;
    case Prop::WordWrap:
        out = Value(look.wordWrap);
        break;
    case Prop::Multiline:
        out = Value(look.multiline);
        break;
    case Prop::Selectable:
        out = Value(s->selectable);
        break;
    case Prop::Type:
        out = Value(s->input ? "input" : "dynamic");
        break;
    case Prop::Variable:
        out = s->variable.empty() ? Value(Null{}) : Value(s->variable);
        break;
    case Prop::MaxChars:
        out = s->maxChars ? Value(s->maxChars) : Value(Null{});
        break;
    case Prop::Restrict:
        out = s->restrict ? Value(*s->restrict) : Value(Null{});
        break;
    case Prop::Length:
        out = Value(static_cast<double>(look.text.length()));
        break;
    case Prop::TextWidth:
        out = Value(std::round(laid().width) / 20);
        break;
    case Prop::TextHeight:
        out = Value(std::round(laid().height) / 20);
        break;
    case Prop::EmbedFonts:
        out = Value(look.embedFonts);
        break;
    case Prop::Password:
        out = Value(look.password);
        break;
    case Prop::CondenseWhite:
        out = Value(s->condenseWhite);
        break;
    case Prop::AntiAliasType:
        out = Value(look.advancedAntiAlias ? "advanced" : "normal");
        break;
    case Prop::GridFitType:
        out = Value(look.gridFit == 1 ? "pixel" : look.gridFit == 2 ? "subpixel" : "none");
        break;
    case Prop::Thickness:
        out = Value(static_cast<double>(look.thickness));
        break;
    case Prop::Sharpness:
        out = Value(static_cast<double>(look.sharpness));
        break;
    case Prop::Scroll:
        out = Value(static_cast<double>(look.scrollLine + 1));
        break;
    case Prop::MaxScroll:
        out = Value(static_cast<double>(maxScrollOf(laid(), visibleHeightOf(look))));
        break;
    case Prop::BottomScroll:
        out = Value(static_cast<double>(bottomScrollOf(laid(), look.scrollLine + 1, visibleHeightOf(look))));
        break;
    case Prop::HScroll:
        out = Value(std::round(look.scrollX / 20));
        break;
    case Prop::MaxHScroll:
        out = Value(std::round(maxHScrollOf(laid(), look) / 20));
        break;
    default:
        out = Value(0);
        break;
    }
    return true;
}

bool textFieldSet(ScriptMachine& m, ClipId field, std::string_view name, const Value& v) {
    if (equalsNoCaseAscii(name, "styleSheet")) {
        // The field takes the sheet's styles as they are now; the object itself is kept as an ordinary
        // member (false), so reading the property gives it back.
        std::shared_ptr<const StyleSheet> sheet = styleSheetFrom(m, v);
        if (TextFieldState* s = m.roles().text.textField(field, true)) {
            s->styleSheet = std::move(sheet);
            if (s->html) {
                s->setText(std::string(s->source), true);
                m.roles().text.textFieldChanged(field);
            }
        }
        return false;
    }
    auto prop = propOf(name);
    if (!prop)
        return false;
    TextFields& fields = m.roles().text;
    if (*prop == Prop::Text || *prop == Prop::HtmlText) {
        std::string text = m.toString(v);
        m.chargeString(text.size());
        fields.setText(field, text);
        TextFieldState* s = fields.textField(field, false);
        if (*prop == Prop::HtmlText && s && s->html) {
            s->setText(text, true);
            fields.textFieldChanged(field);
        }
        return true;
    }
    // The value is converted before the field is looked up: a conversion may run a script (valueOf,
    // toString) that removes the field.
    bool flag = false;
    std::uint32_t rgb = 0;
    int count = 0;
    std::string str;
    switch (*prop) {
    case Prop::TextColor:
    case Prop::BackgroundColor:
    case Prop::BorderColor:
        rgb = scriptRgb(m, v);
        break;
    case Prop::AutoSize:
        str = v.isBoolean() ? (v.asBoolean() ? "left" : "none") : m.toString(v);
        break;
    case Prop::Type:
    case Prop::AntiAliasType:
    case Prop::GridFitType:
        str = m.toString(v);
        break;
    case Prop::Thickness:
    case Prop::Sharpness: {
        double n = m.toNumber(v);
        if (!std::isfinite(n))
            return true;
        count = static_cast<int>(std::clamp(n, *prop == Prop::Thickness ? -200.0 : -400.0,
                                            *prop == Prop::Thickness ? 200.0 : 400.0));
        break;
    }
    case Prop::Variable:
        str = v.isNullish() ? std::string() : m.toString(v).substr(0, 1024);
        break;
    case Prop::MaxChars:
        count = static_cast<int>(boundedScriptNumber(m, v, 0, 65535).value_or(0));
        break;
    case Prop::Restrict:
        str = v.isNullish() ? std::string() : m.toString(v).substr(0, 4096);
        flag = !v.isNullish();
        break;
    case Prop::Scroll:
    case Prop::HScroll: {
        double n = m.toNumber(v);
        if (!std::isfinite(n))
            return true; // NaN leaves it
        count = static_cast<int>(std::clamp(n, -1e6, 1e6));
        break;
    }
    default:
        flag = m.toBoolean(v);
        break;
    }
    TextFieldState* s = fields.textField(field, true);
    if (!s)
        return false;
    TextFieldLook& look = *s->look;
    switch (*prop) {
    case Prop::Html:
        s->html = flag;
        break;
    case Prop::TextColor: {
        TextFormat f;
        f.color = rgb;
        look.text.setFormatAll(f);
        s->newFormat.apply(f);
        break;
    }
    case Prop::Background:
        look.background = flag;
        break;
    case Prop::BackgroundColor:
        look.backgroundColor = rgb;
        break;
    case Prop::Border:
        look.border = flag;
        break;
    case Prop::BorderColor:
        look.borderColor = rgb;
        break;
    case Prop::AutoSize:
        s->autoSize = equalsNoCaseAscii(str, "left")     ? AutoSize::Left
                      : equalsNoCaseAscii(str, "center") ? AutoSize::Center
                      : equalsNoCaseAscii(str, "right")  ? AutoSize::Right
                                                         : AutoSize::None;
        break;
    case Prop::WordWrap:
        look.wordWrap = flag;
        break;
    case Prop::Multiline:
        look.multiline = flag;
        break;
    case Prop::Selectable:
        s->selectable = flag;
        break;
    case Prop::Type:
        if (equalsNoCaseAscii(str, "input") || equalsNoCaseAscii(str, "dynamic"))
            s->input = equalsNoCaseAscii(str, "input");
        break;
    case Prop::Variable:
        s->variable = std::move(str);
        break;
    case Prop::MaxChars:
        s->maxChars = count;
        break;
    case Prop::Restrict:
        s->restrict = flag ? std::optional<std::string>(std::move(str)) : std::nullopt;
        break;
    case Prop::Scroll: {
        m.charge(look.text.length() * 4);
        TextLayout laid = fields.layoutField(field);
        look.scrollLine = static_cast<size_t>(std::clamp<long>(
                              count, 1, static_cast<long>(maxScrollOf(laid, visibleHeightOf(look))))) -
                          1;
        break;
    }
    case Prop::HScroll: {
        m.charge(look.text.length() * 4);
        TextLayout laid = fields.layoutField(field);
        look.scrollX = std::clamp(count * 20.0, 0.0, maxHScrollOf(laid, look));
        break;
    }
    case Prop::EmbedFonts:
        look.embedFonts = flag;
        break;
    case Prop::Password:
        look.password = flag;
        break;
    case Prop::CondenseWhite:
        s->condenseWhite = flag;
        break;
    case Prop::AntiAliasType:
        if (equalsNoCaseAscii(str, "advanced") || equalsNoCaseAscii(str, "normal"))
            look.advancedAntiAlias = equalsNoCaseAscii(str, "advanced");
        break;
    case Prop::GridFitType:
        if (equalsNoCaseAscii(str, "none"))
            look.gridFit = 0;
        else if (equalsNoCaseAscii(str, "pixel"))
            look.gridFit = 1;
        else if (equalsNoCaseAscii(str, "subpixel"))
            look.gridFit = 2;
        break;
    case Prop::Thickness:
        look.thickness = static_cast<float>(count);
        break;
    case Prop::Sharpness:
        look.sharpness = static_cast<float>(count);
        break;
    default:
        return true; // read only
    }
    fields.textFieldChanged(field);
    return true;
}

void installTextBuiltins(ScriptMachine& m, Object* textProto) {
    m.defineMethod(textProto, "setTextFormat", fieldSetTextFormat);
    m.defineMethod(textProto, "getTextFormat", fieldGetTextFormat);
    m.defineMethod(textProto, "setNewTextFormat", fieldSetNewTextFormat);
    m.defineMethod(textProto, "getNewTextFormat", fieldGetNewTextFormat);
    m.defineMethod(textProto, "removeTextField", fieldRemove);
    m.defineMethod(textProto, "getDepth", fieldGetDepth);

    Object* formatProto = m.newObject();
    Object* fieldCtor = m.getMember(Value(m.global()), "TextField").asObject();
    makeClass(m, "TextFormat", textFormatCtor, formatProto);
    installTextMeasureBuiltins(m, fieldCtor, formatProto);
    if (fieldCtor)
        installStyleSheetBuiltins(m, fieldCtor);
}

} // namespace spoolmar::script
