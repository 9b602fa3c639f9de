// flash.text.TextFormat: a format as scripts make and read it, each property null until given, and
// its translation to and from the formats text fields keep.
#include "engine/avm2/flash/flash_text.h"

#include <cmath>

#include "engine/avm2/flash/flash_args.h"

namespace spoolmar::avm2::flash {

namespace {

// The slots a TextFormat keeps, one a property.
enum FormatSlot : uint32_t {
    kFmtAlign,
    kFmtBlockIndent,
    kFmtBold,
    kFmtBullet,
    kFmtColor,
    kFmtFont,
    kFmtIndent,
    kFmtItalic,
    kFmtKerning,
    kFmtLeading,
    kFmtLeftMargin,
    kFmtLetterSpacing,
    kFmtRightMargin,
    kFmtSize,
    kFmtTabStops,
    kFmtTarget,
    kFmtUnderline,
    kFmtUrl,
    kFmtSlots
};

constexpr const char* kSlotNames[kFmtSlots] = {
    "align",       "blockIndent", "bold",     "bullet",  "color",      "font",
    "indent",      "italic",      "kerning",  "leading", "leftMargin", "letterSpacing",
    "rightMargin", "size",        "tabStops", "target",  "underline",  "url"};

// The constructor's parameters, in order.
constexpr FormatSlot kConstructorOrder[] = {
    kFmtFont,   kFmtSize,  kFmtColor,      kFmtBold,        kFmtItalic, kFmtUnderline, kFmtUrl,
    kFmtTarget, kFmtAlign, kFmtLeftMargin, kFmtRightMargin, kFmtIndent, kFmtLeading};

bool isFormat(Value v) {
    return v.isObject() && v.o->slots_.size() >= kFmtSlots;
}

Value formatConstruct(Machine&, Value self, std::span<const Value> args) {
    if (!isFormat(self))
        return self;
    auto& s = self.o->slots_;
    for (uint32_t k = 0; k < kFmtSlots; ++k)
        s[k] = Value::null();
    for (size_t k = 0; k < std::size(kConstructorOrder) && k < args.size(); ++k)
        if (!args[k].isUndefined())
            s[kConstructorOrder[k]] = args[k];
    return self;
}

template <uint32_t Slot> Value formatGet(Machine&, Value self, std::span<const Value>) {
    return isFormat(self) ? self.o->slots_[Slot] : Value::null();
}
template <uint32_t Slot> Value formatSet(Machine&, Value self, std::span<const Value> args) {
    if (isFormat(self))
        self.o->slots_[Slot] = args.empty() || args[0].isUndefined() ? Value::null() : args[0];
    return Value();
}

template <uint32_t... Slots>
void accessors(Machine& m, Traits* t, std::integer_sequence<uint32_t, Slots...>) {
    (accessorOf(m, t, kSlotNames[Slots], formatGet<Slots>, formatSet<Slots>), ...);
}

std::optional<TextAlign> alignNamed(const std::string& s) {
    if (s == "left")
        return TextAlign::Left;
    if (s == "right")
        return TextAlign::Right;
    if (s == "center")
        return TextAlign::Center;
    if (s == "justify")
        return TextAlign::Justify;
    return std::nullopt;
}

} // namespace

ClassObject* defineTextFormatClass(Machine& m) {
    ClassObject* c = m.defineClass("flash.text::TextFormat", m.builtins().object, formatConstruct, nullptr);
    Traits* t = c->instanceTraits_;
    for (const char* n : kSlotNames) {
        SlotInfo s;
        s.name_ = m.intern(std::string("$") + n);
        t->slots_.push_back(s);
    }
    accessors(m, t, std::make_integer_sequence<uint32_t, kFmtSlots>());
    ClassObject* align = m.defineClass("flash.text::TextFormatAlign", m.builtins().object, nullptr, nullptr);
    constantsOf(m, align,
                {{u"LEFT", "left"}, {u"RIGHT", "right"}, {u"CENTER", "center"}, {u"JUSTIFY", "justify"}});
    return c;
}

TextFormat formatFromObject(Machine& m, Value v) {
    TextFormat f;
    if (!isFormat(v))
        return f;
    const auto& s = v.o->slots_;
    auto given = [&](uint32_t k) { return !s[k].isNullish(); };
    auto number = [&](uint32_t k) -> std::optional<double> {
        double d = m.toNumber(s[k]);
        return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
    };
    if (given(kFmtFont))
        f.font = m.toUtf8(s[kFmtFont]);
    if (given(kFmtSize))
        if (auto d = number(kFmtSize))
            f.size = std::clamp(*d, kMinFontSize, kMaxFontSize);
    if (given(kFmtColor))
        f.color = m.toUInt32(s[kFmtColor]) & 0xFFFFFF;
    if (given(kFmtBold))
        f.bold = toBoolean(s[kFmtBold]);
    if (given(kFmtItalic))
        f.italic = toBoolean(s[kFmtItalic]);
    if (given(kFmtUnderline))
        f.underline = toBoolean(s[kFmtUnderline]);
    if (given(kFmtUrl))
        f.url = m.toUtf8(s[kFmtUrl]);
    if (given(kFmtTarget))
        f.target = m.toUtf8(s[kFmtTarget]);
    if (given(kFmtAlign))
        f.align = alignNamed(m.toUtf8(s[kFmtAlign]));
    if (given(kFmtLeftMargin))
        f.leftMargin = number(kFmtLeftMargin);
    if (given(kFmtRightMargin))
        f.rightMargin = number(kFmtRightMargin);
    if (given(kFmtIndent))
        f.indent = number(kFmtIndent);
    if (given(kFmtLeading))
        f.leading = number(kFmtLeading);
    if (given(kFmtBlockIndent))
        f.blockIndent = number(kFmtBlockIndent);
    if (given(kFmtLetterSpacing))
        f.letterSpacing = number(kFmtLetterSpacing);
    if (given(kFmtKerning))
        f.kerning = toBoolean(s[kFmtKerning]);
    if (given(kFmtBullet))
        f.bullet = toBoolean(s[kFmtBullet]);
    return f;
}

Value objectFromFormat(Machine& m, ClassObject* textFormat, const TextFormat& f) {
    Value v = m.construct(Value::object(textFormat), {});
    if (!isFormat(v))
        return v;
    auto& s = v.o->slots_;
    if (f.font)
        s[kFmtFont] = m.str(*f.font);
    if (f.size)
        s[kFmtSize] = Value::number(*f.size);
    if (f.color)
        s[kFmtColor] = Value::uinteger(*f.color);
    if (f.bold)
        s[kFmtBold] = Value::boolean(*f.bold);
    if (f.italic)
        s[kFmtItalic] = Value::boolean(*f.italic);
    if (f.underline)
        s[kFmtUnderline] = Value::boolean(*f.underline);
    if (f.url)
        s[kFmtUrl] = m.str(*f.url);
    if (f.target)
        s[kFmtTarget] = m.str(*f.target);
    if (f.align)
        s[kFmtAlign] = m.str(alignName(*f.align));
    if (f.leftMargin)
        s[kFmtLeftMargin] = Value::number(*f.leftMargin);
    if (f.rightMargin)
        s[kFmtRightMargin] = Value::number(*f.rightMargin);
    if (f.indent)
        s[kFmtIndent] = Value::number(*f.indent);
    if (f.leading)
        s[kFmtLeading] = Value::number(*f.leading);
    if (f.blockIndent)
        s[kFmtBlockIndent] = Value::number(*f.blockIndent);
    if (f.letterSpacing)
        s[kFmtLetterSpacing] = Value::number(*f.letterSpacing);
    if (f.kerning)
        s[kFmtKerning] = Value::boolean(*f.kerning);
    if (f.bullet)
        s[kFmtBullet] = Value::boolean(*f.bullet);
    return v;
}

} // namespace spoolmar::avm2::flash
