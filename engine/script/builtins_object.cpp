// The built-in Object and Function: the root prototype's methods, registerClass, call and apply.
#include "builtins.h"
#include "script_limits.h"
#include "script_strings.h"

#include <algorithm>

namespace spoolmar::script {

namespace {

std::string str(ScriptMachine& m, std::span<const Value> args, std::size_t i) {
    return m.toString(arg(args, i));
}

// ------------------------------------------------------------------ Object

SPOOLMAR_NATIVE(objectCtor) {
    Value v = arg(args, 0);
    if (v.isObject())
        return v;
    if (!v.isNullish())
        return Value(m.toObject(v));
    if (self.isObject() && self.asObject()->kind() == ObjectKind::Plain)
        return self;
    return Value(m.newObject());
}
SPOOLMAR_NATIVE(objectToString) {
    Object* o = self.asObject();
    if (o && o->kind() == ObjectKind::Function)
        return Value("[type Function]");
    return Value("[object Object]");
}
SPOOLMAR_NATIVE(objectValueOf) {
    return self;
}
SPOOLMAR_NATIVE(objectHasOwnProperty) {
    Object* o = self.asObject();
    return Value(o && o->findOwn(m.key(str(m, args, 0))) != nullptr);
}
SPOOLMAR_NATIVE(objectIsPropertyEnumerable) {
    Object* o = self.asObject();
    Property* p = o ? o->findOwn(m.key(str(m, args, 0))) : nullptr;
    return Value(p && !(p->flags & kDontEnum));
}
SPOOLMAR_NATIVE(objectIsPrototypeOf) {
    Object* o = self.asObject();
    Object* v = arg(args, 0).asObject();
    for (int hops = 0; v && o && hops < kMaxProtoChain; ++hops) {
        v = v->proto();
        if (v == o)
            return Value(true);
    }
    return Value(false);
}
SPOOLMAR_NATIVE(objectAddProperty) {
    Object* o = self.asObject();
    std::string name = str(m, args, 0);
    Object* getter = arg(args, 1).asObject();
    Object* setter = arg(args, 2).asObject();
    if (!o || name.empty() || !getter || getter->kind() != ObjectKind::Function)
        return Value(false);
    Property& p = o->defineOwn(m.key(name), name);
    p.getter = getter;
    p.setter = setter && setter->kind() == ObjectKind::Function ? setter : nullptr;
    p.value = Value();
    return Value(true);
}
SPOOLMAR_NATIVE(objectWatch) {
    return Value(false);
}
SPOOLMAR_NATIVE(objectRegisterClass) {
    // Object.registerClass(exportName, constructor): clips attached under that name get the class.
    Object* table = m.getMember(Value(m.global()), "__classes").asObject();
    if (!table) {
        table = m.newObject();
        m.defineValue(m.global(), "__classes", Value(table));
    }
    m.setMember(Value(table), str(m, args, 0), arg(args, 1));
    return Value(true);
}

// ------------------------------------------------------------------ Function

SPOOLMAR_NATIVE(functionCall) {
    std::vector<Value> rest;
    for (std::size_t i = 1; i < args.size(); ++i)
        rest.push_back(args[i]);
    return m.call(self, arg(args, 0), rest);
}
SPOOLMAR_NATIVE(functionApply) {
    std::vector<Value> rest;
    if (Object* a = arg(args, 1).asObject()) {
        if (a->kind() == ObjectKind::Array && m.charge(a->elements.size() / 8))
            rest = a->elements;
    }
    return m.call(self, arg(args, 0), rest);
}
SPOOLMAR_NATIVE(functionCtor) {
    return Value(m.newFunction(nullptr));
}

} // namespace

void installObjectBuiltins(ScriptMachine& m, Object* objectProto, Object* functionProto) {
    Object* objectCtorFn = makeClass(m, "Object", objectCtor, objectProto);
    Object* functionCtorFn = makeClass(m, "Function", functionCtor, functionProto);
    (void)functionCtorFn;
    m.defineMethod(objectProto, "toString", objectToString);
    m.defineMethod(objectProto, "toLocaleString", objectToString);
    m.defineMethod(objectProto, "valueOf", objectValueOf);
    m.defineMethod(objectProto, "hasOwnProperty", objectHasOwnProperty);
    m.defineMethod(objectProto, "isPropertyEnumerable", objectIsPropertyEnumerable);
    m.defineMethod(objectProto, "isPrototypeOf", objectIsPrototypeOf);
    m.defineMethod(objectProto, "addProperty", objectAddProperty);
    m.defineMethod(objectProto, "watch", objectWatch);
    m.defineMethod(objectProto, "unwatch", objectWatch);
    m.defineMethod(objectCtorFn, "registerClass", objectRegisterClass);
    m.defineMethod(functionProto, "call", functionCall);
    m.defineMethod(functionProto, "apply", functionApply);
}

} // namespace spoolmar::script
