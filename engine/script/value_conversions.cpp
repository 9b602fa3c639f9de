// Conversions between values as the language defines them: to primitives, strings, numbers,
// booleans and objects; typeof and the two equalities.
#include "builtins.h"
#include "machine.h"
#include "script_strings.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace spoolmar::script {

Value ScriptMachine::toPrimitive(const Value& v, PrimitiveHint hint) {
    Object* o = v.asObject();
    if (!o)
        return v;
    if (o->kind() == ObjectKind::Clip)
        return o->clip != kNoClip && roles_.tree.exists(o->clip) ? Value(targetPath(o->clip)) : Value("");
    if (hint == PrimitiveHint::Default)
        hint = o->kind() == ObjectKind::Date ? PrimitiveHint::String : PrimitiveHint::Number;
    const char* order[2] = {"valueOf", "toString"};
    if (hint == PrimitiveHint::String)
        std::swap(order[0], order[1]);
    for (const char* m : order) {
        Value fn = getMember(v, m);
        if (fn.isObject() && fn.asObject()->kind() == ObjectKind::Function) {
            Value r = call(fn, v, {});
            if (!r.isObject())
                return r;
        }
        if (stopped_ || throwing_)
            return Value();
    }
    if (o->kind() == ObjectKind::Function)
        return Value("[type Function]");
    return Value("[object Object]");
}

std::string ScriptMachine::toString(const Value& v) {
    switch (v.type()) {
    case Value::Type::Undefined:
        return version_ >= 7 ? "undefined" : "";
    case Value::Type::Null:
        return "null";
    case Value::Type::Boolean:
        return v.asBoolean() ? "true" : "false";
    case Value::Type::Number:
        return numberToString(v.asNumber());
    case Value::Type::String:
        chargeString(v.asString().size());
        return v.asString();
    case Value::Type::Object: {
        Value p = toPrimitive(v, PrimitiveHint::String);
        if (p.isObject())
            return "[object Object]";
        return toString(p);
    }
    }
    return "";
}

double ScriptMachine::toNumber(const Value& v) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    switch (v.type()) {
    case Value::Type::Undefined:
        return version_ >= 7 ? nan : 0;
    case Value::Type::Null:
        return version_ >= 7 ? nan : 0;
    case Value::Type::Boolean:
        return v.asBoolean() ? 1 : 0;
    case Value::Type::Number:
        return v.asNumber();
    case Value::Type::String: {
        double n = stringToNumber(v.asString());
        if (std::isnan(n) && version_ < 5)
            return 0;
        return n;
    }
    case Value::Type::Object: {
        Object* o = v.asObject();
        if (o->kind() == ObjectKind::Clip)
            return nan;
        Value p = toPrimitive(v, PrimitiveHint::Number);
        if (p.isObject())
            return nan;
        return toNumber(p);
    }
    }
    return nan;
}

bool ScriptMachine::toBoolean(const Value& v) {
    switch (v.type()) {
    case Value::Type::Undefined:
    case Value::Type::Null:
        return false;
    case Value::Type::Boolean:
        return v.asBoolean();
    case Value::Type::Number:
        return v.asNumber() != 0 && !std::isnan(v.asNumber());
    case Value::Type::String:
        if (version_ >= 7)
            return !v.asString().empty();
        {
            double n = stringToNumber(v.asString());
            return n != 0 && !std::isnan(n);
        }
    case Value::Type::Object:
        return true;
    }
    return false;
}

Object* ScriptMachine::toObject(const Value& v) {
    if (Object* o = v.asObject())
        return o;
    Object* w = nullptr;
    if (v.isString())
        w = heap_.make(ObjectKind::String, protoOf("String"));
    else if (v.isNumber())
        w = heap_.make(ObjectKind::Number, protoOf("Number"));
    else if (v.isBoolean())
        w = heap_.make(ObjectKind::Boolean, protoOf("Boolean"));
    if (w)
        w->primitive = v;
    return w;
}

std::string ScriptMachine::typeOf(const Value& v) {
    switch (v.type()) {
    case Value::Type::Undefined:
        return "undefined";
    case Value::Type::Null:
        return "null";
    case Value::Type::Boolean:
        return "boolean";
    case Value::Type::Number:
        return "number";
    case Value::Type::String:
        return "string";
    case Value::Type::Object: {
        Object* o = v.asObject();
        if (o->kind() == ObjectKind::Function)
            return "function";
        if (o->kind() == ObjectKind::Clip) {
            if (o->clip != kNoClip && roles_.tree.exists(o->clip) &&
                roles_.tree.kindOf(o->clip) == ClipKind::TextField)
                return "object";
            return "movieclip";
        }
        return "object";
    }
    }
    return "undefined";
}

bool ScriptMachine::strictEquals(const Value& a, const Value& b) {
    if (a.type() != b.type())
        return false;
    if (a.isNumber())
        return a.asNumber() == b.asNumber();
    if (a.isString())
        chargeString(std::min(a.asString().size(), b.asString().size()));
    return a == b;
}

bool ScriptMachine::looseEquals(const Value& a, const Value& b) {
    if (a.type() == b.type())
        return strictEquals(a, b);
    if (a.isNullish() && b.isNullish())
        return true;
    if (a.isNullish() || b.isNullish())
        return false;
    if (a.isNumber() && b.isString())
        return a.asNumber() == toNumber(b);
    if (a.isString() && b.isNumber())
        return toNumber(a) == b.asNumber();
    if (a.isBoolean())
        return looseEquals(Value(a.asBoolean() ? 1.0 : 0.0), b);
    if (b.isBoolean())
        return looseEquals(a, Value(b.asBoolean() ? 1.0 : 0.0));
    if (a.isObject() && !b.isObject()) {
        Value p = toPrimitive(a);
        return !p.isObject() && looseEquals(p, b);
    }
    if (b.isObject() && !a.isObject()) {
        Value p = toPrimitive(b);
        return !p.isObject() && looseEquals(a, p);
    }
    return false;
}

} // namespace spoolmar::script
