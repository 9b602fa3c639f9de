// flash.text.Font: the fonts a movie embeds (DefineFont3 and DefineFont4, by their own names or a
// Font subclass SymbolClass links to one), the fonts registered with registerFont, and the device's
// families; FontStyle and FontType.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/avm2/builtins.h"
#include "engine/avm2/flash/as3_movie.h"
#include "engine/avm2/flash/as3_services.h"
#include "engine/avm2/flash/flash_args.h"
#include "engine/avm2/flash/flash_text.h"
#include "engine/model/movie.h"
#include "engine/model/styled_text.h"

namespace spoolmar::avm2::flash {

namespace {

// Fonts registerFont keeps, and the Font objects enumerateFonts gives at once.
constexpr size_t kMaxRegisteredFonts = 256, kMaxListedFonts = 4096;

enum FontSlot : uint32_t { kFontName, kFontStyle, kFontType, kFontCharacter, kFontSlots };

// The class object's list of registered classes, out of the scripts' reach.
constexpr const char16_t* kRegistered = u"$registered";

const char* styleOf(const FontCharacter& f) {
    if (f.bold && f.italic)
        return "boldItalic";
    return f.bold ? "bold" : f.italic ? "italic" : "regular";
}

// Fonts a field can draw with: named, with glyphs or outlines.
bool embedsGlyphs(const FontCharacter& f) {
    return !f.name.empty() && f.fontVersion >= 2 && (!f.glyphs.empty() || !f.fontData.empty());
}

void describe(Machine& m, Value font, const FontCharacter& f, uint16_t id) {
    auto& s = font.o->slots_;
    s[kFontName] = m.str(f.name);
    s[kFontStyle] = m.str(styleOf(f));
    s[kFontType] = m.str(f.fontVersion == 4 ? "embeddedCFF" : "embedded");
    s[kFontCharacter] = Value::integer(id);
}

// The font character SymbolClass links `cls` (or a class it extends) to: its id, 0 for none.
uint16_t linkedFont(Machine& m, ClassObject* cls) {
    As3Movie& mv = As3Movie::of(m);
    const Movie& movie = mv.player().movie();
    for (const ExportedAsset& e : movie.symbolClasses) {
        const auto* font = movie.get<FontCharacter>(e.id);
        if (!font)
            continue;
        Value linked = mv.findClass(e.name);
        for (ClassObject* c = cls; c; c = c->base_)
            if (linked.isObject() && c == linked.o)
                return e.id;
    }
    return 0;
}

Value fontConstruct(Machine& m, Value self, std::span<const Value>) {
    if (!hasSlots(self, kFontSlots))
        return self;
    auto& s = self.o->slots_;
    for (uint32_t k = 0; k < kFontSlots; ++k)
        s[k] = Value::null();
    s[kFontCharacter] = Value::integer(0);
    if (uint16_t id = linkedFont(m, self.o->class_))
        if (const auto* f = As3Movie::of(m).player().movie().get<FontCharacter>(id))
            describe(m, self, *f, id);
    return self;
}

template <uint32_t Slot> Value fontGet(Machine&, Value self, std::span<const Value>) {
    return hasSlots(self, kFontSlots) ? self.o->slots_[Slot] : Value::null();
}

// Whether the font has a glyph for every character of the text (a device font: all of them; the
// outlines of a DefineFont4 are not looked into).
Value hasGlyphs(Machine& m, Value self, std::span<const Value> args) {
    if (!hasSlots(self, kFontSlots))
        return Value::boolean(false);
    const FontCharacter* f = nullptr;
    const Value id = self.o->slots_[kFontCharacter];
    if (!id.isNullish() && m.toInt32(id) > 0)
        f = As3Movie::of(m).player().movie().get<FontCharacter>(uint16_t(m.toInt32(id)));
    if (!f || f->fontVersion == 4)
        return Value::boolean(true);
    for (char32_t c : decodeUtf8(textArg(m, args, 0)))
        if (c > 0xFFFF || std::find(f->codes.begin(), f->codes.end(), uint16_t(c)) == f->codes.end())
            return Value::boolean(false);
    return Value::boolean(true);
}

ArrayObject* registeredOf(Machine& m, ClassObject* font) {
    if (Value* held = font->dyn().find(kRegistered); held && held->isObject())
        return static_cast<ArrayObject*>(held->o);
    ArrayObject* list = m.newArray();
    font->dyn().set(kRegistered, Value::object(list), false);
    return list;
}

// registerFont(cls): a Font subclass linked to an embedded font joins the global list.
Value registerFont(Machine& m, Value, std::span<const Value> args) {
    ClassObject* font = As3Movie::of(m).classes().font;
    Value cls = arg(args, 0);
    bool isFontClass = false;
    if (cls.isObject() && cls.o->kind() == ObjectKind::Class)
        for (ClassObject* k = static_cast<ClassObject*>(cls.o); k; k = k->base_)
            isFontClass = isFontClass || k == font;
    if (!isFontClass)
        m.throwError(m.builtins().argumentError, "Parameter font must be a Font class.", 1508);
    ArrayObject* list = registeredOf(m, font);
    for (const Value& v : list->elements_)
        if (v.isObject() && v.o == cls.o)
            return Value();
    if (list->elements_.size() < kMaxRegisteredFonts)
        list->elements_.push_back(cls);
    return Value();
}

// enumerateFonts(enumerateDeviceFonts = false): the embedded fonts (registered ones first, then the
// movie's others), and the device's families when asked.
Value enumerateFonts(Machine& m, Value, std::span<const Value> args) {
    As3Movie& mv = As3Movie::of(m);
    ClassObject* font = mv.classes().font;
    ArrayObject* out = m.newArray();
    Machine::TempRoot keep(m, Value::object(out));
    std::vector<uint16_t> listed;
    const std::vector<Value> registered = registeredOf(m, font)->elements_; // constructors may add
    for (const Value& cls : registered) {
        Value made = m.construct(cls, {});
        if (!hasSlots(made, kFontSlots))
            continue;
        listed.push_back(uint16_t(m.toInt32(made.o->slots_[kFontCharacter])));
        out->elements_.push_back(made);
    }
    const Movie& movie = mv.player().movie();
    std::vector<uint16_t> ids; // in the order the movie defines them
    for (const auto& [id, c] : movie.characters())
        if (const auto* f = as<FontCharacter>(c.get()); f && embedsGlyphs(*f))
            ids.push_back(id);
    std::sort(ids.begin(), ids.end());
    for (uint16_t id : ids) {
        const auto* f = movie.get<FontCharacter>(id);
        if (std::find(listed.begin(), listed.end(), id) != listed.end())
            continue;
        if (out->elements_.size() >= kMaxListedFonts)
            break;
        Value made = m.construct(Value::object(font), {});
        if (hasSlots(made, kFontSlots))
            describe(m, made, *f, id);
        out->elements_.push_back(made);
    }
    if (toBoolean(arg(args, 0)))
        for (const std::string& name : mv.services().fontNames()) {
            if (out->elements_.size() >= kMaxListedFonts)
                break;
            Value made = m.construct(Value::object(font), {});
            if (!hasSlots(made, kFontSlots))
                continue;
            made.o->slots_[kFontName] = m.str(name);
            made.o->slots_[kFontStyle] = m.str("regular");
            made.o->slots_[kFontType] = m.str("device");
            out->elements_.push_back(made);
        }
    return Value::object(out);
}

} // namespace

void defineFontClasses(Machine& m, FlashClasses& c) {
    c.font = m.defineClass("flash.text::Font", m.builtins().object, fontConstruct, nullptr);
    Traits* t = c.font->instanceTraits_;
    addSlotsOf(m, t, {"$fontName", "$fontStyle", "$fontType", "$character"});
    accessorOf(m, t, "fontName", fontGet<kFontName>, nullptr);
    accessorOf(m, t, "fontStyle", fontGet<kFontStyle>, nullptr);
    accessorOf(m, t, "fontType", fontGet<kFontType>, nullptr);
    traitMethod(m, t, "hasGlyphs", hasGlyphs, 1);
    m.defineMethod(c.font, "registerFont", registerFont, 1);
    m.defineMethod(c.font, "enumerateFonts", enumerateFonts, 0);
    ClassObject* style = m.defineClass("flash.text::FontStyle", m.builtins().object, nullptr, nullptr);
    constantsOf(
        m, style,
        {{u"REGULAR", "regular"}, {u"BOLD", "bold"}, {u"ITALIC", "italic"}, {u"BOLD_ITALIC", "boldItalic"}});
    ClassObject* type = m.defineClass("flash.text::FontType", m.builtins().object, nullptr, nullptr);
    constantsOf(m, type,
                {{u"EMBEDDED", "embedded"}, {u"EMBEDDED_CFF", "embeddedCFF"}, {u"DEVICE", "device"}});
}

} // namespace spoolmar::avm2::flash
