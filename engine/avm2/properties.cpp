// Property access by name on any value: traits first (slots, methods, accessors), then, for public
// names, the object's dynamic properties and its prototype chain.
#include <cmath>

#include "engine/avm2/conversions.h"
#include "engine/avm2/instance_hooks.h"
#include "engine/avm2/machine.h"

namespace spoolmar::avm2 {
namespace {

std::u16string keyOf(const Name& n) {
    if (n.hasIndex_)
        return numberToString(n.index_.numeric());
    return n.name_ ? n.name_->text_ : std::u16string(u"*");
}

std::string describe(const Name& n) {
    return utf16ToUtf8(keyOf(n));
}

} // namespace

Name Machine::publicName(String* name) const {
    Name n;
    n.name_ = name;
    n.ns_ = &publicNs_;
    n.nsCount_ = 1;
    return n;
}

Value Machine::getPublic(Value obj, const char* name) {
    return getProperty(obj, publicName(intern(name)));
}

namespace {

struct Target {
    Object* o = nullptr; // nullptr for primitives
    Traits* traits = nullptr;
    Object* proto = nullptr; // where the prototype chain starts
    ClassObject* cls = nullptr;
};

bool isPublic(const Machine& m, const Name& n) {
    if (n.any())
        return true;
    for (size_t i = 0; i < n.nsCount_; ++i)
        if (n.ns_[i] == m.publicNs() || n.ns_[i] == m.as3Ns())
            return true;
    if (!m.builtinInterfaceNs_.empty())
        for (size_t i = 0; i < n.nsCount_; ++i)
            for (const Namespace* ns : m.builtinInterfaceNs_)
                if (n.ns_[i] == ns)
                    return true;
    return false;
}

const Binding* lookup(const Machine& m, const Traits* t, const Name& n) {
    if (!t || !n.name_ || n.hasIndex_)
        return nullptr;
    const String* name = n.name_->interned_ ? n.name_ : m.findInterned(n.name_->text_);
    if (!name)
        return nullptr;
    if (n.any()) {
        for (const auto& [k, b] : t->bindings_)
            if (k.name_ == name)
                return &b;
        return nullptr;
    }
    return t->find(n, name);
}

// An array element the name names, or -1.
int64_t elementIndex(const Name& n) {
    if (n.hasIndex_)
        return arrayIndexOf(n.index_.numeric());
    if (n.name_ && !n.name_->text_.empty() && n.name_->text_[0] >= '0' && n.name_->text_[0] <= '9')
        return arrayIndexOf(n.name_->text_);
    return -1;
}

} // namespace

const Binding* Machine::findBinding(const Traits* traits, const Name& n) const {
    return lookup(*this, traits, n);
}

static Target targetOf(Machine& m, Value obj, const Name& n) {
    Target t;
    if (obj.isObject()) {
        t.o = obj.o;
        t.traits = obj.o->traits_;
        t.proto = obj.o->proto_;
        t.cls = obj.o->class_;
        return t;
    }
    if (obj.isNullish())
        m.throwError(m.builtins().typeError,
                     obj.isNull() ? "Cannot access a property or method of a null object reference."
                                  : "A term is undefined and has no properties.",
                     obj.isNull() ? 1009 : 1010);
    (void)n;
    t.cls = m.classOf(obj);
    t.traits = t.cls->instanceTraits_;
    t.proto = t.cls->prototype_;
    return t;
}

Value Machine::getProperty(Value obj, const Name& n) {
    Target t = targetOf(*this, obj, n);
    if (t.o && t.o->hooks_)
        return t.o->hooks_->get(*this, t.o, n);
    if (t.o && t.o->kind() == ObjectKind::Array) {
        int64_t i = elementIndex(n);
        if (i >= 0) {
            auto& el = static_cast<ArrayObject*>(t.o)->elements_;
            return size_t(i) < el.size() ? el[size_t(i)] : Value();
        }
    }
    if (const Binding* b = lookup(*this, t.traits, n)) {
        switch (b->kind_) {
        case BindingKind::Slot:
        case BindingKind::Const:
            return t.o ? t.o->slots_[b->index_] : Value();
        case BindingKind::Method: {
            MethodInfo* mi = t.traits->vtable_[b->index_];
            if (!t.o) // a primitive's method keeps the primitive
            {
                FunctionObject* f = boundMethod(nullptr, mi);
                f->boundThis_ = obj;
                return Value::object(f);
            }
            return Value::object(boundMethod(t.o, mi));
        }
        case BindingKind::Accessor:
            if (b->getter_ < 0)
                throwError(builtins_.referenceError,
                           "Illegal read of write-only property " + describe(n) + ".", 1077);
            return invoke(t.traits->vtable_[size_t(b->getter_)],
                          t.traits->vtable_[size_t(b->getter_)]->scope_, obj, {});
        case BindingKind::None:
            break;
        }
    }
    if (InstanceHooks* h = t.o ? instanceHooksOf(t.o) : nullptr) {
        Value out;
        if (h->get(*this, t.o, n, out))
            return out;
    }
    if (isPublic(*this, n)) {
        std::u16string key = keyOf(n);
        if (t.o && t.o->dyn_)
            if (Value* v = t.o->dyn_->find(key))
                return *v;
        if (t.o && t.o->kind() == ObjectKind::Function && key == u"prototype" &&
            !static_cast<FunctionObject*>(t.o)->method_->native_)
            return Value::object(functionPrototype(static_cast<FunctionObject*>(t.o)));
        int guard = 0;
        for (Object* p = t.proto; p && guard < kMaxProtoChain; p = p->proto_, ++guard)
            if (p->dyn_)
                if (Value* v = p->dyn_->find(key))
                    return *v;
    }
    if (t.o && !t.o->dynamic_)
        throwError(builtins_.referenceError,
                   "Property " + describe(n) + " not found on " + typeName(obj) +
                       " and there is no default value.",
                   1069);
    return Value();
}

void Machine::setProperty(Value obj, const Name& n, Value v, bool init) {
    Target t = targetOf(*this, obj, n);
    if (t.o && t.o->hooks_) {
        t.o->hooks_->set(*this, t.o, n, v);
        return;
    }
    if (t.o && t.o->kind() == ObjectKind::Array) {
        int64_t i = elementIndex(n);
        if (i >= 0) {
            if (size_t(i) >= kMaxArrayLength)
                stop("an array grew past " + std::to_string(kMaxArrayLength) + " elements");
            auto& el = static_cast<ArrayObject*>(t.o)->elements_;
            if (size_t(i) >= el.size()) {
                heap_.noteGrowth((size_t(i) + 1 - el.size()) * sizeof(Value));
                el.resize(size_t(i) + 1);
            }
            el[size_t(i)] = v;
            return;
        }
    }
    if (const Binding* b = lookup(*this, t.traits, n)) {
        switch (b->kind_) {
        case BindingKind::Const:
            if (!init)
                throwError(builtins_.referenceError,
                           "Illegal write to read-only property " + describe(n) + " on " + typeName(obj) +
                               ".",
                           1074);
            [[fallthrough]];
        case BindingKind::Slot:
            if (t.o) {
                LoadedAbc* abc = nullptr;
                t.o->slots_[b->index_] = coerceSlot(t.traits->slots_[b->index_], v, abc);
            }
            return;
        case BindingKind::Method:
            throwError(builtins_.referenceError,
                       "Cannot assign to a method " + describe(n) + " on " + typeName(obj) + ".", 1037);
        case BindingKind::Accessor: {
            if (b->setter_ < 0)
                throwError(builtins_.referenceError,
                           "Illegal write to read-only property " + describe(n) + " on " + typeName(obj) +
                               ".",
                           1074);
            MethodInfo* s = t.traits->vtable_[size_t(b->setter_)];
            invoke(s, s->scope_, obj, std::span<const Value>(&v, 1));
            return;
        }
        case BindingKind::None:
            break;
        }
    }
    if (InstanceHooks* h = t.o ? instanceHooksOf(t.o) : nullptr)
        if (h->set(*this, t.o, n, v))
            return;
    if (!t.o || !t.o->dynamic_ || !isPublic(*this, n))
        throwError(builtins_.referenceError,
                   "Cannot create property " + describe(n) + " on " + typeName(obj) + ".", 1056);
    if (!t.o->dyn().set(keyOf(n), v))
        stop("an object got more than " + std::to_string(kMaxDynamicProperties) + " properties");
    heap_.noteGrowth(64);
}

bool Machine::deleteProperty(Value obj, const Name& n) {
    Target t = targetOf(*this, obj, n);
    if (!t.o)
        return false;
    if (t.o->hooks_)
        return t.o->hooks_->remove(*this, t.o, n);
    if (t.o->kind() == ObjectKind::Array) {
        int64_t i = elementIndex(n);
        auto& el = static_cast<ArrayObject*>(t.o)->elements_;
        if (i >= 0 && size_t(i) < el.size()) {
            el[size_t(i)] = Value();
            return true;
        }
    }
    if (lookup(*this, t.traits, n))
        return false;
    if (InstanceHooks* h = instanceHooksOf(t.o)) {
        bool done = false;
        if (h->erase(*this, t.o, n, done))
            return done;
    }
    if (t.o->dyn_ && isPublic(*this, n))
        t.o->dyn_->erase(keyOf(n));
    return true;
}

bool Machine::hasProperty(Value obj, const Name& n) {
    if (obj.isNullish())
        return false;
    Target t = targetOf(*this, obj, n);
    if (t.o && t.o->hooks_)
        return t.o->hooks_->has(*this, t.o, n);
    if (t.o && t.o->kind() == ObjectKind::Array) {
        int64_t i = elementIndex(n);
        if (i >= 0 && size_t(i) < static_cast<ArrayObject*>(t.o)->elements_.size())
            return true;
    }
    if (lookup(*this, t.traits, n))
        return true;
    if (InstanceHooks* h = t.o ? instanceHooksOf(t.o) : nullptr) {
        bool found = false;
        if (h->has(*this, t.o, n, found))
            return found;
    }
    if (!isPublic(*this, n))
        return false;
    std::u16string key = keyOf(n);
    if (t.o && t.o->dyn_ && t.o->dyn_->find(key))
        return true;
    int guard = 0;
    for (Object* p = t.proto; p && guard < kMaxProtoChain; p = p->proto_, ++guard)
        if (p->dyn_ && p->dyn_->find(key))
            return true;
    return false;
}

Value Machine::callProperty(Value obj, const Name& n, std::span<const Value> args, bool lex) {
    Target t = targetOf(*this, obj, n);
    if (t.o && t.o->hooks_)
        return t.o->hooks_->call(*this, t.o, n, args);
    if (const Binding* b = lookup(*this, t.traits, n); b && b->kind_ == BindingKind::Method) {
        MethodInfo* mi = t.traits->vtable_[b->index_];
        return invoke(mi, mi->scope_, obj, args);
    }
    if (InstanceHooks* h = t.o ? instanceHooksOf(t.o) : nullptr) {
        Value out;
        if (h->call(*this, t.o, n, args, out))
            return out;
    }
    Value f = getProperty(obj, n);
    if (!f.isObject() || (f.o->kind() != ObjectKind::Function && f.o->kind() != ObjectKind::Class))
        throwError(builtins_.typeError, describe(n) + " is not a function.", 1006);
    return call(f, lex ? Value::null() : obj, args);
}

Value Machine::getDescendants(Value obj, const Name& n) {
    Target t = targetOf(*this, obj, n);
    if (t.o && t.o->hooks_)
        return t.o->hooks_->descendants(*this, t.o, n);
    if (InstanceHooks* h = t.o ? instanceHooksOf(t.o) : nullptr) {
        Value out;
        if (h->descendants(*this, t.o, n, out))
            return out;
    }
    throwError(builtins_.typeError, "Descendants operator (..) not supported on type " + typeName(obj) + ".",
               1016);
}

Value Machine::constructProperty(Value obj, const Name& n, std::span<const Value> args) {
    Value c = getProperty(obj, n);
    return construct(c, args);
}

Value Machine::call(Value fn, Value thisValue, std::span<const Value> args) {
    if (fn.isObject()) {
        if (fn.o->kind() == ObjectKind::Function) {
            auto* f = static_cast<FunctionObject*>(fn.o);
            if (f->bound_)
                thisValue = f->boundThis_;
            return invoke(f->method_, f->scope_ ? f->scope_ : f->method_->scope_, thisValue, args);
        }
        if (fn.o->kind() == ObjectKind::Class) {
            auto* c = static_cast<ClassObject*>(fn.o);
            for (ClassObject* k = c; k; k = k->base_)
                if (k->call_)
                    return k->call_(*this, fn, args);
            if (args.size() != 1)
                throwError(builtins_.argumentError,
                           "Argument count mismatch on class coercion. Expected 1, got " +
                               std::to_string(args.size()) + ".",
                           1112);
            return coerceTo(args[0], c);
        }
    }
    throwError(builtins_.typeError, "value is not a function.", 1006);
}

Value Machine::construct(Value cls, std::span<const Value> args) {
    if (!cls.isObject())
        throwError(builtins_.typeError, "Instantiation attempted on a non-constructor.", 1007);
    if (cls.o->kind() == ObjectKind::Function) {
        auto* f = static_cast<FunctionObject*>(cls.o);
        if (f->method_->native_ || f->bound_)
            throwError(builtins_.typeError, "Instantiation attempted on a non-constructor.", 1007);
        Object* o = newObject();
        o->proto_ = functionPrototype(f);
        TempRoot keep(*this, Value::object(o));
        Value r = call(cls, Value::object(o), args);
        return r.isObject() ? r : Value::object(o);
    }
    if (cls.o->kind() != ObjectKind::Class)
        throwError(builtins_.typeError, "Instantiation attempted on a non-constructor.", 1007);
    auto* c = static_cast<ClassObject*>(cls.o);
    if (c->interface_)
        throwError(builtins_.typeError, "Interface " + c->name_ + " cannot be instantiated.", 1115);
    Object* o = nullptr;
    switch (c->instanceKind_) {
    case ObjectKind::Array:
        o = heap_.make<ArrayObject>(c->instanceTraits_, c->prototype_, c);
        break;
    case ObjectKind::Boxed:
        o = heap_.make<BoxedObject>(c->instanceTraits_, c->prototype_, c);
        break;
    case ObjectKind::Host:
        o = heap_.make<HostObject>(c->instanceTraits_, c->prototype_, c);
        break;
    default:
        o = heap_.make<Object>(c->instanceTraits_, c->prototype_, c);
        break;
    }
    o->dynamic_ = !c->instanceTraits_->sealed_;
    initSlots(o);
    Value self = Value::object(o);
    TempRoot keep(*this, self);
    if (c->iinit_) {
        invoke(c->iinit_, c->scope_, self, args);
        return self;
    }
    for (ClassObject* k = c; k; k = k->base_)
        if (k->construct_) {
            Value r = k->construct_(*this, self, args);
            return r.isObject() || r.tag == Tag::Namespace ? r : self;
        }
    return self;
}

} // namespace spoolmar::avm2
