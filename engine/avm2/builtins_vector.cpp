// Vector.<T>'s methods. Results that are lists (slice, splice, concat, map, filter) are vectors of
// the same class; every element written goes through the element type's coercion; a fixed vector
// refuses every method that would change its length (RangeError 1126).
#include <algorithm>
#include <cmath>

#include "engine/avm2/builtins.h"
#include "engine/avm2/conversions.h"
#include "engine/avm2/sort_order.h"
#include "engine/avm2/vector_object.h"

namespace spoolmar::avm2 {
namespace {

VectorData& newLike(Machine& m, Value self, Value& out) {
    out = Value::object(newVectorLike(m, self.o));
    return *vectorOf(out);
}

Value push(Machine& m, Value self, std::span<const Value> args) {
    VectorData& d = *thisVector(m, self);
    checkNotFixed(m, d);
    checkVectorLength(m, d.items_.size() + args.size());
    for (Value v : args)
        d.items_.push_back(coerceElement(m, d, v));
    m.heap().noteGrowth(args.size() * sizeof(Value));
    return Value::uinteger(uint32_t(d.items_.size()));
}

Value pop(Machine& m, Value self, std::span<const Value>) {
    VectorData& d = *thisVector(m, self);
    checkNotFixed(m, d);
    if (d.items_.empty())
        return defaultElement(d);
    Value v = d.items_.back();
    d.items_.pop_back();
    return v;
}

Value shift(Machine& m, Value self, std::span<const Value>) {
    VectorData& d = *thisVector(m, self);
    checkNotFixed(m, d);
    if (d.items_.empty())
        return defaultElement(d);
    Value v = d.items_.front();
    d.items_.erase(d.items_.begin());
    return v;
}

Value unshift(Machine& m, Value self, std::span<const Value> args) {
    VectorData& d = *thisVector(m, self);
    checkNotFixed(m, d);
    checkVectorLength(m, d.items_.size() + args.size());
    std::vector<Value> front;
    for (Value v : args)
        front.push_back(coerceElement(m, d, v));
    d.items_.insert(d.items_.begin(), front.begin(), front.end());
    m.heap().noteGrowth(args.size() * sizeof(Value));
    return Value::uinteger(uint32_t(d.items_.size()));
}

Value insertAt(Machine& m, Value self, std::span<const Value> args) {
    VectorData& d = *thisVector(m, self);
    checkNotFixed(m, d);
    size_t at = relativeIndex(m, arg(args, 0), d.items_.size(), 0);
    checkVectorLength(m, d.items_.size() + 1);
    Value v = coerceElement(m, d, arg(args, 1));
    at = std::min(at, d.items_.size()); // the coercion may have run script that shrank the vector
    d.items_.insert(d.items_.begin() + std::ptrdiff_t(at), v);
    return Value();
}

Value removeAt(Machine& m, Value self, std::span<const Value> args) {
    VectorData& d = *thisVector(m, self);
    checkNotFixed(m, d);
    double i = std::trunc(m.toNumber(arg(args, 0)));
    if (i < 0)
        i += double(d.items_.size());
    if (!(i >= 0 && i < double(d.items_.size())))
        m.throwError(m.builtins().rangeError,
                     "The index " + m.toUtf8(arg(args, 0)) + " is out of range " +
                         std::to_string(d.items_.size()) + ".",
                     1125);
    Value v = d.items_[size_t(i)];
    d.items_.erase(d.items_.begin() + std::ptrdiff_t(i));
    return v;
}

Value slice(Machine& m, Value self, std::span<const Value> args) {
    VectorData& d = *thisVector(m, self);
    size_t n = d.items_.size();
    size_t from = relativeIndex(m, arg(args, 0), n, 0), to = relativeIndex(m, arg(args, 1), n, n);
    Value out;
    VectorData& r = newLike(m, self, out);
    if (from < to)
        r.items_.assign(d.items_.begin() + std::ptrdiff_t(from), d.items_.begin() + std::ptrdiff_t(to));
    m.heap().noteGrowth(r.items_.size() * sizeof(Value));
    return out;
}

Value splice(Machine& m, Value self, std::span<const Value> args) {
    VectorData& d = *thisVector(m, self);
    size_t n = d.items_.size();
    size_t from = relativeIndex(m, arg(args, 0), n, 0);
    size_t count = args.size() < 2
                       ? n - from
                       : size_t(std::clamp(std::trunc(m.toNumber(args[1])), 0.0, double(n - from)));
    size_t added = args.size() > 2 ? args.size() - 2 : 0;
    if (added != count)
        checkNotFixed(m, d);
    std::vector<Value> inserted;
    for (size_t i = 2; i < args.size(); ++i)
        inserted.push_back(coerceElement(m, d, args[i]));
    // The coercions may have run script that changed the vector.
    from = std::min(from, d.items_.size());
    count = std::min(count, d.items_.size() - from);
    Value out;
    VectorData& r = newLike(m, self, out);
    auto begin = d.items_.begin() + std::ptrdiff_t(from);
    r.items_.assign(begin, begin + std::ptrdiff_t(count));
    d.items_.erase(begin, begin + std::ptrdiff_t(count));
    checkVectorLength(m, d.items_.size() + added);
    d.items_.insert(d.items_.begin() + std::ptrdiff_t(from), inserted.begin(), inserted.end());
    return out;
}

Value concat(Machine& m, Value self, std::span<const Value> args) {
    VectorData& d = *thisVector(m, self);
    Value out;
    VectorData& r = newLike(m, self, out);
    Machine::TempRoot keep(m, out);
    r.items_ = d.items_;
    for (Value v : args) {
        VectorData* other = vectorOf(v);
        if (!other)
            m.throwError(m.builtins().typeError,
                         "Type Coercion failed: cannot convert " + m.typeName(v) + " to " +
                             self.o->class_->name_ + ".",
                         1034);
        checkVectorLength(m, r.items_.size() + other->items_.size());
        // A copy, rooted: a coercion may run script that changes `other`.
        ArrayObject* copy = m.newArray();
        copy->elements_ = other->items_;
        Machine::TempRoot keepCopy(m, Value::object(copy));
        for (Value e : copy->elements_)
            r.items_.push_back(coerceElement(m, r, e));
    }
    m.heap().noteGrowth(r.items_.size() * sizeof(Value));
    return out;
}

// indexOf(x, from = 0) and lastIndexOf(x, from = last): by ===, a negative start counting from the end.
Value indexOf(Machine& m, Value self, std::span<const Value> args) {
    VectorData& d = *thisVector(m, self);
    size_t from = relativeIndex(m, arg(args, 1), d.items_.size(), 0);
    for (size_t i = from; i < d.items_.size(); ++i)
        if (strictEquals(d.items_[i], arg(args, 0)))
            return Value::integer(int32_t(i));
    return Value::integer(-1);
}

Value lastIndexOf(Machine& m, Value self, std::span<const Value> args) {
    VectorData& d = *thisVector(m, self);
    double from = args.size() > 1 ? std::trunc(m.toNumber(args[1])) : INFINITY;
    double n = double(d.items_.size()); // after the conversion, which may run script
    if (std::isnan(from))
        from = 0;
    if (from < 0)
        from += n;
    for (double i = std::min(from, n - 1); i >= 0; --i)
        if (strictEquals(d.items_[size_t(i)], arg(args, 0)))
            return Value::integer(int32_t(i));
    return Value::integer(-1);
}

Value join(Machine& m, Value self, std::span<const Value> args) {
    VectorData& d = *thisVector(m, self);
    std::u16string sep = args.empty() || args[0].isUndefined() ? u"," : m.toString(args[0])->text_;
    std::u16string out;
    for (size_t i = 0; i < d.items_.size(); ++i) {
        if (i)
            out += sep;
        if (!d.items_[i].isNullish())
            out += m.toString(d.items_[i])->text_;
        if (out.size() > kMaxStringBytes / 2)
            m.stop("a string grew longer than " + std::to_string(kMaxStringBytes >> 20) + " MB");
    }
    return Value::string(m.newString(std::move(out)));
}

Value toStringFn(Machine& m, Value self, std::span<const Value>) {
    return join(m, self, {});
}

Value reverse(Machine& m, Value self, std::span<const Value>) {
    VectorData& d = *thisVector(m, self);
    std::reverse(d.items_.begin(), d.items_.end());
    return self;
}

// sort(compare, flags): see sort_order.h. Sorted in a copy, rooted while script runs; the vector
// takes the result. UNIQUESORT with equal elements gives 0 and RETURNINDEXEDARRAY an Array of the
// indices in order; both leave the vector as it was.
Value sort(Machine& m, Value self, std::span<const Value> args) {
    VectorData& d = *thisVector(m, self);
    SortRequest how = sortRequestOf(m, args);
    Value out;
    VectorData& copy = newLike(m, self, out);
    Machine::TempRoot keep(m, out);
    copy.items_ = d.items_;
    auto order = sortOrder(m, copy.items_, how.compare, how.flags);
    if (!order)
        return Value::integer(0);
    if (how.flags & sort_flags::kReturnIndexedArray) {
        ArrayObject* indices = m.newArray(order->size());
        for (uint32_t i : *order)
            indices->elements_.push_back(Value::integer(int32_t(i)));
        return Value::object(indices);
    }
    if (d.items_.size() == copy.items_.size())
        for (size_t i = 0; i < order->size(); ++i)
            d.items_[i] = copy.items_[(*order)[i]];
    return self;
}

enum class Walk { ForEach, Map, Filter, Some, Every };

// forEach, map, filter, some, every: the callback gets (element, index, vector); each step reads the
// element anew and stops at the current end (the callback may change the vector).
Value walk(Machine& m, Value self, std::span<const Value> args, Walk how) {
    VectorData& d = *thisVector(m, self);
    Value fn = arg(args, 0), thisObject = arg(args, 1);
    if (!fn.isObject() || fn.o->kind() != ObjectKind::Function)
        m.throwError(m.builtins().typeError, "The callback is not a function.", 1034);
    Value out;
    VectorData* r = how == Walk::Map || how == Walk::Filter ? &newLike(m, self, out) : nullptr;
    Machine::TempRoot keep(m, out);
    for (size_t i = 0; i < d.items_.size(); ++i) {
        Value element = d.items_[i];
        Value cargs[3] = {element, Value::integer(int32_t(i)), self};
        Value res = m.call(fn, thisObject, cargs);
        bool truthy = toBoolean(res);
        switch (how) {
        case Walk::Map:
            checkVectorLength(m, r->items_.size() + 1);
            r->items_.push_back(coerceElement(m, *r, res));
            break;
        case Walk::Filter:
            if (truthy)
                r->items_.push_back(element);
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
        return out;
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

void registerVectorMethods(Machine& m, Object* proto) {
    struct {
        const char* name;
        NativeFn fn;
        int arity;
    } fns[] = {{"push", push, 1},
               {"pop", pop, 0},
               {"shift", shift, 0},
               {"unshift", unshift, 1},
               {"insertAt", insertAt, 2},
               {"removeAt", removeAt, 1},
               {"slice", slice, 2},
               {"splice", splice, 2},
               {"concat", concat, 1},
               {"indexOf", indexOf, 1},
               {"lastIndexOf", lastIndexOf, 1},
               {"join", join, 1},
               {"toString", toStringFn, 0},
               {"toLocaleString", toStringFn, 0},
               {"reverse", reverse, 0},
               {"sort", sort, 1},
               {"forEach", forEach, 1},
               {"map", map, 1},
               {"filter", filter, 1},
               {"some", some, 1},
               {"every", every, 1}};
    for (const auto& f : fns)
        m.defineMethod(proto, f.name, f.fn, f.arity);
}

} // namespace spoolmar::avm2
