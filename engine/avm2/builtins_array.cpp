#include <algorithm>
#include <cmath>

#include "engine/avm2/builtins.h"
#include "engine/avm2/conversions.h"
#include "engine/avm2/sort_order.h"

namespace spoolmar::avm2 {
namespace {

ArrayObject* thisArray(Machine& m, Value self) {
    if (!self.isObject() || self.o->kind() != ObjectKind::Array)
        m.throwError(m.builtins().typeError, "An Array method was called on something that is not an Array.",
                     1034);
    return static_cast<ArrayObject*>(self.o);
}

void checkLength(Machine& m, size_t n) {
    if (n > kMaxArrayLength)
        m.stop("an array grew past " + std::to_string(kMaxArrayLength) + " elements");
    m.heap().noteGrowth(sizeof(Value));
}

Value arrayConstruct(Machine& m, Value self, std::span<const Value> args) {
    ArrayObject* a = thisArray(m, self);
    if (args.size() == 1 && args[0].isNumeric()) {
        double n = args[0].numeric();
        if (n < 0 || n != std::floor(n) || n > 4294967295.0)
            m.throwError(m.builtins().rangeError,
                         "Array index is not a positive integer (" + m.toUtf8(args[0]) + ").", 1005);
        checkLength(m, size_t(n));
        a->elements_.resize(size_t(n));
        m.heap().noteGrowth(size_t(n) * sizeof(Value));
    } else {
        a->elements_.assign(args.begin(), args.end());
    }
    return self;
}

Value arrayCall(Machine& m, Value, std::span<const Value> args) {
    return m.construct(Value::object(m.builtins().array), args);
}

Value lengthGet(Machine& m, Value self, std::span<const Value>) {
    return Value::uinteger(uint32_t(thisArray(m, self)->elements_.size()));
}

Value lengthSet(Machine& m, Value self, std::span<const Value> args) {
    ArrayObject* a = thisArray(m, self);
    uint32_t n = m.toUInt32(arg(args, 0));
    checkLength(m, n);
    a->elements_.resize(n);
    return Value();
}

Value push(Machine& m, Value self, std::span<const Value> args) {
    ArrayObject* a = thisArray(m, self);
    checkLength(m, a->elements_.size() + args.size());
    a->elements_.insert(a->elements_.end(), args.begin(), args.end());
    return Value::uinteger(uint32_t(a->elements_.size()));
}

Value pop(Machine& m, Value self, std::span<const Value>) {
    ArrayObject* a = thisArray(m, self);
    if (a->elements_.empty())
        return Value();
    Value v = a->elements_.back();
    a->elements_.pop_back();
    return v;
}

Value shift(Machine& m, Value self, std::span<const Value>) {
    ArrayObject* a = thisArray(m, self);
    if (a->elements_.empty())
        return Value();
    Value v = a->elements_.front();
    a->elements_.erase(a->elements_.begin());
    return v;
}

Value unshift(Machine& m, Value self, std::span<const Value> args) {
    ArrayObject* a = thisArray(m, self);
    checkLength(m, a->elements_.size() + args.size());
    a->elements_.insert(a->elements_.begin(), args.begin(), args.end());
    return Value::uinteger(uint32_t(a->elements_.size()));
}

Value join(Machine& m, Value self, std::span<const Value> args) {
    ArrayObject* a = thisArray(m, self);
    std::u16string sep = args.empty() || args[0].isUndefined() ? u"," : m.toString(args[0])->text_;
    std::u16string out;
    for (size_t i = 0; i < a->elements_.size(); ++i) {
        if (i)
            out += sep;
        Value v = a->elements_[i];
        if (!v.isNullish())
            out += m.toString(v)->text_;
        if (out.size() > kMaxStringBytes / 2)
            m.stop("a string grew longer than " + std::to_string(kMaxStringBytes >> 20) + " MB");
    }
    return Value::string(m.newString(std::move(out)));
}

Value toStringFn(Machine& m, Value self, std::span<const Value>) {
    return join(m, self, {});
}

Value slice(Machine& m, Value self, std::span<const Value> args) {
    ArrayObject* a = thisArray(m, self);
    size_t n = a->elements_.size();
    size_t from = relativeIndex(m, arg(args, 0), n, 0), to = relativeIndex(m, arg(args, 1), n, n);
    ArrayObject* r = m.newArray();
    if (from < to)
        r->elements_.assign(a->elements_.begin() + std::ptrdiff_t(from),
                            a->elements_.begin() + std::ptrdiff_t(to));
    m.heap().noteGrowth(r->elements_.size() * sizeof(Value));
    return Value::object(r);
}

Value splice(Machine& m, Value self, std::span<const Value> args) {
    ArrayObject* a = thisArray(m, self);
    size_t n = a->elements_.size();
    size_t from = relativeIndex(m, arg(args, 0), n, 0);
    size_t count =
        args.size() < 2 ? n - from : size_t(std::clamp(m.toNumber(args[1]), 0.0, double(n - from)));
    ArrayObject* r = m.newArray();
    auto begin = a->elements_.begin() + std::ptrdiff_t(from);
    r->elements_.assign(begin, begin + std::ptrdiff_t(count));
    a->elements_.erase(begin, begin + std::ptrdiff_t(count));
    if (args.size() > 2) {
        checkLength(m, a->elements_.size() + args.size() - 2);
        a->elements_.insert(a->elements_.begin() + std::ptrdiff_t(from), args.begin() + 2, args.end());
    }
    return Value::object(r);
}

Value concat(Machine& m, Value self, std::span<const Value> args) {
    ArrayObject* a = thisArray(m, self);
    ArrayObject* r = m.newArray();
    r->elements_ = a->elements_;
    for (Value v : args) {
        if (v.isObject() && v.o->kind() == ObjectKind::Array) {
            auto& e = static_cast<ArrayObject*>(v.o)->elements_;
            checkLength(m, r->elements_.size() + e.size());
            r->elements_.insert(r->elements_.end(), e.begin(), e.end());
        } else {
            checkLength(m, r->elements_.size() + 1);
            r->elements_.push_back(v);
        }
    }
    m.heap().noteGrowth(r->elements_.size() * sizeof(Value));
    return Value::object(r);
}

Value indexOf(Machine& m, Value self, std::span<const Value> args) {
    ArrayObject* a = thisArray(m, self);
    size_t from = relativeIndex(m, arg(args, 1), a->elements_.size(), 0);
    for (size_t i = from; i < a->elements_.size(); ++i)
        if (strictEquals(a->elements_[i], arg(args, 0)))
            return Value::integer(int32_t(i));
    return Value::integer(-1);
}

Value lastIndexOf(Machine& m, Value self, std::span<const Value> args) {
    ArrayObject* a = thisArray(m, self);
    for (size_t i = a->elements_.size(); i-- > 0;)
        if (strictEquals(a->elements_[i], arg(args, 0)))
            return Value::integer(int32_t(i));
    return Value::integer(-1);
}

Value reverse(Machine& m, Value self, std::span<const Value>) {
    std::reverse(thisArray(m, self)->elements_.begin(), thisArray(m, self)->elements_.end());
    return self;
}

// What sort and sortOn give once the order is known: 0 when UNIQUESORT found a tie, the indices for
// RETURNINDEXEDARRAY (both leave the array as it was), else the array itself put in that order.
Value sorted(Machine& m, Value self, ArrayObject* copy, const std::optional<std::vector<uint32_t>>& order,
             int32_t flags) {
    if (!order)
        return Value::integer(0);
    if (flags & sort_flags::kReturnIndexedArray) {
        ArrayObject* out = m.newArray(order->size());
        for (uint32_t i : *order)
            out->elements_.push_back(Value::integer(int32_t(i)));
        return Value::object(out);
    }
    ArrayObject* a = thisArray(m, self);
    a->elements_.resize(order->size());
    for (size_t i = 0; i < order->size(); ++i)
        a->elements_[i] = copy->elements_[(*order)[i]];
    return self;
}

// sort(compare, flags): see sort_order.h. The elements are sorted in a copy (a comparing function may
// change the array), rooted while script runs. UNIQUESORT with equal elements gives 0 and
// RETURNINDEXEDARRAY an Array of the indices in order; both leave the array as it was.
Value sort(Machine& m, Value self, std::span<const Value> args) {
    ArrayObject* a = thisArray(m, self);
    SortRequest how = sortRequestOf(m, args);
    ArrayObject* copy = m.newArray();
    copy->elements_ = a->elements_;
    Machine::TempRoot keep(m, Value::object(copy));
    return sorted(m, self, copy, sortOrder(m, copy->elements_, how.compare, how.flags), how.flags);
}

// sortOn(fieldName, options): fieldName a String or an Array of them; options a number of flags for
// every field, or an Array of one a field (the first one's UNIQUESORT and RETURNINDEXEDARRAY count).
Value sortOn(Machine& m, Value self, std::span<const Value> args) {
    ArrayObject* a = thisArray(m, self);
    std::vector<String*> fields;
    Value names = arg(args, 0), options = arg(args, 1);
    auto asArray = [](Value v) -> ArrayObject* {
        return v.isObject() && v.o->kind() == ObjectKind::Array ? static_cast<ArrayObject*>(v.o) : nullptr;
    };
    if (ArrayObject* list = asArray(names)) {
        for (Value v : list->elements_)
            fields.push_back(m.toString(v));
    } else if (!names.isUndefined() && !names.isNull()) {
        fields.push_back(m.toString(names));
    }
    std::vector<int32_t> fieldFlags(fields.size(), 0);
    int32_t flags = 0;
    if (ArrayObject* list = asArray(options)) {
        if (list->elements_.size() == fields.size())
            for (size_t f = 0; f < fields.size(); ++f)
                fieldFlags[f] = m.toInt32(list->elements_[f]);
        flags = fieldFlags.empty() ? 0 : fieldFlags[0];
    } else if (!options.isUndefined() && !options.isNull()) {
        flags = m.toInt32(options);
        std::fill(fieldFlags.begin(), fieldFlags.end(), flags);
    }
    if (fields.empty())
        return self;
    ArrayObject* copy = m.newArray();
    copy->elements_ = a->elements_;
    Machine::TempRoot keep(m, Value::object(copy));
    return sorted(m, self, copy, sortOrderOn(m, copy->elements_, fields, fieldFlags, flags), flags);
}

// forEach, map, filter, some, every: the callback gets (element, index, array); the array may change
// while they run, so each step reads the element anew and stops at the current end.
enum class Walk { ForEach, Map, Filter, Some, Every };

Value walk(Machine& m, Value self, std::span<const Value> args, Walk how) {
    ArrayObject* a = thisArray(m, self);
    Value fn = arg(args, 0), thisObject = arg(args, 1);
    if (!fn.isObject() || fn.o->kind() != ObjectKind::Function)
        m.throwError(m.builtins().typeError, "The callback is not a function.", 1034);
    ArrayObject* out = how == Walk::Map || how == Walk::Filter ? m.newArray() : nullptr;
    Machine::TempRoot keep(m, out ? Value::object(out) : Value());
    for (size_t i = 0; i < a->elements_.size(); ++i) {
        Value element = a->elements_[i];
        Value cargs[3] = {element, Value::integer(int32_t(i)), self};
        Value r = m.call(fn, thisObject, cargs);
        bool truthy = toBoolean(r);
        switch (how) {
        case Walk::Map:
            checkLength(m, out->elements_.size() + 1);
            out->elements_.push_back(r);
            break;
        case Walk::Filter:
            if (truthy)
                out->elements_.push_back(element);
            break;
        case Walk::Some:
            if (truthy)
                return Value::boolean(true);
            break;
        case Walk::Every:
            if (!truthy)
                return Value::boolean(false);
            break;
        case Walk::ForEach:
            break;
        }
    }
    switch (how) {
    case Walk::Some:
        return Value::boolean(false);
    case Walk::Every:
        return Value::boolean(true);
    case Walk::ForEach:
        return Value();
    default:
        return Value::object(out);
    }
}

Value forEach(Machine& m, Value self, std::span<const Value> args) {
    return walk(m, self, args, Walk::ForEach);
}
Value map(Machine& m, Value self, std::span<const Value> args) {
    return walk(m, self, args, Walk::Map);
}
Value filter(Machine& m, Value self, std::span<const Value> args) {
    return walk(m, self, args, Walk::Filter);
}
Value some(Machine& m, Value self, std::span<const Value> args) {
    return walk(m, self, args, Walk::Some);
}
Value every(Machine& m, Value self, std::span<const Value> args) {
    return walk(m, self, args, Walk::Every);
}

} // namespace

void registerArrayBuiltins(Machine& m) {
    Builtins& b = m.editBuiltins();
    b.array = m.defineClass("Array", b.object, arrayConstruct, arrayCall, ObjectKind::Array, false);
    defineSortConstants(m, b.array);
    m.defineGetter(b.array->instanceTraits_, "length", lengthGet);
    m.defineSetter(b.array->instanceTraits_, "length", lengthSet);
    Object* p = b.array->prototype_;
    struct {
        const char* name;
        NativeFn fn;
        int arity;
    } fns[] = {{"push", push, 1},
               {"pop", pop, 0},
               {"shift", shift, 0},
               {"unshift", unshift, 1},
               {"join", join, 1},
               {"toString", toStringFn, 0},
               {"slice", slice, 2},
               {"splice", splice, 2},
               {"concat", concat, 1},
               {"indexOf", indexOf, 1},
               {"lastIndexOf", lastIndexOf, 1},
               {"reverse", reverse, 0},
               {"sort", sort, 1},
               {"sortOn", sortOn, 2},
               {"forEach", forEach, 1},
               {"map", map, 1},
               {"filter", filter, 1},
               {"some", some, 1},
               {"every", every, 1}};
    for (auto& f : fns)
        m.defineMethod(p, f.name, f.fn, f.arity);
}

} // namespace spoolmar::avm2
