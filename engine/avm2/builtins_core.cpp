#include <algorithm>
#include <cmath>

#include "engine/avm2/builtins.h"
#include "engine/avm2/conversions.h"
#include "engine/avm2/instance_hooks.h"

namespace spoolmar::avm2 {

Value thisPrimitive(Value thisValue) {
    if (thisValue.isObject() && thisValue.o->kind() == ObjectKind::Boxed)
        return static_cast<BoxedObject*>(thisValue.o)->value_;
    return thisValue;
}

void Machine::defineGlobal(const char* name, Value v) {
    std::string_view full(name);
    size_t sep = full.rfind("::");
    Namespace* ns =
        sep == std::string_view::npos ? publicNs_ : internNs(NsKind::Package, intern(full.substr(0, sep)));
    String* local = intern(sep == std::string_view::npos ? full : full.substr(sep + 2));
    Traits* t = builtinGlobal_->traits_;
    Binding b;
    b.kind_ = BindingKind::Const;
    b.index_ = uint32_t(t->slots_.size());
    t->bindings_[{ns, local}] = b;
    SlotInfo slot;
    slot.name_ = local;
    slot.init_ = v;
    t->slots_.push_back(slot);
    builtinGlobal_->slots_.push_back(v);
}

void Machine::defineMethod(Object* target, const char* name, NativeFn fn, int arity) {
    target->dyn().set(utf8ToUtf16(name), Value::object(newNative(name, fn, arity)), false);
}

void Machine::defineGetter(Traits* traits, const char* name, NativeFn fn) {
    NameKey key{publicNs_, intern(name)};
    Binding& b = traits->bindings_[key];
    b.kind_ = BindingKind::Accessor;
    b.getter_ = int32_t(traits->vtable_.size());
    traits->vtable_.push_back(newNativeMethod(name, fn, 0));
}

void Machine::defineSetter(Traits* traits, const char* name, NativeFn fn) {
    NameKey key{publicNs_, intern(name)};
    Binding& b = traits->bindings_[key];
    b.kind_ = BindingKind::Accessor;
    b.setter_ = int32_t(traits->vtable_.size());
    traits->vtable_.push_back(newNativeMethod(name, fn, 1));
}

ClassObject* Machine::defineClass(const char* name, ClassObject* base, NativeFn construct, NativeFn call,
                                  ObjectKind kind, bool sealed) {
    ClassObject* c = heap_.make<ClassObject>(
        nullptr, builtins_.classClass ? builtins_.classClass->prototype_ : nullptr, builtins_.classClass);
    addRoot(c);
    c->name_ = name;
    c->base_ = base;
    c->construct_ = construct;
    c->call_ = call;
    c->instanceKind_ = kind;
    c->dynamic_ = false;
    c->instanceTraits_ = newTraits(name, base ? base->instanceTraits_ : builtins_.plainTraits);
    c->instanceTraits_->sealed_ = sealed;
    c->traits_ = newTraits(std::string(name) + "$",
                           builtins_.classClass ? builtins_.classClass->instanceTraits_ : nullptr);
    c->prototype_ =
        heap_.make<Object>(builtins_.plainTraits, base ? base->prototype_ : nullptr, builtins_.object);
    c->prototype_->dyn().set(u"constructor", Value::object(c), false);
    defineGlobal(name, Value::object(c));
    return c;
}

void Machine::registerBuiltins() {
    builtins_.plainTraits = newTraits("Object");
    builtins_.plainTraits->sealed_ = false;
    Traits* globalTraits = newTraits("global");
    globalTraits->sealed_ = false;
    builtinGlobal_ = heap_.make<Object>(globalTraits, nullptr, nullptr);
    registerCoreBuiltins(*this);
    registerNumberBuiltins(*this);
    registerArrayBuiltins(*this);
    registerStringBuiltins(*this);
    registerTextGlobals(*this);
    registerDateBuiltins(*this);
    registerJsonBuiltins(*this);
    registerRegExpBuiltins(*this);
    registerUtilsBuiltins(*this);
    registerQNameBuiltins(*this);
    registerXmlBuiltins(*this);
    registerVectorBuiltins(*this);
    registerTimerBuiltins(*this);
    registerDictionaryBuiltins(*this);
    registerByteArrayBuiltins(*this);
    registerProxyBuiltins(*this);
    registerDescribeType(*this);
}

namespace {

Value objectConstruct(Machine&, Value self, std::span<const Value> args) {
    Value a = arg(args, 0);
    return a.isObject() ? a : self;
}

Value objectCall(Machine& m, Value, std::span<const Value> args) {
    Value a = arg(args, 0);
    if (a.isNullish())
        return Value::object(m.newObject());
    return Value::object(m.toObject(a));
}

Value hasOwnProperty(Machine& m, Value self, std::span<const Value> args) {
    if (self.isNullish())
        return Value::boolean(false);
    Name n = m.publicName(m.toString(arg(args, 0)));
    if (!self.isObject())
        return Value::boolean(m.hasProperty(self, n));
    Object* o = self.o;
    if (o->kind() == ObjectKind::Array) {
        int64_t i = arrayIndexOf(n.name_->text_);
        if (i >= 0)
            return Value::boolean(size_t(i) < static_cast<ArrayObject*>(o)->elements_.size());
    }
    if (InstanceHooks* h = instanceHooksOf(o)) {
        n.key_ = arg(args, 0);
        bool found = false;
        if (h->has(m, o, n, found))
            return Value::boolean(found);
    }
    if (o->dyn_ && o->dyn_->find(n.name_->text_))
        return Value::boolean(true);
    String* key = m.findInterned(n.name_->text_);
    return Value::boolean(key && o->traits_ && o->traits_->find(m.publicNs(), key));
}

Value propertyIsEnumerable(Machine& m, Value self, std::span<const Value> args) {
    if (!self.isObject())
        return Value::boolean(false);
    std::u16string key = m.toString(arg(args, 0))->text_;
    if (self.o->kind() == ObjectKind::Array) {
        int64_t i = arrayIndexOf(key);
        if (i >= 0)
            return Value::boolean(size_t(i) < static_cast<ArrayObject*>(self.o)->elements_.size());
    }
    auto* e = self.o->dyn_ ? self.o->dyn_->entry(key) : nullptr;
    return Value::boolean(e && e->enumerable_);
}

Value isPrototypeOf(Machine&, Value self, std::span<const Value> args) {
    Value v = arg(args, 0);
    if (!self.isObject() || !v.isObject())
        return Value::boolean(false);
    int g = 0;
    for (Object* p = v.o->proto_; p && g < kMaxProtoChain; p = p->proto_, ++g)
        if (p == self.o)
            return Value::boolean(true);
    return Value::boolean(false);
}

Value objectToString(Machine& m, Value self, std::span<const Value>) {
    if (self.isObject() && self.o->kind() == ObjectKind::Class)
        return m.str("[class " + static_cast<ClassObject*>(self.o)->name_ + "]");
    std::string name = self.isNullish() ? "Object" : m.typeName(self);
    return m.str("[object " + name.substr(name.rfind(':') == std::string::npos ? 0 : name.rfind(':') + 1) +
                 "]");
}

Value objectValueOf(Machine&, Value self, std::span<const Value>) {
    return self;
}

Value classPrototype(Machine&, Value self, std::span<const Value>) {
    if (self.isObject() && self.o->kind() == ObjectKind::Class)
        return Value::object(static_cast<ClassObject*>(self.o)->prototype_);
    return Value();
}

Value functionCall(Machine& m, Value self, std::span<const Value> args) {
    return m.call(self, arg(args, 0), args.empty() ? args : args.subspan(1));
}

Value functionApply(Machine& m, Value self, std::span<const Value> args) {
    Value list = arg(args, 1);
    if (list.isNullish())
        return m.call(self, arg(args, 0), {});
    if (!list.isObject() || list.o->kind() != ObjectKind::Array)
        m.throwError(m.builtins().typeError, "Function.apply takes an Array of arguments.", 1116);
    std::vector<Value> copy = static_cast<ArrayObject*>(list.o)->elements_;
    if (copy.size() > 65536)
        m.throwError(m.builtins().rangeError, "Too many arguments for apply.", 1505);
    Machine::TempRoot keep(m, list);
    return m.call(self, arg(args, 0), copy);
}

Value functionLength(Machine&, Value self, std::span<const Value>) {
    if (self.isObject() && self.o->kind() == ObjectKind::Function)
        return Value::integer(int32_t(static_cast<FunctionObject*>(self.o)->method_->paramCount()));
    return Value::integer(0);
}

Value functionToString(Machine& m, Value, std::span<const Value>) {
    return m.str("function Function() {}");
}

Value functionConstruct(Machine& m, Value, std::span<const Value>) {
    m.throwError(m.builtins().evalError, "Function is not supported as a constructor.", 1066);
}

// Error slots: message, name, errorID, and the call stack when it was made (the order the traits
// give them; the last two are reached only through errorID and getStackTrace).
constexpr size_t kErrorStackSlot = 3;

Value errorConstruct(Machine& m, Value self, std::span<const Value> args) {
    if (!self.isObject() || self.o->slots_.size() <= kErrorStackSlot)
        return self;
    Object* o = self.o;
    o->slots_[0] = args.empty() ? m.str("") : Value::string(m.toString(args[0]));
    ClassObject* c = o->class_;
    while (c && !c->construct_)
        c = c->base_;
    o->slots_[1] = m.str(c ? c->name_ : "Error");
    o->slots_[2] = Value::integer(args.size() > 1 ? m.toInt32(args[1]) : 0);
    std::string stack = m.callStack();
    o->slots_[kErrorStackSlot] = stack.empty() ? Value::null() : m.str(stack);
    return self;
}

Value errorCall(Machine& m, Value cls, std::span<const Value> args) {
    return m.construct(cls, args);
}

Value errorId(Machine&, Value self, std::span<const Value>) {
    return self.isObject() && self.o->slots_.size() >= 3 ? self.o->slots_[2] : Value::integer(0);
}

Value errorToString(Machine& m, Value self, std::span<const Value>) {
    Value name = m.getPublic(self, "name"), message = m.getPublic(self, "message");
    std::u16string text = m.toString(name)->text_;
    std::u16string msg = message.isNullish() ? u"" : m.toString(message)->text_;
    if (!msg.empty())
        text += u": " + msg;
    return Value::string(m.newString(text));
}

// As a debugging player gives it: the error's text, then where it was made.
Value errorStackTrace(Machine& m, Value self, std::span<const Value>) {
    std::string stack = m.stackOf(self);
    if (stack.empty())
        return Value::null();
    return m.str(m.toUtf8(errorToString(m, self, {})) + "\n" + stack);
}

Value traceFn(Machine& m, Value, std::span<const Value> args) {
    std::string line;
    for (size_t i = 0; i < args.size(); ++i) {
        if (i)
            line += ' ';
        line += m.toUtf8(args[i]);
    }
    m.trace(line);
    return Value();
}

Value isNaNFn(Machine& m, Value, std::span<const Value> args) {
    return Value::boolean(std::isnan(m.toNumber(arg(args, 0))));
}
Value isFiniteFn(Machine& m, Value, std::span<const Value> args) {
    return Value::boolean(std::isfinite(m.toNumber(arg(args, 0))));
}
Value parseIntFn(Machine& m, Value, std::span<const Value> args) {
    return Value::number(parseIntText(m.toString(arg(args, 0))->text_, m.toInt32(arg(args, 1))));
}
Value parseFloatFn(Machine& m, Value, std::span<const Value> args) {
    return Value::number(parseFloatText(m.toString(arg(args, 0))->text_));
}

} // namespace

void registerCoreBuiltins(Machine& m) {
    Builtins& b = m.editBuiltins();
    // Object and Class come first and are tied to each other by hand.
    b.object = m.defineClass("Object", nullptr, objectConstruct, objectCall);
    b.object->instanceTraits_ = b.plainTraits;
    b.classClass = m.defineClass("Class", b.object, nullptr, nullptr);
    for (ClassObject* c : {b.object, b.classClass}) {
        c->class_ = b.classClass;
        c->proto_ = b.classClass->prototype_;
        c->traits_->base_ = b.classClass->instanceTraits_;
    }
    b.object->prototype_->class_ = b.object;
    m.defineGetter(b.classClass->instanceTraits_, "prototype", classPrototype);
    // The statics traits made before Class had its getter do not see it: copy it in.
    for (ClassObject* c : {b.object, b.classClass})
        for (auto& [k, bind] : b.classClass->instanceTraits_->bindings_) {
            c->traits_->bindings_.emplace(k, bind);
            c->traits_->vtable_ = b.classClass->instanceTraits_->vtable_;
        }
    Object* op = b.object->prototype_;
    m.defineMethod(op, "hasOwnProperty", hasOwnProperty, 1);
    m.defineMethod(op, "propertyIsEnumerable", propertyIsEnumerable, 1);
    m.defineMethod(op, "isPrototypeOf", isPrototypeOf, 1);
    m.defineMethod(op, "toString", objectToString, 0);
    m.defineMethod(op, "toLocaleString", objectToString, 0);
    m.defineMethod(op, "valueOf", objectValueOf, 0);

    b.function = m.defineClass("Function", b.object, functionConstruct, nullptr, ObjectKind::Function);
    m.defineGetter(b.function->instanceTraits_, "length", functionLength);
    Object* fp = b.function->prototype_;
    m.defineMethod(fp, "call", functionCall, 1);
    m.defineMethod(fp, "apply", functionApply, 2);
    m.defineMethod(fp, "toString", functionToString, 0);
    // The natives made so far were made before Function: give them its traits now.
    for (Object* proto : {op, fp})
        for (const auto& e : proto->dyn_->entries())
            if (e.value_.isObject() && e.value_.o->kind() == ObjectKind::Function) {
                e.value_.o->traits_ = b.function->instanceTraits_;
                e.value_.o->proto_ = fp;
                e.value_.o->class_ = b.function;
            }

    b.error = m.defineClass("Error", b.object, errorConstruct, errorCall, ObjectKind::Plain, false);
    Traits* et = b.error->instanceTraits_;
    for (const char* slot : {"message", "name"}) {
        SlotInfo s;
        s.name_ = m.intern(slot);
        Binding bind;
        bind.kind_ = BindingKind::Slot;
        bind.index_ = uint32_t(et->slots_.size());
        et->bindings_[{m.publicNs(), s.name_}] = bind;
        et->slots_.push_back(s);
    }
    SlotInfo idSlot; // errorID: a slot no name reaches, read through its getter
    et->slots_.push_back(idSlot);
    et->slots_.push_back(SlotInfo()); // the call stack, for getStackTrace
    m.defineGetter(et, "errorID", errorId);
    m.defineMethod(b.error->prototype_, "toString", errorToString, 0);
    m.defineMethod(b.error->prototype_, "getStackTrace", errorStackTrace, 0);
    auto sub = [&](const char* name) {
        ClassObject* c = m.defineClass(name, b.error, errorConstruct, errorCall, ObjectKind::Plain, false);
        return c;
    };
    b.typeError = sub("TypeError");
    b.referenceError = sub("ReferenceError");
    b.argumentError = sub("ArgumentError");
    b.rangeError = sub("RangeError");
    b.verifyError = sub("VerifyError");
    b.evalError = sub("EvalError");
    b.uriError = sub("URIError");
    b.securityError = sub("SecurityError");
    b.syntaxError = sub("SyntaxError");
    sub("DefinitionError");
    sub("UninitializedError");

    m.defineGlobal("trace", Value::object(m.newNative("trace", traceFn, 1)));
    m.defineGlobal("isNaN", Value::object(m.newNative("isNaN", isNaNFn, 1)));
    m.defineGlobal("isFinite", Value::object(m.newNative("isFinite", isFiniteFn, 1)));
    m.defineGlobal("parseInt", Value::object(m.newNative("parseInt", parseIntFn, 2)));
    m.defineGlobal("parseFloat", Value::object(m.newNative("parseFloat", parseFloatFn, 1)));
    m.defineGlobal("undefined", Value());
    m.defineGlobal("NaN", Value::number(NAN));
    m.defineGlobal("Infinity", Value::number(INFINITY));
}

size_t relativeIndex(Machine& m, Value v, size_t size, size_t dflt) {
    if (v.isUndefined())
        return dflt;
    double d = m.toNumber(v);
    if (std::isnan(d))
        return 0;
    d = std::trunc(d);
    if (d < 0)
        d = std::max(0.0, double(size) + d);
    return size_t(std::min(d, double(size)));
}

std::string Machine::stackOf(Value error) const {
    if (!error.isObject() || !builtins_.error || error.o->slots_.size() <= kErrorStackSlot)
        return {};
    bool isError = false;
    for (ClassObject* c = error.o->class_; c && !isError; c = c->base_)
        isError = c == builtins_.error;
    Value s = error.o->slots_[kErrorStackSlot];
    return isError && s.isString() ? utf16ToUtf8(s.s->text_) : std::string();
}

} // namespace spoolmar::avm2
