// The flash.filters classes as script objects: their constructors (the reference's argument order
// and defaults), clone, and the conversion between their members and the model's filters.
#include "filter_objects.h"

#include "builtins_geom.h"
#include "script_limits.h"

#include "engine/model/filter_classes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace spoolmar::script {

namespace {

using Field = FilterField;

const std::vector<FilterClassInfo>& classes() {
    return filterClasses();
}

std::string registered(const FilterClassInfo& c) {
    return std::string("flash.filters.") + c.name;
}

const FilterClassInfo* classOf(ScriptMachine& m, const Value& v) {
    const Object* o = v.asObject();
    // The nearest class on the prototype chain, followed no further than lookups follow it.
    int hops = 0;
    for (const Object* p = o ? o->proto() : nullptr; p && hops < kMaxProtoChain; p = p->proto(), ++hops)
        for (const FilterClassInfo& c : classes())
            if (p == m.protoOf(registered(c)))
                return &c;
    return nullptr;
}

Value copied(ScriptMachine& m, const Value& v) {
    if (Object* a = v.asObject(); a && a->kind() == ObjectKind::Array)
        return Value(m.newArray(a->elements));
    return v;
}

Value defaultOf(ScriptMachine& m, const FilterClassInfo& c, const Field& f) {
    switch (f.kind) {
    case Field::Number:
    case Field::Int:
    case Field::UInt:
        return Value(f.number);
    case Field::Boolean:
        return Value(f.number != 0);
    case Field::String:
        return Value(f.text);
    case Field::Array:
        if (c.which == FilterClass::ColorMatrix)
            return Value(m.newArray({1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}));
        return Value(m.newArray());
    case Field::Object:
        return Value();
    }
    return Value();
}

SPOOLMAR_NATIVE(filterCtor) {
    const FilterClassInfo* c = classOf(m, self);
    if (!c)
        return Value();
    for (std::size_t i = 0; i < c->fields.size(); ++i) {
        const Field& f = c->fields[i];
        Value v = i < args.size() && !args[i].isUndefined() ? copied(m, args[i]) : defaultOf(m, *c, f);
        const bool number = f.kind == Field::Number || f.kind == Field::Int || f.kind == Field::UInt;
        if (number && !v.isUndefined())
            v = Value(m.toNumber(v));
        else if (f.kind == Field::Boolean)
            v = Value(m.toBoolean(v));
        m.setMember(self, f.name, v);
    }
    return Value();
}

Object* cloneFilter(ScriptMachine& m, const FilterClassInfo& c, const Value& from) {
    Object* o = newOf(m, registered(c));
    for (const Field& f : c.fields)
        m.setMember(Value(o), f.name, copied(m, m.getMember(from, f.name)));
    return o;
}

SPOOLMAR_NATIVE(filterClone) {
    const FilterClassInfo* c = classOf(m, self);
    return c ? Value(cloneFilter(m, *c, self)) : Value();
}

// ------------------------------------------------------------------ script objects and the model

// A filter object's members as the shared conversion reads them.
struct MemberSource final : FilterFieldSource {
    ScriptMachine& m;
    Value v;
    MemberSource(ScriptMachine& machine, Value object) : m(machine), v(std::move(object)) {}
    double number(const char* name) const override { return numberMember(m, v, name); }
    bool flag(const char* name) const override { return m.toBoolean(m.getMember(v, name)); }
    std::string text(const char* name) const override { return m.toString(m.getMember(v, name)); }
    std::vector<double> numbers(const char* name, std::size_t most) const override {
        const Object* a = m.getMember(v, name).asObject();
        if (!a || a->kind() != ObjectKind::Array)
            return {};
        // A copy: an element's valueOf may change the array while it is read.
        const std::vector<Value> elements = a->elements;
        std::vector<double> out;
        for (std::size_t i = 0; i < elements.size() && i < most; ++i)
            out.push_back(m.toNumber(elements[i]));
        return out;
    }
};

// A new filter object's members as the shared conversion writes them.
struct MemberSink final : FilterFieldSink {
    ScriptMachine& m;
    Object* o;
    MemberSink(ScriptMachine& machine, Object* object) : m(machine), o(object) {}
    void number(const char* name, double v) override { m.setMember(Value(o), name, Value(v)); }
    void flag(const char* name, bool v) override { m.setMember(Value(o), name, Value(v)); }
    void text(const char* name, const std::string& v) override { m.setMember(Value(o), name, Value(v)); }
    void numbers(const char* name, const std::vector<double>& values) override {
        m.setMember(Value(o), name, Value(m.newArray(std::vector<Value>(values.begin(), values.end()))));
    }
};

Object* fromModel(ScriptMachine& m, const Filter& filter) {
    Object* o = newOf(m, registered(filterClassInfo(filterClassOf(filter))));
    MemberSink sink(m, o);
    filterToFields(filter, sink);
    return o;
}

} // namespace

FilterObject filterOfObject(ScriptMachine& m, const Value& v, Filter& out) {
    const FilterClassInfo* c = classOf(m, v);
    if (!c)
        return FilterObject::None;
    if (c->which == FilterClass::DisplacementMap)
        return FilterObject::Stored;
    std::optional<Filter> f = filterFromFields(c->which, MemberSource(m, v));
    if (!f)
        return FilterObject::None;
    out = std::move(*f);
    return FilterObject::Drawn;
}

Object* filterObjectOf(ScriptMachine& m, const Filter& filter) {
    return fromModel(m, filter);
}

Object* cloneFilterObject(ScriptMachine& m, const Value& v) {
    const FilterClassInfo* c = classOf(m, v);
    return c ? cloneFilter(m, *c, v) : nullptr;
}

void installFilterClasses(ScriptMachine& m) {
    Object* base = m.newObject();
    makePackageClass(m, "filters", "BitmapFilter", filterCtor, base);
    m.defineMethod(base, "clone", filterClone);
    for (const FilterClassInfo& c : classes())
        makePackageClass(m, "filters", c.name, filterCtor, m.makeObject(ObjectKind::Plain, base));
}

} // namespace spoolmar::script
