// flash.filters: BitmapFilter and the nine filters (their constructors with the reference's argument
// order and defaults, typed properties, clone), the constant classes, and the conversion between a
// filter object's properties and the model's filters.
#include "engine/avm2/flash/flash_filters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/avm2/flash/as3_movie.h"
#include "engine/avm2/flash/flash_args.h"

namespace spoolmar::avm2::flash {

namespace {

enum class Which : uint8_t {
    DropShadow,
    Blur,
    Glow,
    Bevel,
    GradientGlow,
    GradientBevel,
    Convolution,
    ColorMatrix,
    DisplacementMap,
};

enum class Kind : uint8_t { Number, Int, UInt, Boolean, String, Array, Any };

struct Field {
    const char* name;
    Kind kind;
    double number = 0;
    const char* text = nullptr;
};

struct FilterClass {
    Which which;
    const char* name;
    std::vector<Field> fields; // in the constructor's order
};

// Slot 0 of a filter object says which class made it; its fields follow.
constexpr uint32_t kWhichSlot = 0;
constexpr size_t kMaxFields = 12;
// The longest array a filter keeps: a 15 x 15 convolution matrix is the largest one drawn.
constexpr size_t kMaxFilterArray = 256;

const std::vector<FilterClass>& filterClasses() {
    using K = Kind;
    static const std::vector<FilterClass> all = {
        {Which::DropShadow,
         "DropShadowFilter",
         {{"distance", K::Number, 4},
          {"angle", K::Number, 45},
          {"color", K::UInt, 0},
          {"alpha", K::Number, 1},
          {"blurX", K::Number, 4},
          {"blurY", K::Number, 4},
          {"strength", K::Number, 1},
          {"quality", K::Int, 1},
          {"inner", K::Boolean, 0},
          {"knockout", K::Boolean, 0},
          {"hideObject", K::Boolean, 0}}},
        {Which::Blur,
         "BlurFilter",
         {{"blurX", K::Number, 4}, {"blurY", K::Number, 4}, {"quality", K::Int, 1}}},
        {Which::Glow,
         "GlowFilter",
         {{"color", K::UInt, 0xFF0000},
          {"alpha", K::Number, 1},
          {"blurX", K::Number, 6},
          {"blurY", K::Number, 6},
          {"strength", K::Number, 2},
          {"quality", K::Int, 1},
          {"inner", K::Boolean, 0},
          {"knockout", K::Boolean, 0}}},
        {Which::Bevel,
         "BevelFilter",
         {{"distance", K::Number, 4},
          {"angle", K::Number, 45},
          {"highlightColor", K::UInt, 0xFFFFFF},
          {"highlightAlpha", K::Number, 1},
          {"shadowColor", K::UInt, 0},
          {"shadowAlpha", K::Number, 1},
          {"blurX", K::Number, 4},
          {"blurY", K::Number, 4},
          {"strength", K::Number, 1},
          {"quality", K::Int, 1},
          {"type", K::String, 0, "inner"},
          {"knockout", K::Boolean, 0}}},
        {Which::GradientGlow,
         "GradientGlowFilter",
         {{"distance", K::Number, 4},
          {"angle", K::Number, 45},
          {"colors", K::Array},
          {"alphas", K::Array},
          {"ratios", K::Array},
          {"blurX", K::Number, 4},
          {"blurY", K::Number, 4},
          {"strength", K::Number, 1},
          {"quality", K::Int, 1},
          {"type", K::String, 0, "inner"},
          {"knockout", K::Boolean, 0}}},
        {Which::GradientBevel,
         "GradientBevelFilter",
         {{"distance", K::Number, 4},
          {"angle", K::Number, 45},
          {"colors", K::Array},
          {"alphas", K::Array},
          {"ratios", K::Array},
          {"blurX", K::Number, 4},
          {"blurY", K::Number, 4},
          {"strength", K::Number, 1},
          {"quality", K::Int, 1},
          {"type", K::String, 0, "inner"},
          {"knockout", K::Boolean, 0}}},
        {Which::Convolution,
         "ConvolutionFilter",
         {{"matrixX", K::Number, 0},
          {"matrixY", K::Number, 0},
          {"matrix", K::Array},
          {"divisor", K::Number, 1},
          {"bias", K::Number, 0},
          {"preserveAlpha", K::Boolean, 1},
          {"clamp", K::Boolean, 1},
          {"color", K::UInt, 0},
          {"alpha", K::Number, 0}}},
        {Which::ColorMatrix, "ColorMatrixFilter", {{"matrix", K::Array}}},
        {Which::DisplacementMap,
         "DisplacementMapFilter",
         {{"mapBitmap", K::Any},
          {"mapPoint", K::Any},
          {"componentX", K::UInt, 0},
          {"componentY", K::UInt, 0},
          {"scaleX", K::Number, 0},
          {"scaleY", K::Number, 0},
          {"mode", K::String, 0, "wrap"},
          {"color", K::UInt, 0},
          {"alpha", K::Number, 0}}},
    };
    return all;
}

const FilterClass& classFor(Which w) {
    return filterClasses()[size_t(w)];
}

std::string dottedName(const FilterClass& c) {
    return std::string("flash.filters.") + c.name;
}

// The class of a filter object, or null when `v` is not one.
const FilterClass* filterClassOf(Machine& m, Value v) {
    if (!v.isObject() || v.o->slots_.empty())
        return nullptr;
    const Value base = As3Movie::of(m).findClass("flash.filters.BitmapFilter");
    if (!base.isObject() || !m.isType(v, static_cast<ClassObject*>(base.o)))
        return nullptr;
    const Value which = v.o->slots_[kWhichSlot];
    if (which.tag != Tag::Int || which.i < 0 || size_t(which.i) >= filterClasses().size())
        return nullptr;
    const FilterClass& c = filterClasses()[size_t(which.i)];
    return v.o->slots_.size() > c.fields.size() ? &c : nullptr;
}

Value identityMatrix(Machine& m) {
    ArrayObject* a = m.newArray(20);
    for (int i = 0; i < 20; ++i)
        a->elements_.push_back(Value::number(i % 6 == 0 ? 1 : 0));
    return Value::object(a);
}

// A new array of the numbers in `v` (an array); empty, or the identity for a colour matrix, for
// anything else.
Value numbersOf(Machine& m, const FilterClass& c, Value v) {
    const bool array = v.isObject() && v.o->kind() == ObjectKind::Array;
    if (!array && c.which == Which::ColorMatrix)
        return identityMatrix(m);
    ArrayObject* out = m.newArray();
    if (!array)
        return Value::object(out);
    Machine::TempRoot keep(m, Value::object(out));
    // A copy: an element's valueOf may change the array while it is read.
    const std::vector<Value> in = static_cast<ArrayObject*>(v.o)->elements_;
    for (size_t i = 0; i < in.size() && i < kMaxFilterArray; ++i)
        out->elements_.push_back(Value::number(m.toNumber(in[i])));
    return Value::object(out);
}

// A copy of a kept array (the object's own is never handed out).
Value arrayCopy(Machine& m, Value v) {
    ArrayObject* out = m.newArray();
    if (v.isObject() && v.o->kind() == ObjectKind::Array)
        out->elements_ = static_cast<ArrayObject*>(v.o)->elements_;
    return Value::object(out);
}

Value coerced(Machine& m, const FilterClass& c, const Field& f, Value v) {
    switch (f.kind) {
    case Kind::Number:
        return Value::number(m.toNumber(v));
    case Kind::Int:
        return Value::integer(m.toInt32(v));
    case Kind::UInt:
        return Value::uinteger(m.toUInt32(v));
    case Kind::Boolean:
        return Value::boolean(toBoolean(v));
    case Kind::String:
        return v.isNullish() ? Value::null() : Value::string(m.toString(v));
    case Kind::Array:
        return numbersOf(m, c, v);
    case Kind::Any:
        return v.isUndefined() ? Value::null() : v;
    }
    return Value();
}

Value defaultOf(Machine& m, const FilterClass& c, const Field& f) {
    switch (f.kind) {
    case Kind::Number:
        return Value::number(f.number);
    case Kind::Int:
        return Value::integer(int32_t(f.number));
    case Kind::UInt:
        return Value::uinteger(uint32_t(f.number));
    case Kind::Boolean:
        return Value::boolean(f.number != 0);
    case Kind::String:
        return m.str(f.text);
    case Kind::Array:
        return numbersOf(m, c, Value::null());
    case Kind::Any:
        return Value::null();
    }
    return Value();
}

template <size_t W> Value filterConstruct(Machine& m, Value self, std::span<const Value> args) {
    const FilterClass& c = filterClasses()[W];
    if (!hasSlots(self, uint32_t(c.fields.size() + 1)))
        return self;
    self.o->slots_[kWhichSlot] = Value::integer(int32_t(W));
    for (size_t k = 0; k < c.fields.size(); ++k) {
        const Field& f = c.fields[k];
        self.o->slots_[1 + k] =
            k < args.size() && !args[k].isUndefined() ? coerced(m, c, f, args[k]) : defaultOf(m, c, f);
    }
    return self;
}

const FilterClass& filterOf(Machine& m, Value self) {
    const FilterClass* c = filterClassOf(m, self);
    if (!c)
        m.throwError(m.builtins().typeError, "Not a filter.", 1034);
    return *c;
}

template <size_t K> Value fieldGet(Machine& m, Value self, std::span<const Value>) {
    const FilterClass& c = filterOf(m, self);
    const Value v = self.o->slots_[1 + K];
    return K < c.fields.size() && c.fields[K].kind == Kind::Array ? arrayCopy(m, v) : v;
}

template <size_t K> Value fieldSet(Machine& m, Value self, std::span<const Value> args) {
    const FilterClass& c = filterOf(m, self);
    if (K < c.fields.size())
        self.o->slots_[1 + K] = coerced(m, c, c.fields[K], arg(args, 0));
    return Value();
}

template <size_t... K>
constexpr std::array<std::pair<NativeFn, NativeFn>, sizeof...(K)> fieldAccessors(std::index_sequence<K...>) {
    return {std::pair<NativeFn, NativeFn>{fieldGet<K>, fieldSet<K>}...};
}

template <size_t... W> constexpr std::array<NativeFn, sizeof...(W)> constructors(std::index_sequence<W...>) {
    return {filterConstruct<W>...};
}

Value filterClone(Machine& m, Value self, std::span<const Value>) {
    return cloneFilterValue(m, self);
}

// ------------------------------------------------------------------ filter objects and the model

size_t fieldIndex(const FilterClass& c, const char* name) {
    for (size_t k = 0; k < c.fields.size(); ++k)
        if (std::strcmp(c.fields[k].name, name) == 0)
            return k;
    return c.fields.size();
}

double held(double v, double lo, double hi) {
    return std::isnan(v) ? lo : std::clamp(v, lo, hi);
}

RGBA rgbaOf(uint32_t rgb, double alpha) {
    return {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb),
            uint8_t(std::lround(held(alpha, 0, 1) * 255))};
}

struct Reader {
    Machine& m;
    const FilterClass& c;
    Object* o;
    Value at(const char* name) const {
        const size_t k = fieldIndex(c, name);
        return k < c.fields.size() ? o->slots_[1 + k] : Value();
    }
    double number(const char* name, double lo, double hi) const { return held(m.toNumber(at(name)), lo, hi); }
    bool flag(const char* name) const { return toBoolean(at(name)); }
    RGBA color(const char* rgbName, const char* alphaName) const {
        return rgbaOf(m.toUInt32(at(rgbName)), m.toNumber(at(alphaName)));
    }
    double radians(const char* name) const {
        const double deg = m.toNumber(at(name));
        return std::isfinite(deg) ? std::fmod(deg, 360.0) * std::numbers::pi / 180 : 0;
    }
    std::vector<Value> array(const char* name) const {
        const Value v = at(name);
        return v.isObject() && v.o->kind() == ObjectKind::Array ? static_cast<ArrayObject*>(v.o)->elements_
                                                                : std::vector<Value>();
    }
    float entry(const Value& v) const { return float(held(m.toNumber(v), -1e6, 1e6)); }
    FilterFlags flags(bool typed) const {
        FilterFlags f;
        f.passes = uint8_t(number("quality", 0, 15));
        f.knockout = flag("knockout");
        if (typed) {
            const Value t = at("type");
            const std::string type = t.isString() ? m.toUtf8(t) : std::string();
            f.inner = type == "inner";
            f.onTop = type == "full";
        } else {
            f.inner = flag("inner");
            f.compositeSource = !flag("hideObject");
        }
        return f;
    }
};

Filter toModel(const Reader& r) {
    switch (r.c.which) {
    case Which::DropShadow: {
        DropShadowFilter f;
        f.color = r.color("color", "alpha");
        f.blurX = r.number("blurX", 0, 255), f.blurY = r.number("blurY", 0, 255);
        f.angle = r.radians("angle");
        f.distance = r.number("distance", -32768, 32767);
        f.strength = r.number("strength", 0, 255);
        f.flags = r.flags(false);
        return f;
    }
    case Which::Blur: {
        BlurFilter f;
        f.blurX = r.number("blurX", 0, 255), f.blurY = r.number("blurY", 0, 255);
        f.passes = uint8_t(r.number("quality", 0, 15));
        return f;
    }
    case Which::Glow: {
        GlowFilter f;
        f.color = r.color("color", "alpha");
        f.blurX = r.number("blurX", 0, 255), f.blurY = r.number("blurY", 0, 255);
        f.strength = r.number("strength", 0, 255);
        f.flags = r.flags(false);
        f.flags.compositeSource = true;
        return f;
    }
    case Which::Bevel: {
        BevelFilter f;
        f.shadowColor = r.color("shadowColor", "shadowAlpha");
        f.highlightColor = r.color("highlightColor", "highlightAlpha");
        f.blurX = r.number("blurX", 0, 255), f.blurY = r.number("blurY", 0, 255);
        f.angle = r.radians("angle");
        f.distance = r.number("distance", -32768, 32767);
        f.strength = r.number("strength", 0, 255);
        f.flags = r.flags(true);
        return f;
    }
    case Which::GradientGlow:
    case Which::GradientBevel: {
        GradientFilter f;
        f.bevel = r.c.which == Which::GradientBevel;
        const std::vector<Value> colors = r.array("colors"), alphas = r.array("alphas"),
                                 ratios = r.array("ratios");
        const size_t n = std::min({colors.size(), alphas.size(), ratios.size(), size_t(16)});
        for (size_t i = 0; i < n; ++i) {
            GradientStop s;
            s.color = rgbaOf(r.m.toUInt32(colors[i]), r.m.toNumber(alphas[i]));
            s.ratio = uint8_t(held(r.m.toNumber(ratios[i]), 0, 255));
            f.stops.push_back(s);
        }
        f.blurX = r.number("blurX", 0, 255), f.blurY = r.number("blurY", 0, 255);
        f.angle = r.radians("angle");
        f.distance = r.number("distance", -32768, 32767);
        f.strength = r.number("strength", 0, 255);
        f.flags = r.flags(true);
        return f;
    }
    case Which::Convolution: {
        ConvolutionFilter f;
        f.matrixX = uint8_t(r.number("matrixX", 0, 15));
        f.matrixY = uint8_t(r.number("matrixY", 0, 15));
        const std::vector<Value> values = r.array("matrix");
        f.matrix.assign(size_t(f.matrixX) * f.matrixY, 0.0f);
        for (size_t i = 0; i < f.matrix.size() && i < values.size(); ++i)
            f.matrix[i] = r.entry(values[i]);
        f.divisor = float(r.number("divisor", -1e6, 1e6));
        f.bias = float(r.number("bias", -1e6, 1e6));
        f.defaultColor = r.color("color", "alpha");
        f.clamp = r.flag("clamp");
        f.preserveAlpha = r.flag("preserveAlpha");
        return f;
    }
    case Which::ColorMatrix:
    case Which::DisplacementMap: { // (a displacement map is kept, not drawn: never read here)
        ColorMatrixFilter f;
        const std::vector<Value> values = r.array("matrix");
        for (size_t i = 0; i < 20 && i < values.size(); ++i)
            f.matrix[i] = r.entry(values[i]);
        return f;
    }
    }
    return BlurFilter{};
}

// Sets the fields of a new filter object by name.
struct Writer {
    Machine& m;
    const FilterClass& c;
    Object* o;
    void put(const char* name, Value v) const {
        const size_t k = fieldIndex(c, name);
        if (k < c.fields.size())
            o->slots_[1 + k] = coerced(m, c, c.fields[k], v);
    }
    void number(const char* name, double v) const { put(name, Value::number(v)); }
    void flag(const char* name, bool v) const { put(name, Value::boolean(v)); }
    void color(const char* rgbName, const char* alphaName, RGBA v) const {
        put(rgbName, Value::uinteger(uint32_t(v.r) << 16 | uint32_t(v.g) << 8 | v.b));
        number(alphaName, v.a / 255.0);
    }
    void degrees(const char* name, double rad) const { number(name, rad * 180 / std::numbers::pi); }
    void numbers(const char* name, const std::vector<double>& values) const {
        ArrayObject* a = m.newArray(values.size());
        for (double v : values)
            a->elements_.push_back(Value::number(v));
        o->slots_[1 + fieldIndex(c, name)] = Value::object(a);
    }
    void common(double blurX, double blurY, double strength, const FilterFlags& f) const {
        number("blurX", blurX), number("blurY", blurY), number("strength", strength);
        put("quality", Value::integer(f.passes)), flag("knockout", f.knockout);
    }
    void type(const FilterFlags& f) const {
        put("type", m.str(f.onTop ? "full" : f.inner ? "inner" : "outer"));
    }
};

Which whichOf(const Filter& filter) {
    if (const auto* g = std::get_if<GradientFilter>(&filter))
        return g->bevel ? Which::GradientBevel : Which::GradientGlow;
    constexpr Which order[] = {Which::DropShadow,   Which::Blur,        Which::Glow,       Which::Bevel,
                               Which::GradientGlow, Which::Convolution, Which::ColorMatrix};
    return order[filter.index()];
}

void fromModel(const Writer& w, const Filter& filter) {
    if (const auto* f = std::get_if<DropShadowFilter>(&filter)) {
        w.number("distance", f->distance), w.degrees("angle", f->angle);
        w.color("color", "alpha", f->color);
        w.common(f->blurX, f->blurY, f->strength, f->flags);
        w.flag("inner", f->flags.inner), w.flag("hideObject", !f->flags.compositeSource);
    } else if (const auto* f = std::get_if<BlurFilter>(&filter)) {
        w.number("blurX", f->blurX), w.number("blurY", f->blurY);
        w.put("quality", Value::integer(f->passes));
    } else if (const auto* f = std::get_if<GlowFilter>(&filter)) {
        w.color("color", "alpha", f->color);
        w.common(f->blurX, f->blurY, f->strength, f->flags);
        w.flag("inner", f->flags.inner);
    } else if (const auto* f = std::get_if<BevelFilter>(&filter)) {
        w.number("distance", f->distance), w.degrees("angle", f->angle);
        w.color("highlightColor", "highlightAlpha", f->highlightColor);
        w.color("shadowColor", "shadowAlpha", f->shadowColor);
        w.common(f->blurX, f->blurY, f->strength, f->flags);
        w.type(f->flags);
    } else if (const auto* f = std::get_if<GradientFilter>(&filter)) {
        std::vector<double> colors, alphas, ratios;
        for (const GradientStop& s : f->stops) {
            colors.push_back(double(uint32_t(s.color.r) << 16 | uint32_t(s.color.g) << 8 | s.color.b));
            alphas.push_back(s.color.a / 255.0), ratios.push_back(s.ratio);
        }
        w.number("distance", f->distance), w.degrees("angle", f->angle);
        w.numbers("colors", colors), w.numbers("alphas", alphas), w.numbers("ratios", ratios);
        w.common(f->blurX, f->blurY, f->strength, f->flags);
        w.type(f->flags);
    } else if (const auto* f = std::get_if<ConvolutionFilter>(&filter)) {
        w.number("matrixX", f->matrixX), w.number("matrixY", f->matrixY);
        w.numbers("matrix", std::vector<double>(f->matrix.begin(), f->matrix.end()));
        w.number("divisor", f->divisor), w.number("bias", f->bias);
        w.flag("preserveAlpha", f->preserveAlpha), w.flag("clamp", f->clamp);
        w.color("color", "alpha", f->defaultColor);
    } else if (const auto* f = std::get_if<ColorMatrixFilter>(&filter)) {
        w.numbers("matrix", std::vector<double>(f->matrix.begin(), f->matrix.end()));
    }
}

// A new object of a filter class, its fields at their defaults.
Object* newFilter(Machine& m, const FilterClass& c) {
    const Value made = m.construct(As3Movie::of(m).findClass(dottedName(c)), {});
    if (!hasSlots(made, uint32_t(c.fields.size() + 1)))
        m.throwError(m.builtins().typeError, "Not a filter.", 1034);
    return made.o;
}

} // namespace

FilterValue filterOfValue(Machine& m, Value v, Filter& out) {
    const FilterClass* c = filterClassOf(m, v);
    if (!c)
        return FilterValue::None;
    if (c->which == Which::DisplacementMap)
        return FilterValue::Stored;
    out = toModel(Reader{m, *c, v.o});
    return FilterValue::Drawn;
}

Value valueOfFilter(Machine& m, const Filter& filter) {
    const FilterClass& c = classFor(whichOf(filter));
    Object* o = newFilter(m, c);
    Machine::TempRoot keep(m, Value::object(o));
    fromModel(Writer{m, c, o}, filter);
    return Value::object(o);
}

Value cloneFilterValue(Machine& m, Value v) {
    const FilterClass* c = filterClassOf(m, v);
    if (!c)
        return Value::null();
    Machine::TempRoot keepFrom(m, v);
    Object* o = newFilter(m, *c);
    Machine::TempRoot keep(m, Value::object(o));
    for (size_t k = 0; k < c->fields.size(); ++k) {
        const Value field = v.o->slots_[1 + k];
        o->slots_[1 + k] = c->fields[k].kind == Kind::Array ? arrayCopy(m, field) : field;
    }
    return Value::object(o);
}

void defineFilterClasses(Machine& m, FlashClasses&) {
    ClassObject* base = m.defineClass("flash.filters::BitmapFilter", m.builtins().object, nullptr, nullptr,
                                      ObjectKind::Plain, true);
    addSlotsOf(m, base->instanceTraits_, {"$filter"});
    traitMethod(m, base->instanceTraits_, "clone", filterClone, 0);

    static constexpr auto kAccessors = fieldAccessors(std::make_index_sequence<kMaxFields>());
    static constexpr auto kConstructors =
        constructors(std::make_index_sequence<size_t(Which::DisplacementMap) + 1>());
    for (const FilterClass& c : filterClasses()) {
        const std::string name = std::string("flash.filters::") + c.name;
        ClassObject* cls = m.defineClass(name.c_str(), base, kConstructors[size_t(c.which)], nullptr,
                                         ObjectKind::Plain, true);
        Traits* t = cls->instanceTraits_;
        for (const Field& f : c.fields)
            addSlotsOf(m, t, {(std::string("$") + f.name).c_str()});
        for (size_t k = 0; k < c.fields.size() && k < kMaxFields; ++k)
            accessorOf(m, t, c.fields[k].name, kAccessors[k].first, kAccessors[k].second);
    }

    ClassObject* quality =
        m.defineClass("flash.filters::BitmapFilterQuality", m.builtins().object, nullptr, nullptr);
    quality->dyn().set(u"LOW", Value::integer(1), false);
    quality->dyn().set(u"MEDIUM", Value::integer(2), false);
    quality->dyn().set(u"HIGH", Value::integer(3), false);
    constantsOf(m, m.defineClass("flash.filters::BitmapFilterType", m.builtins().object, nullptr, nullptr),
                {{u"FULL", "full"}, {u"INNER", "inner"}, {u"OUTER", "outer"}});
    constantsOf(
        m, m.defineClass("flash.filters::DisplacementMapFilterMode", m.builtins().object, nullptr, nullptr),
        {{u"WRAP", "wrap"}, {u"CLAMP", "clamp"}, {u"IGNORE", "ignore"}, {u"COLOR", "color"}});
}

} // namespace spoolmar::avm2::flash
