// flash.text.StyleSheet: CSS styles a script parses or sets, kept on the sheet as style objects
// (properties named as scripts name them: fontSize), and TextField.styleSheet, which styles the
// field's HTML with the model's StyleSheet made of them (a field with a sheet takes no typing).
#include <algorithm>
#include <cctype>

#include "engine/avm2/conversions.h"
#include "engine/avm2/flash/as3_text_fields.h"
#include "engine/avm2/flash/flash_args.h"
#include "engine/avm2/flash/flash_text.h"
#include "engine/model/style_sheet.h"

namespace spoolmar::avm2::flash {

namespace {

// Style names and property values kept, at most (longer ones are cut).
constexpr size_t kMaxNameChars = 256, kMaxValueChars = 1024;

enum SheetSlot : uint32_t { kSheetStyles, kSheetSlots };

// Where a TextField object keeps the sheet it was given, out of the scripts' reach.
constexpr const char16_t* kFieldSheet = u"$styleSheet";

bool isSheet(Value v) {
    return hasSlots(v, kSheetSlots) && v.o->slots_[kSheetStyles].isObject();
}

std::string lowerName(std::string s) {
    s.resize(std::min(s.size(), kMaxNameChars));
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

Object* stylesOf(Machine& m, Value sheet) {
    if (!isSheet(sheet))
        m.throwError(m.builtins().typeError, "Not a StyleSheet.", 1034);
    return sheet.o->slots_[kSheetStyles].o;
}

Value styleObject(Machine& m, const StyleSheet::Style& style) {
    Object* o = m.newObject();
    for (const auto& [name, value] : style)
        o->dyn().set(utf8ToUtf16(name), m.str(value));
    return Value::object(o);
}

// A style object's properties as strings (converting them may run scripts).
StyleSheet::Style styleFrom(Machine& m, Value o) {
    StyleSheet::Style style;
    if (!o.isObject() || !o.o->dyn_)
        return style;
    const std::vector<DynamicProps::Entry> entries = o.o->dyn().entries();
    for (const DynamicProps::Entry& e : entries) {
        if (!e.live_ || !e.enumerable_)
            continue;
        if (style.size() >= StyleSheet::kMaxProperties)
            break;
        std::string value = m.toUtf8(e.value_);
        value.resize(std::min(value.size(), kMaxValueChars));
        style[utf16ToUtf8(e.key_)] = std::move(value);
    }
    return style;
}

std::vector<std::pair<std::string, Value>> liveStyles(Object* styles) {
    std::vector<std::pair<std::string, Value>> out;
    if (styles->dyn_)
        for (const DynamicProps::Entry& e : styles->dyn().entries())
            if (e.live_)
                out.emplace_back(utf16ToUtf8(e.key_), e.value_);
    return out;
}

Value sheetConstruct(Machine& m, Value self, std::span<const Value>) {
    if (hasSlots(self, kSheetSlots))
        self.o->slots_[kSheetStyles] = Value::object(m.newObject());
    return self;
}

// parseCSS(text): the styles it defines join the sheet; text that does not parse adds none.
Value parseCss(Machine& m, Value self, std::span<const Value> args) {
    Object* styles = stylesOf(m, self);
    StyleSheet parsed;
    if (!parsed.parseCss(textArg(m, args, 0)))
        return Value();
    for (const std::string& name : parsed.names()) {
        if (styles->dyn().size() >= StyleSheet::kMaxStyles && !styles->dyn().find(utf8ToUtf16(name)))
            break;
        styles->dyn().set(utf8ToUtf16(name), styleObject(m, *parsed.style(name)));
    }
    return Value();
}

// setStyle(name, style): a copy of the style object; null removes the style.
Value setStyle(Machine& m, Value self, std::span<const Value> args) {
    Object* styles = stylesOf(m, self);
    const std::u16string name = utf8ToUtf16(lowerName(textArg(m, args, 0)));
    const Value style = arg(args, 1);
    if (style.isNullish()) {
        styles->dyn().erase(name);
        return Value();
    }
    const StyleSheet::Style copy = styleFrom(m, style);
    if (styles->dyn().size() >= StyleSheet::kMaxStyles && !styles->dyn().find(name))
        return Value();
    styles->dyn().set(name, styleObject(m, copy));
    return Value();
}

// getStyle(name): a copy of the style; an empty object for a name the sheet has no style for.
Value getStyle(Machine& m, Value self, std::span<const Value> args) {
    Object* styles = stylesOf(m, self);
    Value* style = styles->dyn().find(utf8ToUtf16(lowerName(textArg(m, args, 0))));
    return styleObject(m, style ? styleFrom(m, *style) : StyleSheet::Style());
}

Value styleNames(Machine& m, Value self, std::span<const Value>) {
    Object* styles = stylesOf(m, self);
    ArrayObject* out = m.newArray();
    for (const auto& [name, style] : liveStyles(styles))
        out->elements_.push_back(m.str(name));
    return Value::object(out);
}

Value clear(Machine& m, Value self, std::span<const Value>) {
    stylesOf(m, self);
    self.o->slots_[kSheetStyles] = Value::object(m.newObject());
    return Value();
}

// transform(style): the TextFormat the style gives; null for no object.
Value transform(Machine& m, Value, std::span<const Value> args) {
    Value style = arg(args, 0);
    if (!style.isObject())
        return Value::null();
    return objectFromFormat(m, As3Movie::of(m).classes().textFormat,
                            StyleSheet::formatOf(styleFrom(m, style)));
}

// The model's sheet of a StyleSheet object, as it is now.
std::shared_ptr<const StyleSheet> sheetFrom(Machine& m, Value sheet) {
    auto out = std::make_shared<StyleSheet>();
    for (const auto& [name, style] : liveStyles(stylesOf(m, sheet))) {
        if (out->names().size() >= StyleSheet::kMaxStyles)
            break;
        out->setStyle(name, styleFrom(m, style));
    }
    return out;
}

Value getFieldSheet(Machine&, Value self, std::span<const Value>) {
    if (!self.isObject() || !self.o->dyn_)
        return Value::null();
    Value* held = self.o->dyn().find(kFieldSheet);
    return held ? *held : Value::null();
}

Value setFieldSheet(Machine& m, Value self, std::span<const Value> args) {
    As3TextField& f = textFieldOf(m, self);
    Value sheet = arg(args, 0);
    if (!sheet.isNullish() && !isSheet(sheet))
        m.throwError(m.builtins().typeError, "Type Coercion failed: not a StyleSheet.", 1034);
    f.state.styleSheet = sheet.isNullish() ? nullptr : sheetFrom(m, sheet);
    if (sheet.isNullish())
        self.o->dyn().erase(kFieldSheet);
    else
        self.o->dyn().set(kFieldSheet, sheet, false);
    // The field's HTML is styled again.
    if (f.state.html) {
        f.state.setText(std::string(f.state.source), true);
        placeFieldImages(m, f);
    }
    textFieldChanged(m, self);
    return Value();
}

} // namespace

void refreshFieldSheet(Machine& m, Value field, script::TextFieldState& state) {
    if (!field.isObject() || !field.o->dyn_)
        return;
    if (Value* held = field.o->dyn().find(kFieldSheet); held && isSheet(*held))
        state.styleSheet = sheetFrom(m, *held);
}

void defineStyleSheetClass(Machine& m, FlashClasses& c) {
    c.styleSheet = m.defineClass("flash.text::StyleSheet", m.builtins().object, sheetConstruct, nullptr);
    Traits* t = c.styleSheet->instanceTraits_;
    addSlotsOf(m, t, {"$styles"});
    traitMethod(m, t, "parseCSS", parseCss, 1);
    traitMethod(m, t, "setStyle", setStyle, 2);
    traitMethod(m, t, "getStyle", getStyle, 1);
    traitMethod(m, t, "clear", clear, 0);
    traitMethod(m, t, "transform", transform, 1);
    accessorOf(m, t, "styleNames", styleNames, nullptr);
    accessorOf(m, c.textField->instanceTraits_, "styleSheet", getFieldSheet, setFieldSheet);
}

} // namespace spoolmar::avm2::flash
