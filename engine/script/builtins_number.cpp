// The built-in Number, Boolean and Math.
#include "builtins.h"
#include "script_strings.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace spoolmar::script {

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

double num(ScriptMachine& m, std::span<const Value> args, std::size_t i) {
    return m.toNumber(arg(args, i));
}

// ------------------------------------------------------------------ Number, Boolean

double thisNumber(ScriptMachine& m, const Value& self) {
    if (self.isNumber())
        return self.asNumber();
    if (Object* o = self.asObject(); o && o->kind() == ObjectKind::Number && o->primitive.isNumber())
        return o->primitive.asNumber();
    return m.toNumber(self);
}
SPOOLMAR_NATIVE(numberCtor) {
    double n = args.empty() ? 0 : num(m, args, 0);
    if (Object* o = self.asObject(); o && o->kind() == ObjectKind::Plain && o->proto() == m.protoOf("Number"))
        return Value(m.toObject(Value(n)));
    return Value(n);
}
SPOOLMAR_NATIVE(numberToString) {
    int radix = args.empty() ? 10 : toInt32(num(m, args, 0));
    return Value(numberToStringRadix(thisNumber(m, self), radix));
}
SPOOLMAR_NATIVE(numberValueOf) {
    return Value(thisNumber(m, self));
}

bool thisBoolean(ScriptMachine& m, const Value& self) {
    if (self.isBoolean())
        return self.asBoolean();
    if (Object* o = self.asObject(); o && o->kind() == ObjectKind::Boolean && o->primitive.isBoolean())
        return o->primitive.asBoolean();
    return m.toBoolean(self);
}
SPOOLMAR_NATIVE(booleanCtor) {
    bool b = m.toBoolean(arg(args, 0));
    if (Object* o = self.asObject();
        o && o->kind() == ObjectKind::Plain && o->proto() == m.protoOf("Boolean"))
        return Value(m.toObject(Value(b)));
    return Value(b);
}
SPOOLMAR_NATIVE(booleanToString) {
    return Value(thisBoolean(m, self) ? "true" : "false");
}
SPOOLMAR_NATIVE(booleanValueOf) {
    return Value(thisBoolean(m, self));
}

// ------------------------------------------------------------------ Math

#define SPOOLMAR_MATH1(name, expr)                                                                           \
    SPOOLMAR_NATIVE(name) {                                                                                  \
        double x = num(m, args, 0);                                                                          \
        return Value(expr);                                                                                  \
    }
SPOOLMAR_MATH1(mathAbs, std::fabs(x))
SPOOLMAR_MATH1(mathAcos, std::acos(x))
SPOOLMAR_MATH1(mathAsin, std::asin(x))
SPOOLMAR_MATH1(mathAtan, std::atan(x))
SPOOLMAR_MATH1(mathCeil, std::ceil(x))
SPOOLMAR_MATH1(mathCos, std::cos(x))
SPOOLMAR_MATH1(mathExp, std::exp(x))
SPOOLMAR_MATH1(mathFloor, std::floor(x))
SPOOLMAR_MATH1(mathLog, std::log(x))
SPOOLMAR_MATH1(mathRound, std::floor(x + 0.5))
SPOOLMAR_MATH1(mathSin, std::sin(x))
SPOOLMAR_MATH1(mathSqrt, std::sqrt(x))
SPOOLMAR_MATH1(mathTan, std::tan(x))
SPOOLMAR_NATIVE(mathAtan2) {
    return Value(std::atan2(num(m, args, 0), num(m, args, 1)));
}
SPOOLMAR_NATIVE(mathPow) {
    return Value(std::pow(num(m, args, 0), num(m, args, 1)));
}
SPOOLMAR_NATIVE(mathMax) {
    if (args.empty())
        return Value(-std::numeric_limits<double>::infinity());
    double r = num(m, args, 0);
    for (std::size_t i = 1; i < args.size(); ++i) {
        double x = num(m, args, i);
        if (std::isnan(x) || std::isnan(r))
            r = kNaN;
        else
            r = std::max(r, x);
    }
    return Value(r);
}
SPOOLMAR_NATIVE(mathMin) {
    if (args.empty())
        return Value(std::numeric_limits<double>::infinity());
    double r = num(m, args, 0);
    for (std::size_t i = 1; i < args.size(); ++i) {
        double x = num(m, args, i);
        if (std::isnan(x) || std::isnan(r))
            r = kNaN;
        else
            r = std::min(r, x);
    }
    return Value(r);
}
SPOOLMAR_NATIVE(mathRandom) {
    return Value(randomUnit());
}

} // namespace

void installNumberBuiltins(ScriptMachine& m) {
    Object* g = m.global();
    Object* numberProto = m.newObject();
    Object* numberCtorFn = makeClass(m, "Number", numberCtor, numberProto);
    m.defineMethod(numberProto, "toString", numberToString);
    m.defineMethod(numberProto, "valueOf", numberValueOf);
    m.defineValue(numberCtorFn, "MAX_VALUE", Value(std::numeric_limits<double>::max()),
                  kDontEnum | kReadOnly);
    m.defineValue(numberCtorFn, "MIN_VALUE", Value(std::numeric_limits<double>::denorm_min()),
                  kDontEnum | kReadOnly);
    m.defineValue(numberCtorFn, "NaN", Value(kNaN), kDontEnum | kReadOnly);
    m.defineValue(numberCtorFn, "POSITIVE_INFINITY", Value(std::numeric_limits<double>::infinity()),
                  kDontEnum | kReadOnly);
    m.defineValue(numberCtorFn, "NEGATIVE_INFINITY", Value(-std::numeric_limits<double>::infinity()),
                  kDontEnum | kReadOnly);

    Object* booleanProto = m.newObject();
    makeClass(m, "Boolean", booleanCtor, booleanProto);
    m.defineMethod(booleanProto, "toString", booleanToString);
    m.defineMethod(booleanProto, "valueOf", booleanValueOf);

    Object* math = m.newObject();
    m.defineValue(g, "Math", Value(math));
    struct {
        const char* name;
        NativeFunction fn;
    } mathFns[] = {{"abs", mathAbs},     {"acos", mathAcos},     {"asin", mathAsin},   {"atan", mathAtan},
                   {"atan2", mathAtan2}, {"ceil", mathCeil},     {"cos", mathCos},     {"exp", mathExp},
                   {"floor", mathFloor}, {"log", mathLog},       {"max", mathMax},     {"min", mathMin},
                   {"pow", mathPow},     {"random", mathRandom}, {"round", mathRound}, {"sin", mathSin},
                   {"sqrt", mathSqrt},   {"tan", mathTan}};
    for (auto& f : mathFns)
        m.defineMethod(math, f.name, f.fn);
    struct {
        const char* name;
        double v;
    } mathConsts[] = {{"E", M_E},         {"LN10", M_LN10}, {"LN2", M_LN2},         {"LOG10E", M_LOG10E},
                      {"LOG2E", M_LOG2E}, {"PI", M_PI},     {"SQRT1_2", M_SQRT1_2}, {"SQRT2", M_SQRT2}};
    for (auto& c : mathConsts)
        m.defineValue(math, c.name, Value(c.v), kDontEnum | kDontDelete | kReadOnly);
}

} // namespace spoolmar::script
