#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <optional>
#include <random>
#include <string>

#include "engine/avm2/builtins.h"
#include "engine/avm2/conversions.h"
#include "engine/ecma/number_format.h"

namespace spoolmar::avm2 {
namespace {

Value box(Machine& m, Value self, Value v) {
    if (self.isObject() && self.o->kind() == ObjectKind::Boxed)
        static_cast<BoxedObject*>(self.o)->value_ = v;
    (void)m;
    return self;
}

Value numberCall(Machine& m, Value, std::span<const Value> args) {
    return Value::number(args.empty() ? 0 : m.toNumber(args[0]));
}
Value numberConstruct(Machine& m, Value self, std::span<const Value> args) {
    return box(m, self, numberCall(m, self, args));
}
Value intCall(Machine& m, Value, std::span<const Value> args) {
    return Value::integer(args.empty() ? 0 : m.toInt32(args[0]));
}
Value intConstruct(Machine& m, Value self, std::span<const Value> args) {
    return box(m, self, intCall(m, self, args));
}
Value uintCall(Machine& m, Value, std::span<const Value> args) {
    return Value::uinteger(args.empty() ? 0 : m.toUInt32(args[0]));
}
Value uintConstruct(Machine& m, Value self, std::span<const Value> args) {
    return box(m, self, uintCall(m, self, args));
}
Value booleanCall(Machine&, Value, std::span<const Value> args) {
    return Value::boolean(toBoolean(arg(args, 0)));
}
Value booleanConstruct(Machine& m, Value self, std::span<const Value> args) {
    return box(m, self, booleanCall(m, self, args));
}

double thisNumber(Machine& m, Value self) {
    Value v = thisPrimitive(self);
    if (!v.isNumeric())
        m.throwError(m.builtins().typeError, "Number.prototype methods need a Number.", 1004);
    return v.numeric();
}

Value numberToStringFn(Machine& m, Value self, std::span<const Value> args) {
    double d = thisNumber(m, self);
    int radix = args.empty() || args[0].isUndefined() ? 10 : m.toInt32(args[0]);
    if (radix < 2 || radix > 36)
        m.throwError(m.builtins().rangeError,
                     "The radix argument must be between 2 and 36; got " + std::to_string(radix) + ".", 1003);
    return Value::string(m.newString(numberToRadixString(d, radix)));
}

Value numberValueOf(Machine& m, Value self, std::span<const Value>) {
    Value v = thisPrimitive(self);
    if (!v.isNumeric())
        thisNumber(m, self);
    return v;
}

[[noreturn]] void precisionRangeError(Machine& m) {
    m.throwError(m.builtins().rangeError,
                 "Number.toPrecision has a range of 1 to 21. Number.toFixed and Number.toExponential have a "
                 "range of 0 to 20. Specified value is not within expected range.",
                 1002);
}

Value formatted(Machine& m, const std::optional<std::string>& text) {
    if (!text)
        precisionRangeError(m);
    return Value::string(m.newString(utf8ToUtf16(*text)));
}

// An optional digits argument: nothing when absent or undefined.
std::optional<int> digitsArg(Machine& m, std::span<const Value> args) {
    if (args.empty() || args[0].isUndefined())
        return std::nullopt;
    double d = m.toNumber(args[0]);
    if (std::isnan(d))
        return 0;
    return int(std::clamp(d, -1000.0, 1000.0));
}

Value numberToFixed(Machine& m, Value self, std::span<const Value> args) {
    double d = thisNumber(m, self);
    return formatted(m, ecma::toFixed(d, digitsArg(m, args).value_or(0)));
}

Value numberToExponential(Machine& m, Value self, std::span<const Value> args) {
    double d = thisNumber(m, self);
    return formatted(m, ecma::toExponential(d, digitsArg(m, args)));
}

Value numberToPrecision(Machine& m, Value self, std::span<const Value> args) {
    double d = thisNumber(m, self);
    return formatted(m, ecma::toPrecision(d, digitsArg(m, args)));
}

Value booleanToString(Machine& m, Value self, std::span<const Value>) {
    Value v = thisPrimitive(self);
    if (v.tag != Tag::Boolean)
        m.throwError(m.builtins().typeError, "Boolean.prototype.toString needs a Boolean.", 1004);
    return m.str(v.b ? "true" : "false");
}

Value booleanValueOf(Machine& m, Value self, std::span<const Value>) {
    Value v = thisPrimitive(self);
    if (v.tag != Tag::Boolean)
        m.throwError(m.builtins().typeError, "Boolean.prototype.valueOf needs a Boolean.", 1004);
    return v;
}

#define MATH1(name, expr)                                                                                    \
    Value math_##name(Machine& m, Value, std::span<const Value> args) {                                      \
        double x = m.toNumber(arg(args, 0));                                                                 \
        return Value::number(expr);                                                                          \
    }
MATH1(abs, std::fabs(x))
MATH1(floor, std::floor(x))
MATH1(ceil, std::ceil(x))
MATH1(round, std::floor(x + 0.5))
MATH1(sqrt, std::sqrt(x))
MATH1(sin, std::sin(x))
MATH1(cos, std::cos(x))
MATH1(tan, std::tan(x))
MATH1(asin, std::asin(x))
MATH1(acos, std::acos(x))
MATH1(atan, std::atan(x))
MATH1(exp, std::exp(x))
MATH1(log, std::log(x))
#undef MATH1

Value math_atan2(Machine& m, Value, std::span<const Value> args) {
    return Value::number(std::atan2(m.toNumber(arg(args, 0)), m.toNumber(arg(args, 1))));
}
Value math_pow(Machine& m, Value, std::span<const Value> args) {
    return Value::number(std::pow(m.toNumber(arg(args, 0)), m.toNumber(arg(args, 1))));
}
Value math_min(Machine& m, Value, std::span<const Value> args) {
    double r = INFINITY;
    for (Value v : args) {
        double x = m.toNumber(v);
        if (std::isnan(x))
            return Value::number(NAN);
        if (x < r || (x == 0 && r == 0 && std::signbit(x)))
            r = x;
    }
    return Value::number(r);
}
Value math_max(Machine& m, Value, std::span<const Value> args) {
    double r = -INFINITY;
    for (Value v : args) {
        double x = m.toNumber(v);
        if (std::isnan(x))
            return Value::number(NAN);
        if (x > r || (x == 0 && r == 0 && !std::signbit(x)))
            r = x;
    }
    return Value::number(r);
}
Value math_random(Machine&, Value, std::span<const Value>) {
    static thread_local std::mt19937_64 engine{0x5EED};
    return Value::number(std::uniform_real_distribution<double>(0, 1)(engine));
}

Value namespaceCall(Machine& m, Value, std::span<const Value> args) {
    Value v = arg(args, args.size() > 1 ? 1 : 0);
    if (v.tag == Tag::Namespace)
        return v;
    return Value::nspace(m.internNs(NsKind::Namespace, v.isUndefined() ? m.intern("") : m.toString(v)));
}

Value namespaceUri(Machine& m, Value self, std::span<const Value>) {
    return self.tag == Tag::Namespace ? Value::string(self.ns->uri_) : m.str("");
}

} // namespace

void defineClassConstant(Machine& m, ClassObject* c, const char* name, Value v) {
    NameKey key{m.publicNs(), m.intern(name)};
    SlotInfo s;
    s.name_ = m.intern(name);
    s.init_ = v;
    Binding b;
    b.kind_ = BindingKind::Const;
    b.index_ = uint32_t(c->traits_->slots_.size());
    c->traits_->slots_.push_back(s);
    c->traits_->bindings_[key] = b;
    c->slots_.push_back(v);
}

void registerNumberBuiltins(Machine& m) {
    Builtins& b = m.editBuiltins();
    b.number = m.defineClass("Number", b.object, numberConstruct, numberCall, ObjectKind::Boxed, true);
    b.intClass = m.defineClass("int", b.object, intConstruct, intCall, ObjectKind::Boxed, true);
    b.uintClass = m.defineClass("uint", b.object, uintConstruct, uintCall, ObjectKind::Boxed, true);
    for (ClassObject* c : {b.number, b.intClass, b.uintClass}) {
        c->final_ = true;
        m.defineMethod(c->prototype_, "toString", numberToStringFn, 1);
        m.defineMethod(c->prototype_, "valueOf", numberValueOf, 0);
        m.defineMethod(c->prototype_, "toFixed", numberToFixed, 1);
        m.defineMethod(c->prototype_, "toExponential", numberToExponential, 1);
        m.defineMethod(c->prototype_, "toPrecision", numberToPrecision, 1);
    }
    defineClassConstant(m, b.number, "MAX_VALUE", Value::number(DBL_MAX));
    defineClassConstant(m, b.number, "MIN_VALUE", Value::number(4.9406564584124654e-324));
    defineClassConstant(m, b.number, "NaN", Value::number(NAN));
    defineClassConstant(m, b.number, "POSITIVE_INFINITY", Value::number(INFINITY));
    defineClassConstant(m, b.number, "NEGATIVE_INFINITY", Value::number(-INFINITY));
    defineClassConstant(m, b.intClass, "MAX_VALUE", Value::integer(INT32_MAX));
    defineClassConstant(m, b.intClass, "MIN_VALUE", Value::integer(INT32_MIN));
    defineClassConstant(m, b.uintClass, "MAX_VALUE", Value::uinteger(UINT32_MAX));
    defineClassConstant(m, b.uintClass, "MIN_VALUE", Value::uinteger(0));

    b.boolean = m.defineClass("Boolean", b.object, booleanConstruct, booleanCall, ObjectKind::Boxed, true);
    b.boolean->final_ = true;
    m.defineMethod(b.boolean->prototype_, "toString", booleanToString, 0);
    m.defineMethod(b.boolean->prototype_, "valueOf", booleanValueOf, 0);

    b.namespaceClass = m.defineClass("Namespace", b.object, nullptr, namespaceCall, ObjectKind::Plain, true);
    b.namespaceClass->construct_ = [](Machine& mm, Value, std::span<const Value> args) {
        return namespaceCall(mm, Value(), args);
    };
    m.defineGetter(b.namespaceClass->instanceTraits_, "uri", namespaceUri);

    Object* math = m.newObject();
    m.defineGlobal("Math", Value::object(math));
    struct {
        const char* name;
        NativeFn fn;
        int arity;
    } fns[] = {{"abs", math_abs, 1},     {"floor", math_floor, 1}, {"ceil", math_ceil, 1},
               {"round", math_round, 1}, {"sqrt", math_sqrt, 1},   {"sin", math_sin, 1},
               {"cos", math_cos, 1},     {"tan", math_tan, 1},     {"asin", math_asin, 1},
               {"acos", math_acos, 1},   {"atan", math_atan, 1},   {"exp", math_exp, 1},
               {"log", math_log, 1},     {"atan2", math_atan2, 2}, {"pow", math_pow, 2},
               {"min", math_min, 2},     {"max", math_max, 2},     {"random", math_random, 0}};
    for (auto& f : fns)
        m.defineMethod(math, f.name, f.fn, f.arity);
    struct {
        const char* name;
        double v;
    } consts[] = {{"PI", M_PI},       {"E", M_E},           {"LN2", M_LN2},     {"LN10", M_LN10},
                  {"LOG2E", M_LOG2E}, {"LOG10E", M_LOG10E}, {"SQRT2", M_SQRT2}, {"SQRT1_2", M_SQRT1_2}};
    for (auto& c : consts)
        math->dyn().set(utf8ToUtf16(c.name), Value::number(c.v), false);
}

} // namespace spoolmar::avm2
