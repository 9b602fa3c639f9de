// flash.text.TextField: its text, HTML, formats, box, rules and measures, over the field state the
// movie's As3TextFields keep for it.
#include "engine/avm2/flash/flash_text.h"

#include <algorithm>
#include <cmath>

#include "engine/avm2/flash/as3_text_fields.h"
#include "engine/avm2/flash/flash_args.h"
#include "engine/model/movie.h"

namespace spoolmar::avm2::flash {

// The field of a TextField object, made on first need (a subclass whose constructor did not run ours).
As3TextField& textFieldOf(Machine& m, Value self) {
    As3Movie& mv = As3Movie::of(m);
    HostRecord* r = mv.record(self);
    if (!r)
        m.throwError(m.builtins().typeError, "Not a TextField.", 1034);
    const uint32_t index = uint32_t(r - &mv.recordAt(0));
    if (As3TextField* f = mv.textFields().field(index))
        return *f;
    As3TextField* f = mv.textFields().make(index, nullptr, nullptr, &mv.player().movie());
    if (!f)
        m.stop("the movie made more than " + std::to_string(As3TextFields::kMaxMadeFields) + " text fields");
    mv.recordAt(index).shows = f->made.get();
    return *f;
}

void textFieldChanged(Machine& m, Value self) {
    As3Movie::of(m).textFields().changed(textFieldOf(m, self));
}

namespace {

constexpr double kTwips = 20;

As3TextField& fieldOf(Machine& m, Value self) {
    return textFieldOf(m, self);
}

script::TextFieldState& stateOf(Machine& m, Value self) {
    return fieldOf(m, self).state;
}

void changed(Machine& m, Value self) {
    As3Movie::of(m).textFields().changed(fieldOf(m, self));
}

Value textFieldConstruct(Machine& m, Value self, std::span<const Value>) {
    As3Movie& mv = As3Movie::of(m);
    if (!self.isObject())
        return self;
    HostRecord* existing = mv.record(self);
    const uint32_t index = existing ? uint32_t(existing - &mv.recordAt(0)) : mv.newRecord(self.o);
    const EditTextCharacter* edit = nullptr;
    const FontCharacter* font = nullptr;
    const Movie* movie = &mv.player().movie();
    if (InstanceId bound = mv.takeBinding(self)) {
        mv.bind(index, bound);
        if (Instance* i = mv.player().find(bound); i && (edit = as<EditTextCharacter>(i->character))) {
            if (i->characterMovie())
                movie = i->characterMovie();
            font = edit->hasFont ? movie->get<FontCharacter>(edit->fontId) : nullptr;
        }
    }
    As3TextField* f = mv.textFields().make(index, edit, font, movie);
    if (!f)
        m.stop("the movie made more than " + std::to_string(As3TextFields::kMaxMadeFields) + " text fields");
    if (f->made)
        mv.recordAt(index).shows = f->made.get();
    if (!f->state.look->text.images().empty()) {
        placeFieldImages(m, *f);
        mv.textFields().changed(*f);
    }
    return self;
}

// --- Text ---

Value getText(Machine& m, Value self, std::span<const Value>) {
    return m.str(stateOf(m, self).look->text.plain());
}
Value setText(Machine& m, Value self, std::span<const Value> args) {
    script::TextFieldState& s = stateOf(m, self);
    s.html = false;
    s.setText(textArg(m, args, 0), false);
    changed(m, self);
    return Value();
}
Value getHtmlText(Machine& m, Value self, std::span<const Value>) {
    return m.str(stateOf(m, self).look->text.html());
}
Value setHtmlText(Machine& m, Value self, std::span<const Value> args) {
    script::TextFieldState& s = stateOf(m, self);
    refreshFieldSheet(m, self, s);
    s.html = true;
    s.setText(textArg(m, args, 0), true);
    placeFieldImages(m, fieldOf(m, self));
    changed(m, self);
    return Value();
}
Value appendText(Machine& m, Value self, std::span<const Value> args) {
    script::TextFieldState& s = stateOf(m, self);
    // The text keeps its formats; what is added takes the format of the last character.
    StyledText& text = s.look->text;
    const size_t before = text.length();
    std::vector<TextRun> runs = text.runs();
    text.setPlain(text.plain() + textArg(m, args, 0), s.newFormat);
    size_t at = 0;
    for (const TextRun& r : runs) {
        text.setFormat(at, at + r.text.size(), r.format);
        at += r.text.size();
    }
    if (!runs.empty() && text.length() > before)
        text.setFormat(before, text.length(), runs.back().format);
    s.source = text.plain();
    changed(m, self);
    return Value();
}
Value getLength(Machine& m, Value self, std::span<const Value>) {
    return Value::integer(int32_t(stateOf(m, self).look->text.length()));
}

// --- Looks ---

Value getTextColor(Machine& m, Value self, std::span<const Value>) {
    const script::TextFieldState& s = stateOf(m, self);
    TextFormat f = s.look->text.formatOf(0, 0);
    return Value::uinteger(f.color.value_or(s.newFormat.color.value_or(0)));
}
Value setTextColor(Machine& m, Value self, std::span<const Value> args) {
    script::TextFieldState& s = stateOf(m, self);
    TextFormat f;
    f.color = m.toUInt32(arg(args, 0)) & 0xFFFFFF;
    s.look->text.setFormatAll(f);
    s.newFormat.apply(f);
    changed(m, self);
    return Value();
}

template <bool TextFieldLook::*Member> Value lookFlag(Machine& m, Value self, std::span<const Value>) {
    return Value::boolean((*stateOf(m, self).look).*Member);
}
template <bool TextFieldLook::*Member>
Value setLookFlag(Machine& m, Value self, std::span<const Value> args) {
    (*stateOf(m, self).look).*Member = toBoolean(arg(args, 0));
    changed(m, self);
    return Value();
}
template <uint32_t TextFieldLook::*Member> Value lookColor(Machine& m, Value self, std::span<const Value>) {
    return Value::uinteger((*stateOf(m, self).look).*Member);
}
template <uint32_t TextFieldLook::*Member>
Value setLookColor(Machine& m, Value self, std::span<const Value> args) {
    (*stateOf(m, self).look).*Member = m.toUInt32(arg(args, 0)) & 0xFFFFFF;
    changed(m, self);
    return Value();
}
template <bool script::TextFieldState::*Member>
Value stateFlag(Machine& m, Value self, std::span<const Value>) {
    return Value::boolean(stateOf(m, self).*Member);
}
template <bool script::TextFieldState::*Member>
Value setStateFlag(Machine& m, Value self, std::span<const Value> args) {
    stateOf(m, self).*Member = toBoolean(arg(args, 0));
    changed(m, self);
    return Value();
}

Value getAutoSize(Machine& m, Value self, std::span<const Value>) {
    switch (stateOf(m, self).autoSize) {
    case script::AutoSize::Left:
        return m.str("left");
    case script::AutoSize::Center:
        return m.str("center");
    case script::AutoSize::Right:
        return m.str("right");
    case script::AutoSize::None:
        break;
    }
    return m.str("none");
}
Value setAutoSize(Machine& m, Value self, std::span<const Value> args) {
    const std::string v = textArg(m, args, 0);
    script::AutoSize a = script::AutoSize::None;
    if (v == "left")
        a = script::AutoSize::Left;
    else if (v == "center")
        a = script::AutoSize::Center;
    else if (v == "right")
        a = script::AutoSize::Right;
    else if (v != "none")
        m.throwError(m.builtins().argumentError, "Parameter autoSize must be one of the accepted values.",
                     2008);
    stateOf(m, self).autoSize = a;
    changed(m, self);
    return Value();
}

Value getType(Machine& m, Value self, std::span<const Value>) {
    return m.str(stateOf(m, self).input ? "input" : "dynamic");
}
Value setType(Machine& m, Value self, std::span<const Value> args) {
    const std::string v = textArg(m, args, 0);
    if (v != "input" && v != "dynamic")
        m.throwError(m.builtins().argumentError, "Parameter type must be one of the accepted values.", 2008);
    stateOf(m, self).input = v == "input";
    changed(m, self);
    return Value();
}
Value getMaxChars(Machine& m, Value self, std::span<const Value>) {
    return Value::integer(stateOf(m, self).maxChars);
}
Value setMaxChars(Machine& m, Value self, std::span<const Value> args) {
    stateOf(m, self).maxChars = std::max(0, m.toInt32(arg(args, 0)));
    return Value();
}
Value getRestrict(Machine& m, Value self, std::span<const Value>) {
    const auto& r = stateOf(m, self).restrict;
    return r ? m.str(*r) : Value::null();
}
Value setRestrict(Machine& m, Value self, std::span<const Value> args) {
    Value v = arg(args, 0);
    stateOf(m, self).restrict = v.isNullish() ? std::nullopt : std::optional<std::string>(m.toUtf8(v));
    return Value();
}

Value getMouseWheelEnabled(Machine& m, Value self, std::span<const Value>) {
    return Value::boolean(fieldOf(m, self).mouseWheelEnabled);
}
Value setMouseWheelEnabled(Machine& m, Value self, std::span<const Value> args) {
    fieldOf(m, self).mouseWheelEnabled = toBoolean(arg(args, 0));
    return Value();
}

// --- Anti-aliasing of embedded glyphs ---

Value getAntiAliasType(Machine& m, Value self, std::span<const Value>) {
    return m.str(stateOf(m, self).look->advancedAntiAlias ? "advanced" : "normal");
}
Value setAntiAliasType(Machine& m, Value self, std::span<const Value> args) {
    const std::string v = textArg(m, args, 0);
    if (v != "normal" && v != "advanced")
        m.throwError(m.builtins().argumentError,
                     "Parameter antiAliasType must be one of the accepted values.", 2008);
    As3TextField& f = fieldOf(m, self);
    f.state.look->advancedAntiAlias = v == "advanced";
    f.state.look->gridFit = f.state.look->advancedAntiAlias ? f.gridFitType : 0;
    changed(m, self);
    return Value();
}
Value getGridFitType(Machine& m, Value self, std::span<const Value>) {
    const uint8_t g = fieldOf(m, self).gridFitType;
    return m.str(g == 0 ? "none" : g == 2 ? "subpixel" : "pixel");
}
Value setGridFitType(Machine& m, Value self, std::span<const Value> args) {
    const std::string v = textArg(m, args, 0);
    if (v != "none" && v != "pixel" && v != "subpixel")
        m.throwError(m.builtins().argumentError, "Parameter gridFitType must be one of the accepted values.",
                     2008);
    As3TextField& f = fieldOf(m, self);
    f.gridFitType = v == "none" ? 0 : v == "pixel" ? 1 : 2;
    f.state.look->gridFit = f.state.look->advancedAntiAlias ? f.gridFitType : 0;
    changed(m, self);
    return Value();
}
// thickness from -200 to 200, sharpness from -400 to 400.
template <float TextFieldLook::*Member> Value lookAmount(Machine& m, Value self, std::span<const Value>) {
    return Value::number((*stateOf(m, self).look).*Member);
}
template <float TextFieldLook::*Member, int Limit>
Value setLookAmount(Machine& m, Value self, std::span<const Value> args) {
    const double v = m.toNumber(arg(args, 0));
    (*stateOf(m, self).look).*Member =
        std::isfinite(v) ? float(std::clamp(v, -double(Limit), double(Limit))) : 0;
    changed(m, self);
    return Value();
}

// --- Formats ---

Value setTextFormat(Machine& m, Value self, std::span<const Value> args) {
    script::TextFieldState& s = stateOf(m, self);
    if (s.styleSheet)
        m.throwError(m.builtins().error, "This method cannot be used on a text field with a style sheet.",
                     2009);
    const TextFormat f = formatFromObject(m, arg(args, 0));
    const size_t length = s.look->text.length();
    const int begin = args.size() > 1 ? m.toInt32(args[1]) : -1;
    const int end = args.size() > 2 ? m.toInt32(args[2]) : -1;
    if (begin < 0) {
        s.look->text.setFormatAll(f);
    } else {
        if (size_t(begin) > length || (end >= 0 && (end < begin || size_t(end) > length)))
            m.throwError(m.builtins().rangeError, "The supplied index is out of bounds.", 2006);
        s.look->text.setFormat(size_t(begin), end < 0 ? size_t(begin) + 1 : size_t(end), f);
    }
    changed(m, self);
    return Value();
}
Value getTextFormat(Machine& m, Value self, std::span<const Value> args) {
    script::TextFieldState& s = stateOf(m, self);
    const size_t length = s.look->text.length();
    const int begin = args.size() > 0 ? m.toInt32(args[0]) : -1;
    const int end = args.size() > 1 ? m.toInt32(args[1]) : -1;
    size_t b = begin < 0 ? 0 : size_t(begin), e = end < 0 ? (begin < 0 ? length : b + 1) : size_t(end);
    b = std::min(b, length);
    e = std::clamp(e, b, length);
    return objectFromFormat(m, As3Movie::of(m).classes().textFormat, s.look->text.formatOf(b, e));
}
Value getDefaultTextFormat(Machine& m, Value self, std::span<const Value>) {
    return objectFromFormat(m, As3Movie::of(m).classes().textFormat, stateOf(m, self).newFormat);
}
Value setDefaultTextFormat(Machine& m, Value self, std::span<const Value> args) {
    stateOf(m, self).newFormat.apply(formatFromObject(m, arg(args, 0)));
    return Value();
}

// The box, in pixels, as the field's own: width and height of the box (scaled by its matrix).
template <bool Height> Value getBoxSize(Machine& m, Value self, std::span<const Value>) {
    const Rect& b = stateOf(m, self).look->box;
    return Value::number((Height ? b.height() : b.width()) / kTwips);
}
template <bool Height> Value setBoxSize(Machine& m, Value self, std::span<const Value> args) {
    const double v = m.toNumber(arg(args, 0));
    if (!std::isfinite(v))
        return Value();
    Rect& b = stateOf(m, self).look->box;
    const int32_t twips = int32_t(std::clamp(std::round(v * kTwips), 0.0, 1e7));
    (Height ? b.ymax : b.xmax) = (Height ? b.ymin : b.xmin) + twips;
    changed(m, self);
    return Value();
}

} // namespace

void defineTextClasses(Machine& m, FlashClasses& c) {
    c.textFormat = defineTextFormatClass(m);
    c.textField->construct_ = textFieldConstruct;
    Traits* t = c.textField->instanceTraits_;
    accessorOf(m, t, "text", getText, setText);
    accessorOf(m, t, "htmlText", getHtmlText, setHtmlText);
    traitMethod(m, t, "appendText", appendText, 1);
    accessorOf(m, t, "length", getLength, nullptr);
    accessorOf(m, t, "textColor", getTextColor, setTextColor);
    accessorOf(m, t, "background", lookFlag<&TextFieldLook::background>,
               setLookFlag<&TextFieldLook::background>);
    accessorOf(m, t, "border", lookFlag<&TextFieldLook::border>, setLookFlag<&TextFieldLook::border>);
    accessorOf(m, t, "wordWrap", lookFlag<&TextFieldLook::wordWrap>, setLookFlag<&TextFieldLook::wordWrap>);
    accessorOf(m, t, "multiline", lookFlag<&TextFieldLook::multiline>,
               setLookFlag<&TextFieldLook::multiline>);
    accessorOf(m, t, "displayAsPassword", lookFlag<&TextFieldLook::password>,
               setLookFlag<&TextFieldLook::password>);
    accessorOf(m, t, "embedFonts", lookFlag<&TextFieldLook::embedFonts>,
               setLookFlag<&TextFieldLook::embedFonts>);
    accessorOf(m, t, "backgroundColor", lookColor<&TextFieldLook::backgroundColor>,
               setLookColor<&TextFieldLook::backgroundColor>);
    accessorOf(m, t, "borderColor", lookColor<&TextFieldLook::borderColor>,
               setLookColor<&TextFieldLook::borderColor>);
    accessorOf(m, t, "selectable", stateFlag<&script::TextFieldState::selectable>,
               setStateFlag<&script::TextFieldState::selectable>);
    accessorOf(m, t, "condenseWhite", stateFlag<&script::TextFieldState::condenseWhite>,
               setStateFlag<&script::TextFieldState::condenseWhite>);
    accessorOf(m, t, "autoSize", getAutoSize, setAutoSize);
    accessorOf(m, t, "mouseWheelEnabled", getMouseWheelEnabled, setMouseWheelEnabled);
    accessorOf(m, t, "antiAliasType", getAntiAliasType, setAntiAliasType);
    accessorOf(m, t, "gridFitType", getGridFitType, setGridFitType);
    accessorOf(m, t, "thickness", lookAmount<&TextFieldLook::thickness>,
               setLookAmount<&TextFieldLook::thickness, 200>);
    accessorOf(m, t, "sharpness", lookAmount<&TextFieldLook::sharpness>,
               setLookAmount<&TextFieldLook::sharpness, 400>);
    accessorOf(m, t, "type", getType, setType);
    accessorOf(m, t, "maxChars", getMaxChars, setMaxChars);
    accessorOf(m, t, "restrict", getRestrict, setRestrict);
    traitMethod(m, t, "setTextFormat", setTextFormat, 1);
    traitMethod(m, t, "getTextFormat", getTextFormat, 0);
    accessorOf(m, t, "defaultTextFormat", getDefaultTextFormat, setDefaultTextFormat);
    defineTextMeasures(m, c);
    defineTextEditing(m, c);
    defineFontClasses(m, c);
    defineStyleSheetClass(m, c);
    defineTextEventClass(m, c);
    accessorOf(m, t, "width", getBoxSize<false>, setBoxSize<false>);
    accessorOf(m, t, "height", getBoxSize<true>, setBoxSize<true>);

    ClassObject* type = m.defineClass("flash.text::TextFieldType", m.builtins().object, nullptr, nullptr);
    constantsOf(m, type, {{u"INPUT", "input"}, {u"DYNAMIC", "dynamic"}});
    ClassObject* autoSize =
        m.defineClass("flash.text::TextFieldAutoSize", m.builtins().object, nullptr, nullptr);
    constantsOf(m, autoSize,
                {{u"NONE", "none"}, {u"LEFT", "left"}, {u"CENTER", "center"}, {u"RIGHT", "right"}});
}

} // namespace spoolmar::avm2::flash
