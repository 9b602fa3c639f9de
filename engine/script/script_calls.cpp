// Calls into functions, native and script, and construction with new: a script function's
// activation, its registers, this, arguments and super.
#include "activation.h"
#include "machine.h"
#include "script_limits.h"

#include <algorithm>

namespace spoolmar::script {

Value ScriptMachine::call(const Value& fnValue, const Value& self, std::span<const Value> args) {
    Object* fn = fnValue.asObject();
    if (!fn || stopped_)
        return Value();
    if (fn->kind() == ObjectKind::Super) {
        // super(...) calls the superclass constructor on the same this, one step up the chain.
        Object* ctor = fn->link;
        if (ctor && ctor->kind() == ObjectKind::Function && ctor->function && fn->proto()) {
            if (depth_ >= kMaxCallDepth) {
                stop("deep");
                return Value();
            }
            return callScript(ctor, fn->primitive, args, fn->proto());
        }
        if (ctor && ctor->kind() == ObjectKind::Function && ctor->native && depth_ < kMaxCallDepth) {
            ++depth_;
            Value r = ctor->native(*this, ctor, fn->primitive, args);
            --depth_;
            return r;
        }
        return Value();
    }
    if (fn->kind() != ObjectKind::Function)
        return Value();
    if (depth_ >= kMaxCallDepth) {
        stop("deep");
        return Value();
    }
    if (!charge(1))
        return Value();
    if (fn->native) {
        ++depth_;
        Value r = fn->native(*this, fn, self, args);
        --depth_;
        return r;
    }
    if (fn->function)
        return callScript(fn, self, args, nullptr);
    return Value();
}

Value ScriptMachine::construct(const Value& ctorValue, std::span<const Value> args) {
    Object* ctor = ctorValue.asObject();
    if (!ctor || ctor->kind() != ObjectKind::Function)
        return Value();
    Value protoV = getMember(ctorValue, "prototype");
    Object* obj = heap_.make(ObjectKind::Plain, protoV.asObject());
    defineValue(obj, "__constructor__", ctorValue);
    if (version_ < 7)
        defineValue(obj, "constructor", ctorValue);
    if (ctor->native) {
        if (depth_ >= kMaxCallDepth) {
            stop("deep");
            return Value();
        }
        ++depth_;
        Value r = ctor->native(*this, ctor, Value(obj), args);
        --depth_;
        if (r.isObject())
            return r;
        return Value(obj);
    }
    if (ctor->function && !stopped_) {
        if (depth_ >= kMaxCallDepth) {
            stop("deep");
            return Value();
        }
        callScript(ctor, Value(obj), args, protoV.asObject());
    }
    return Value(obj);
}

Value ScriptMachine::callScript(Object* fn, const Value& self, std::span<const Value> args, Object* home) {
    const ScriptFunction& f = *fn->function;
    if (!charge(1 + (f.params.size() + args.size()) / 8))
        return Value();
    Activation a;
    a.code = f.code;
    a.begin = a.pc = f.begin;
    a.end = f.end;
    a.pool = f.pool;
    a.isFunction = true;
    a.callee = fn;
    a.thisValue = self;
    a.target = f.target;
    if (a.target == kNoClip || !roles_.tree.exists(a.target)) {
        ClipId c = clipOf(self);
        a.target = c != kNoClip ? c : currentTarget();
    }
    a.original = a.target;
    a.locals = heap_.make(ObjectKind::Plain, nullptr);
    a.scope = f.scope;
    if (a.scope.empty()) {
        a.scope.push_back(global_);
        if (Object* t = clipObject(a.target))
            a.scope.push_back(t);
    }
    a.scope.push_back(a.locals);
    a.timelineSlot = a.scope.size(); // SetTarget in a function changes only the target

    // super: the prototype above the one the method was found on, and its constructor.
    Object* superObj = nullptr;
    auto makeSuper = [&]() -> Object* {
        if (superObj)
            return superObj;
        Object* h = home;
        if (!h) {
            // A method: find where this function sits on this's prototype chain.
            Object* o = self.asObject();
            for (int hops = 0; o && hops < kMaxProtoChain && !h; ++hops, o = o->proto())
                for (auto& p : o->properties())
                    if (p.value.asObject() == fn) {
                        h = o;
                        break;
                    }
        }
        if (!h)
            return nullptr;
        superObj = heap_.make(ObjectKind::Super, h->proto());
        superObj->primitive = self;
        Value ctor = Value();
        if (Property* p = h->findOwn(key("__constructor__")))
            ctor = p->value;
        superObj->link = ctor.asObject();
        return superObj;
    };

    Object* argsArray = nullptr;
    auto makeArguments = [&]() -> Object* {
        if (argsArray)
            return argsArray;
        argsArray = newArray(std::vector<Value>(args.begin(), args.end()));
        defineValue(argsArray, "callee", Value(fn));
        return argsArray;
    };

    if (f.isFunction2) {
        a.registers.resize(static_cast<size_t>(std::max(f.registerCount, kGlobalRegisters)));
        int r = 1;
        auto preload = [&](const Value& v) {
            if (r < static_cast<int>(a.registers.size()))
                a.registers[static_cast<size_t>(r)] = v;
            ++r;
        };
        const std::uint16_t fl = f.flags;
        // Bit layout of the flags word as the file stores it, low byte first.
        const bool preloadThis = fl & 0x01, suppressThis = fl & 0x02, preloadArgs = fl & 0x04,
                   suppressArgs = fl & 0x08, preloadSuper = fl & 0x10, suppressSuper = fl & 0x20,
                   preloadRoot = fl & 0x40, preloadParent = fl & 0x80, preloadGlobal = fl & 0x100;
        if (preloadThis)
            preload(self);
        if (preloadArgs)
            preload(Value(makeArguments()));
        if (preloadSuper)
            preload(Value(makeSuper()));
        if (preloadRoot)
            preload(Value(clipObject(roles_.tree.rootOf(a.target))));
        if (preloadParent) {
            ClipId p = a.target == kNoClip ? kNoClip : roles_.tree.parentOf(a.target);
            if (p == kNoClip)
                preload(Value());
            else
                preload(Value(clipObject(p)));
        }
        if (preloadGlobal)
            preload(Value(global_));
        if (!suppressThis && !preloadThis)
            defineValue(a.locals, "this", self, 0);
        if (!suppressArgs && !preloadArgs)
            defineValue(a.locals, "arguments", Value(makeArguments()), 0);
        if (!suppressSuper && !preloadSuper)
            if (Object* s = makeSuper())
                defineValue(a.locals, "super", Value(s), 0);
        for (size_t i = 0; i < f.params.size(); ++i) {
            Value v = i < args.size() ? args[i] : Value();
            int reg = f.params[i].reg;
            if (reg > 0 && reg < static_cast<int>(a.registers.size()))
                a.registers[static_cast<size_t>(reg)] = v;
            else if (reg == 0)
                defineValue(a.locals, f.params[i].name, v, 0);
        }
    } else {
        a.registers.resize(kGlobalRegisters);
        defineValue(a.locals, "this", self, 0);
        defineValue(a.locals, "arguments", Value(makeArguments()), 0);
        if (Object* s = makeSuper())
            defineValue(a.locals, "super", Value(s), 0);
        for (size_t i = 0; i < f.params.size(); ++i)
            defineValue(a.locals, f.params[i].name, i < args.size() ? args[i] : Value(), 0);
    }
    ++depth_;
    execute(a);
    --depth_;
    return a.result;
}

} // namespace spoolmar::script
