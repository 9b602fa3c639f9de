// flash.utils.Proxy: an object whose subclass answers the names its class does not declare, through
// its flash_proxy methods (getProperty, setProperty, callProperty, hasProperty, deleteProperty,
// getDescendants for obj..name, and nextNameIndex/nextName/nextValue for for-in and for-each).
// An attribute name (obj.@name) reaches getProperty and the others as a QName that isAttribute
// tells apart, while that call runs.
// Names on the prototype chain (toString, hasOwnProperty) are read from there, so the conversions
// and Object's methods keep working on a Proxy that does not know them; calls all go to callProperty.
// Names reach the methods as QNames when the machine has that class (else as Strings).
#include "engine/avm2/builtins.h"
#include "engine/avm2/conversions.h"
#include "engine/avm2/instance_hooks.h"

namespace spoolmar::avm2 {
namespace {

constexpr const char* kProxyUri = "http://www.adobe.com/2006/actionscript/flash/proxy";

Namespace* proxyNs(Machine& m) {
    return m.internNs(NsKind::Package, m.intern(kProxyUri));
}

// Calls the object's flash_proxy method `name`.
Value callHook(Machine& m, Object* o, const char* name, std::span<const Value> args) {
    const Binding* b = o->traits_ ? o->traits_->find(proxyNs(m), m.intern(name)) : nullptr;
    if (!b || b->kind_ != BindingKind::Method)
        m.throwError(m.builtins().typeError, std::string("The Proxy has no method ") + name + ".", 1006);
    MethodInfo* mi = o->traits_->vtable_[b->index_];
    return m.invoke(mi, mi->scope_, Value::object(o), args);
}

// The attribute names handed to a flash_proxy method now running, for isAttribute.
thread_local std::vector<Value> attributeNames;

struct AttributeName {
    AttributeName(bool is, Value name) : is_(is) {
        if (is_)
            attributeNames.push_back(name);
    }
    ~AttributeName() {
        if (is_)
            attributeNames.pop_back();
    }
    AttributeName(const AttributeName&) = delete;
    AttributeName& operator=(const AttributeName&) = delete;
    bool is_;
};

// Whether the hooks answer the name: any name whose namespaces include the public one or
// flash_proxy (code that uses the flash_proxy namespace names things in both).
bool isPublic(Machine& m, const Name& n) {
    if (n.any())
        return true;
    Namespace* proxy = proxyNs(m);
    for (size_t i = 0; i < n.nsCount_; ++i)
        if (n.ns_[i] == m.publicNs() || n.ns_[i] == proxy)
            return true;
    return false;
}

// The name as the flash_proxy methods get it: a QName in the public namespace once the machine has
// the QName class, its local name as a String until then.
Value nameValue(Machine& m, const Name& n) {
    Value local = n.hasIndex_ ? Value::string(m.toString(n.index_))
                  : n.name_   ? Value::string(n.name_)
                              : m.str("*");
    ClassObject* qname = m.builtins().qname;
    if (!qname)
        return local;
    Value cls = Value::object(qname);
    Value args[2] = {m.str(""), local};
    return m.construct(cls, args);
}

bool onPrototype(Machine& m, Object* o, const Name& n) {
    if (n.hasIndex_ || !n.name_)
        return false;
    int guard = 0;
    for (Object* p = o->proto_; p && guard < kMaxProtoChain; p = p->proto_, ++guard)
        if (p->dyn_ && p->dyn_->find(n.name_->text_))
            return true;
    (void)m;
    return false;
}

struct ProxyHooks final : InstanceHooks {
    bool get(Machine& m, Object* o, const Name& n, Value& out) override {
        if (!isPublic(m, n) || onPrototype(m, o, n))
            return false;
        Value name = nameValue(m, n);
        AttributeName mark(n.attribute_, name);
        out = callHook(m, o, "getProperty", std::span<const Value>(&name, 1));
        return true;
    }
    bool set(Machine& m, Object* o, const Name& n, Value v) override {
        if (!isPublic(m, n))
            return false;
        Value args[2] = {nameValue(m, n), v};
        AttributeName mark(n.attribute_, args[0]);
        callHook(m, o, "setProperty", args);
        return true;
    }
    bool has(Machine& m, Object* o, const Name& n, bool& found) override {
        if (!isPublic(m, n))
            return false;
        Value name = nameValue(m, n);
        AttributeName mark(n.attribute_, name);
        found = toBoolean(callHook(m, o, "hasProperty", std::span<const Value>(&name, 1)));
        return true;
    }
    bool erase(Machine& m, Object* o, const Name& n, bool& done) override {
        if (!isPublic(m, n))
            return false;
        Value name = nameValue(m, n);
        AttributeName mark(n.attribute_, name);
        done = toBoolean(callHook(m, o, "deleteProperty", std::span<const Value>(&name, 1)));
        return true;
    }
    bool call(Machine& m, Object* o, const Name& n, std::span<const Value> args, Value& out) override {
        if (!isPublic(m, n) || n.attribute_)
            return false;
        std::vector<Value> all{nameValue(m, n)};
        all.insert(all.end(), args.begin(), args.end());
        out = callHook(m, o, "callProperty", all);
        return true;
    }
    bool descendants(Machine& m, Object* o, const Name& n, Value& out) override {
        if (!isPublic(m, n))
            return false;
        Value name = nameValue(m, n);
        AttributeName mark(n.attribute_, name);
        out = callHook(m, o, "getDescendants", std::span<const Value>(&name, 1));
        return true;
    }
    int32_t next(Machine& m, Object* o, int32_t index, bool& handled) override {
        handled = true;
        Value i = Value::integer(index);
        return m.toInt32(callHook(m, o, "nextNameIndex", std::span<const Value>(&i, 1)));
    }
    Value enumerated(Machine& m, Object* o, int32_t position, bool name) override {
        Value i = Value::integer(position);
        return callHook(m, o, name ? "nextName" : "nextValue", std::span<const Value>(&i, 1));
    }
};

ProxyHooks proxyHooks;

// The base class's methods: a subclass must override each it needs.
template <int Which> Value notImplemented(Machine& m, Value, std::span<const Value>) {
    static const char* names[] = {"getProperty",    "setProperty",    "callProperty", "hasProperty",
                                  "deleteProperty", "getDescendants", "isAttribute",  "nextNameIndex",
                                  "nextName",       "nextValue"};
    Name n = m.publicName(m.intern("IllegalOperationError"));
    n.single_ = m.internNs(NsKind::Package, m.intern("flash.errors"));
    n.ns_ = &n.single_;
    Value cls = m.getProperty(Value::object(m.builtinGlobal()), n);
    std::string text = std::string("Error #2088: The Proxy class does not implement ") + names[Which] +
                       ". It must be overridden by a subclass.";
    Value args[2] = {m.str(text), Value::integer(2088)};
    Value e = m.construct(cls, args);
    if (e.isObject() && e.o->slots_.size() >= 3)
        e.o->slots_[1] = m.str("IllegalOperationError");
    m.throwValue(e);
}

// isAttribute(name): whether the name a flash_proxy method was given is an attribute's (obj.@name).
Value isAttribute(Machine&, Value, std::span<const Value> args) {
    Value name = arg(args, 0);
    for (const Value& a : attributeNames)
        if (name.isObject() && a.isObject() && a.o == name.o)
            return Value::boolean(true);
    return Value::boolean(false);
}

} // namespace

void registerProxyBuiltins(Machine& m) {
    ClassObject* c = m.defineClass("flash.utils::Proxy", m.builtins().object, nullptr, nullptr);
    c->instanceHooks_ = &proxyHooks;
    Namespace* ns = proxyNs(m);
    m.defineGlobal("flash.utils::flash_proxy", Value::nspace(ns));
    struct {
        const char* name;
        NativeFn fn;
        int arity;
    } fns[] = {{"getProperty", notImplemented<0>, 1},    {"setProperty", notImplemented<1>, 2},
               {"callProperty", notImplemented<2>, 1},   {"hasProperty", notImplemented<3>, 1},
               {"deleteProperty", notImplemented<4>, 1}, {"getDescendants", notImplemented<5>, 1},
               {"isAttribute", isAttribute, 1},          {"nextNameIndex", notImplemented<7>, 1},
               {"nextName", notImplemented<8>, 1},       {"nextValue", notImplemented<9>, 1}};
    Traits* t = c->instanceTraits_;
    for (const auto& f : fns) {
        Binding& b = t->bindings_[NameKey{ns, m.intern(f.name)}];
        b.kind_ = BindingKind::Method;
        b.index_ = uint32_t(t->vtable_.size());
        t->vtable_.push_back(m.newNativeMethod(f.name, f.fn, f.arity));
    }
}

} // namespace spoolmar::avm2
