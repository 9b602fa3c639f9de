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
#include "engine/model/filter_classes.h"

namespace spoolmar::avm2::flash {

namespace {

using Which = FilterClass;
using Field = FilterField;
using Kind = FilterField::Kind;

// Slot 0 of a filter object says which class made it; its fields follow.
constexpr uint32_t kWhichSlot = 0;
constexpr size_t kMaxFields = 12;
// The longest array a filter keeps: a 15 x 15 convolution matrix is the largest one drawn.
constexpr size_t kMaxFilterArray = 256;

const FilterClassInfo& classFor(Which w) {
    return filterClassInfo(w);
}

std::string dottedName(const FilterClassInfo& c) {
    return std::string("flash.filters.") + c.name;
}

// The class of a filter object, or null when `v` is not one.
const FilterClassInfo* filterClassOf(Machine& m, Value v) {
    if (!v.isObject() || v.o->slots_.empty())
        return nullptr;
    const Value base = As3Movie::of(m).findClass("flash.filters.BitmapFilter");
    if (!base.isObject() || !m.isType(v, static_cast<ClassObject*>(base.o)))
        return nullptr;
    const Value which = v.o->slots_[kWhichSlot];
    if (which.tag != Tag::Int || which.i < 0 || size_t(which.i) >= filterClasses().size())
        return nullptr;
    const FilterClassInfo& c = filterClasses()[size_t(which.i)];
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
Value numbersOf(Machine& m, const FilterClassInfo& c, Value v) {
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

Value coerced(Machine& m, const FilterClassInfo& c, const Field& f, Value v) {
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
    case Kind::Object:
        return v.isUndefined() ? Value::null() : v;
    }
    return Value();
}

Value defaultOf(Machine& m, const FilterClassInfo& c, const Field& f) {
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
    case Kind::Object:
        return Value::null();
    }
    return Value();
}

template <size_t W> Value filterConstruct(Machine& m, Value self, std::span<const Value> args) {
    const FilterClassInfo& c = filterClasses()[W];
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

const FilterClassInfo& filterOf(Machine& m, Value self) {
    const FilterClassInfo* c = filterClassOf(m, self);
    if (!c)
        m.throwError(m.builtins().typeError, "Not a filter.", 1034);
    return *c;
}

template <size_t K> Value fieldGet(Machine& m, Value self, std::span<const Value>) {
    const FilterClassInfo& c = filterOf(m, self);
    const Value v = self.o->slots_[1 + K];
    return K < c.fields.size() && c.fields[K].kind == Kind::Array ? arrayCopy(m, v) : v;
}

template <size_t K> Value fieldSet(Machine& m, Value self, std::span<const Value> args) {
    const FilterClassInfo& c = filterOf(m, self);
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

size_t fieldIndex(const FilterClassInfo& c, const char* name) {
    return filterFieldIndex(c, name);
}

// A filter object's slots as the shared conversion reads them.
struct SlotSource final : FilterFieldSource {
    Machine& m;
    const FilterClassInfo& c;
    Object* o;
    SlotSource(Machine& machine, const FilterClassInfo& cls, Object* object)
        : m(machine), c(cls), o(object) {}
    Value at(const char* name) const {
        const size_t k = fieldIndex(c, name);
        return k < c.fields.size() ? o->slots_[1 + k] : Value();
    }
    double number(const char* name) const override { return m.toNumber(at(name)); }
    bool flag(const char* name) const override { return toBoolean(at(name)); }
    std::string text(const char* name) const override {
        const Value t = at(name);
        return t.isString() ? m.toUtf8(t) : std::string();
    }
    std::vector<double> numbers(const char* name, size_t most) const override {
        const Value v = at(name);
        if (!v.isObject() || v.o->kind() != ObjectKind::Array)
            return {};
        const std::vector<Value> elements = static_cast<ArrayObject*>(v.o)->elements_;
        std::vector<double> out;
        for (size_t i = 0; i < elements.size() && i < most; ++i)
            out.push_back(m.toNumber(elements[i]));
        return out;
    }
};

// A new filter object's slots as the shared conversion writes them, each coerced to its field's type.
struct SlotSink final : FilterFieldSink {
    Machine& m;
    const FilterClassInfo& c;
    Object* o;
    SlotSink(Machine& machine, const FilterClassInfo& cls, Object* object) : m(machine), c(cls), o(object) {}
    void put(const char* name, Value v) const {
        const size_t k = fieldIndex(c, name);
        if (k < c.fields.size())
            o->slots_[1 + k] = coerced(m, c, c.fields[k], v);
    }
    void number(const char* name, double v) override { put(name, Value::number(v)); }
    void flag(const char* name, bool v) override { put(name, Value::boolean(v)); }
    void text(const char* name, const std::string& v) override { put(name, m.str(v)); }
    void numbers(const char* name, const std::vector<double>& values) override {
        const size_t k = fieldIndex(c, name);
        if (k >= c.fields.size())
            return;
        ArrayObject* a = m.newArray(values.size());
        for (double v : values)
            a->elements_.push_back(Value::number(v));
        o->slots_[1 + k] = Value::object(a);
    }
};

// A new object of a filter class, its fields at their defaults.
Object* newFilter(Machine& m, const FilterClassInfo& c) {
    const Value made = m.construct(As3Movie::of(m).findClass(dottedName(c)), {});
    if (!hasSlots(made, uint32_t(c.fields.size() + 1)))
        m.throwError(m.builtins().typeError, "Not a filter.", 1034);
    return made.o;
}

} // namespace

FilterValue filterOfValue(Machine& m, Value v, Filter& out) {
    const FilterClassInfo* c = filterClassOf(m, v);
    if (!c)
        return FilterValue::None;
    if (c->which == Which::DisplacementMap)
        return FilterValue::Stored;
    std::optional<Filter> f = filterFromFields(c->which, SlotSource(m, *c, v.o));
    if (!f)
        return FilterValue::Stored;
    out = std::move(*f);
    return FilterValue::Drawn;
}

Value valueOfFilter(Machine& m, const Filter& filter) {
    const FilterClassInfo& c = classFor(filterClassOf(filter));
    Object* o = newFilter(m, c);
    Machine::TempRoot keep(m, Value::object(o));
    SlotSink sink(m, c, o);
    filterToFields(filter, sink);
    return Value::object(o);
}

Value cloneFilterValue(Machine& m, Value v) {
    const FilterClassInfo* c = filterClassOf(m, v);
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
    for (const FilterClassInfo& c : filterClasses()) {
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
