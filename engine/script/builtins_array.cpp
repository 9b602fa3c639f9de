// The built-in Array: its methods over the dense elements of an array object, and sorting.
#include "builtins.h"
#include "script_limits.h"
#include "script_strings.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace spoolmar::script {

namespace {

double num(ScriptMachine& m, std::span<const Value> args, std::size_t i) {
    return m.toNumber(arg(args, i));
}
std::string str(ScriptMachine& m, std::span<const Value> args, std::size_t i) {
    return m.toString(arg(args, i));
}

// ------------------------------------------------------------------ Array

Object* thisArray(const Value& self) {
    Object* o = self.asObject();
    return o && o->kind() == ObjectKind::Array ? o : nullptr;
}

SPOOLMAR_NATIVE(arrayCtor) {
    std::vector<Value> el;
    if (args.size() == 1 && args[0].isNumber()) {
        double n = args[0].asNumber();
        if (n >= 0 && n <= static_cast<double>(kMaxArrayLength) &&
            m.chargeElements(static_cast<std::size_t>(n)))
            el.resize(static_cast<std::size_t>(n));
    } else {
        el.assign(args.begin(), args.end());
    }
    Object* a = m.newArray(std::move(el));
    if (Object* s = self.asObject(); s && s->proto() && s->proto() != m.protoOf("Array"))
        a->setProto(s->proto()); // a subclass of Array
    return Value(a);
}
SPOOLMAR_NATIVE(arrayPush) {
    Object* a = thisArray(self);
    if (!a)
        return Value();
    if (a->elements.size() + args.size() > kMaxArrayLength) {
        m.stop("array");
        return Value();
    }
    for (auto& v : args)
        a->elements.push_back(v);
    return Value(static_cast<double>(a->elements.size()));
}
SPOOLMAR_NATIVE(arrayPop) {
    Object* a = thisArray(self);
    if (!a || a->elements.empty())
        return Value();
    Value v = a->elements.back();
    a->elements.pop_back();
    return v;
}
SPOOLMAR_NATIVE(arrayShift) {
    Object* a = thisArray(self);
    if (!a || a->elements.empty())
        return Value();
    if (!m.chargeElements(a->elements.size()))
        return Value();
    Value v = a->elements.front();
    a->elements.erase(a->elements.begin());
    return v;
}
SPOOLMAR_NATIVE(arrayUnshift) {
    Object* a = thisArray(self);
    if (!a)
        return Value();
    if (a->elements.size() + args.size() > kMaxArrayLength) {
        m.stop("array");
        return Value();
    }
    if (!m.chargeElements(a->elements.size() + args.size()))
        return Value();
    a->elements.insert(a->elements.begin(), args.begin(), args.end());
    return Value(static_cast<double>(a->elements.size()));
}
SPOOLMAR_NATIVE(arraySlice) {
    Object* a = thisArray(self);
    if (!a)
        return Value();
    std::size_t len = a->elements.size();
    std::size_t b = relativeIndex(num(m, args, 0), len);
    std::size_t e = args.size() > 1 && !args[1].isUndefined() ? relativeIndex(num(m, args, 1), len) : len;
    std::vector<Value> out;
    if (!m.chargeElements(e > b ? e - b : 0))
        return Value();
    if (e > b)
        out.assign(a->elements.begin() + static_cast<long>(b), a->elements.begin() + static_cast<long>(e));
    return Value(m.newArray(std::move(out)));
}
SPOOLMAR_NATIVE(arraySplice) {
    Object* a = thisArray(self);
    if (!a || args.empty())
        return Value();
    std::size_t len = a->elements.size();
    std::size_t b = relativeIndex(num(m, args, 0), len);
    std::size_t count = len - b;
    if (args.size() > 1) {
        double c = num(m, args, 1);
        count =
            std::isnan(c) || c < 0 ? 0 : static_cast<std::size_t>(std::min(c, static_cast<double>(len - b)));
    }
    if (!m.chargeElements(len + args.size()))
        return Value();
    std::vector<Value> removed(a->elements.begin() + static_cast<long>(b),
                               a->elements.begin() + static_cast<long>(b + count));
    a->elements.erase(a->elements.begin() + static_cast<long>(b),
                      a->elements.begin() + static_cast<long>(b + count));
    if (args.size() > 2) {
        if (a->elements.size() + args.size() > kMaxArrayLength) {
            m.stop("array");
            return Value();
        }
        a->elements.insert(a->elements.begin() + static_cast<long>(b), args.begin() + 2, args.end());
    }
    return Value(m.newArray(std::move(removed)));
}
std::string joinArray(ScriptMachine& m, Object* a, const std::string& sep, int depth = 0) {
    std::string r;
    for (std::size_t i = 0; i < a->elements.size() && !m.stopped(); ++i) {
        std::size_t before = r.size();
        if (i)
            r += sep;
        const Value& v = a->elements[i];
        Object* inner = v.asObject();
        if (inner && inner->kind() == ObjectKind::Array) {
            if (inner != a && depth < 32)
                r += joinArray(m, inner, ",", depth + 1);
        } else if (!v.isUndefined()) {
            r += m.toString(v);
        } else if (m.version() >= 7) {
            r += "undefined";
        }
        if (r.size() > kMaxStringBytes) {
            m.stop("string");
            break;
        }
        if (!m.charge(1) || !m.chargeString(r.size() - before))
            break;
    }
    return r;
}
SPOOLMAR_NATIVE(arrayJoin) {
    Object* a = thisArray(self);
    if (!a)
        return Value("");
    return Value(joinArray(m, a, args.empty() || args[0].isUndefined() ? "," : str(m, args, 0)));
}
SPOOLMAR_NATIVE(arrayToString) {
    Object* a = thisArray(self);
    return Value(a ? joinArray(m, a, ",") : std::string());
}
SPOOLMAR_NATIVE(arrayConcat) {
    Object* a = thisArray(self);
    std::size_t total = a ? a->elements.size() : 0;
    for (auto& v : args) {
        Object* o = v.asObject();
        total += o && o->kind() == ObjectKind::Array ? o->elements.size() : 1;
    }
    if (total > kMaxArrayLength) {
        m.stop("array");
        return Value();
    }
    if (!m.chargeElements(total))
        return Value();
    std::vector<Value> out = a ? a->elements : std::vector<Value>();
    for (auto& v : args) {
        Object* o = v.asObject();
        if (o && o->kind() == ObjectKind::Array)
            out.insert(out.end(), o->elements.begin(), o->elements.end());
        else
            out.push_back(v);
    }
    return Value(m.newArray(std::move(out)));
}
SPOOLMAR_NATIVE(arrayReverse) {
    Object* a = thisArray(self);
    if (a && m.chargeElements(a->elements.size()))
        std::reverse(a->elements.begin(), a->elements.end());
    return self;
}

enum SortFlags {
    kCaseInsensitive = 1,
    kDescending = 2,
    kUniqueSort = 4,
    kReturnIndexedArray = 8,
    kNumeric = 16
};

// A merge sort: safe whatever the comparison answers (a script's comparator may be inconsistent).
template <class Less> void mergeSort(std::vector<std::size_t>& idx, Less less) {
    std::vector<std::size_t> tmp(idx.size());
    for (std::size_t width = 1; width < idx.size(); width *= 2) {
        for (std::size_t lo = 0; lo < idx.size(); lo += 2 * width) {
            std::size_t mid = std::min(lo + width, idx.size()), hi = std::min(lo + 2 * width, idx.size());
            std::size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi)
                tmp[k++] = less(idx[j], idx[i]) ? idx[j++] : idx[i++];
            while (i < mid)
                tmp[k++] = idx[i++];
            while (j < hi)
                tmp[k++] = idx[j++];
        }
        idx.swap(tmp);
    }
}

Value sortArray(ScriptMachine& m, Object* a, Object* compare, int flags,
                const std::vector<std::string>& fields) {
    std::vector<Value>& el = a->elements;
    std::vector<std::size_t> idx(el.size());
    for (std::size_t i = 0; i < idx.size(); ++i)
        idx[i] = i;
    auto keyOf = [&](const Value& v, std::size_t f) -> Value {
        return fields.empty() ? v : m.getMember(v, fields[std::min(f, fields.size() - 1)]);
    };
    auto cmp = [&](const Value& x, const Value& y) -> int {
        if (compare) {
            Value pair[2] = {x, y};
            double r = m.toNumber(m.call(Value(compare), Value(), pair));
            return r < 0 ? -1 : r > 0 ? 1 : 0;
        }
        if (flags & kNumeric) {
            double p = m.toNumber(x), q = m.toNumber(y);
            return p < q ? -1 : p > q ? 1 : 0;
        }
        std::string p = m.toString(x), q = m.toString(y);
        if (!m.chargeString(std::min(p.size(), q.size()) * ((flags & kCaseInsensitive) ? 3 : 1)))
            return 0;
        if (flags & kCaseInsensitive)
            p = asciiLower(p), q = asciiLower(q);
        return p < q ? -1 : p > q ? 1 : 0;
    };
    auto full = [&](std::size_t i, std::size_t j) -> int {
        std::size_t n = std::max<std::size_t>(1, fields.size());
        for (std::size_t f = 0; f < n; ++f) {
            int c = cmp(keyOf(el[i], f), keyOf(el[j], f));
            if (c)
                return flags & kDescending ? -c : c;
        }
        return 0;
    };
    std::uint64_t work = 0;
    mergeSort(idx, [&](std::size_t i, std::size_t j) {
        if (m.stopped() || !m.charge(1))
            return false;
        ++work;
        return full(i, j) < 0;
    });
    if (m.stopped())
        return Value();
    if (flags & kUniqueSort)
        for (std::size_t i = 1; i < idx.size() && m.charge(1); ++i)
            if (full(idx[i - 1], idx[i]) == 0)
                return Value(0);
    if (!m.chargeElements(idx.size()))
        return Value();
    if (flags & kReturnIndexedArray) {
        std::vector<Value> out;
        for (auto i : idx)
            out.push_back(Value(static_cast<double>(i)));
        return Value(m.newArray(std::move(out)));
    }
    std::vector<Value> sorted;
    sorted.reserve(el.size());
    for (auto i : idx)
        sorted.push_back(el[i]);
    el = std::move(sorted);
    return Value(a);
}
SPOOLMAR_NATIVE(arraySort) {
    Object* a = thisArray(self);
    if (!a)
        return Value();
    Object* compare = nullptr;
    int flags = 0;
    std::size_t i = 0;
    if (Object* f = arg(args, 0).asObject(); f && f->kind() == ObjectKind::Function) {
        compare = f;
        i = 1;
    }
    if (i < args.size())
        flags = toInt32(m.toNumber(args[i]));
    return sortArray(m, a, compare, flags, {});
}
SPOOLMAR_NATIVE(arraySortOn) {
    Object* a = thisArray(self);
    if (!a)
        return Value();
    std::vector<std::string> fields;
    if (Object* list = arg(args, 0).asObject(); list && list->kind() == ObjectKind::Array)
        for (auto& v : list->elements)
            fields.push_back(m.toString(v));
    else
        fields.push_back(str(m, args, 0));
    return sortArray(m, a, nullptr, toInt32(num(m, args, 1)), fields);
}

} // namespace

void installArrayBuiltins(ScriptMachine& m) {
    Object* arrayProto = m.newObject();
    Object* arrayCtorFn = makeClass(m, "Array", arrayCtor, arrayProto);
    m.defineMethod(arrayProto, "push", arrayPush);
    m.defineMethod(arrayProto, "pop", arrayPop);
    m.defineMethod(arrayProto, "shift", arrayShift);
    m.defineMethod(arrayProto, "unshift", arrayUnshift);
    m.defineMethod(arrayProto, "slice", arraySlice);
    m.defineMethod(arrayProto, "splice", arraySplice);
    m.defineMethod(arrayProto, "join", arrayJoin);
    m.defineMethod(arrayProto, "toString", arrayToString);
    m.defineMethod(arrayProto, "concat", arrayConcat);
    m.defineMethod(arrayProto, "reverse", arrayReverse);
    m.defineMethod(arrayProto, "sort", arraySort);
    m.defineMethod(arrayProto, "sortOn", arraySortOn);
    m.defineValue(arrayCtorFn, "CASEINSENSITIVE", Value(1));
    m.defineValue(arrayCtorFn, "DESCENDING", Value(2));
    m.defineValue(arrayCtorFn, "UNIQUESORT", Value(4));
    m.defineValue(arrayCtorFn, "RETURNINDEXEDARRAY", Value(8));
    m.defineValue(arrayCtorFn, "NUMERIC", Value(16));
}

} // namespace spoolmar::script
