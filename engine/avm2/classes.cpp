// Building traits from a block's trait lists, and newclass: a class object with its statics, its
// instances' traits (a copy of its base's with its own added or overriding), its prototype, and the
// interfaces it implements; then its class initialiser runs.
#include <algorithm>
#include <cmath>

#include "engine/avm2/conversions.h"
#include "engine/avm2/machine.h"

namespace spoolmar::avm2 {
namespace {

SlotType slotTypeOf(const Machine& m, const Multiname* mn) {
    if (!mn || (!mn->name_ && mn->kind_ != MnKind::TypeName))
        return SlotType::Any;
    if (mn->kind_ != MnKind::QName || mn->ns_ != m.publicNs())
        return SlotType::Class;
    const std::u16string& n = mn->name_->text_;
    if (n == u"int")
        return SlotType::Int;
    if (n == u"uint")
        return SlotType::UInt;
    if (n == u"Number")
        return SlotType::Number;
    if (n == u"Boolean")
        return SlotType::Boolean;
    if (n == u"String")
        return SlotType::String;
    if (n == u"Object")
        return SlotType::Object;
    return SlotType::Class;
}

Value defaultOf(SlotType t) {
    switch (t) {
    case SlotType::Any:
        return Value();
    case SlotType::Int:
        return Value::integer(0);
    case SlotType::UInt:
        return Value::uinteger(0);
    case SlotType::Number:
        return Value::number(NAN);
    case SlotType::Boolean:
        return Value::boolean(false);
    default:
        return Value::null();
    }
}

// A constant as a slot of type t holds it (numbers in the slot's kind).
Value fitConstant(SlotType t, Value v) {
    if (!v.isNumeric())
        return v.isUndefined() ? defaultOf(t) : v;
    switch (t) {
    case SlotType::Int:
        return Value::integer(doubleToInt32(v.numeric()));
    case SlotType::UInt:
        return Value::uinteger(doubleToUInt32(v.numeric()));
    case SlotType::Number:
        return Value::number(v.numeric());
    default:
        return v;
    }
}

std::string qualifiedName(const Multiname& mn) {
    std::string name = mn.name_ ? utf16ToUtf8(mn.name_->text_) : "*";
    if (mn.ns_ && !mn.ns_->uri_->text_.empty())
        return utf16ToUtf8(mn.ns_->uri_->text_) + "::" + name;
    return name;
}

} // namespace

Traits* Machine::buildTraits(LoadedAbc* abc, const std::vector<AbcTrait>& traits, Traits* base,
                             const std::string& name, ClassObject* declaring, ScopeChain* methodScope,
                             Namespace* protectedNs) {
    Traits* t = newTraits(name, base);
    t->protectedNs_ = protectedNs;
    if (base && base->protectedNs_ && protectedNs && base->protectedNs_ != protectedNs) {
        std::vector<std::pair<NameKey, Binding>> aliases;
        for (const auto& [k, b] : t->bindings_)
            if (k.ns_ == base->protectedNs_)
                aliases.push_back({{protectedNs, k.name_}, b});
        for (auto& [k, b] : aliases)
            t->bindings_.emplace(k, b);
    }
    const size_t baseSlots = base ? base->slots_.size() : 0;
    for (const AbcTrait& tr : traits) {
        const Multiname& mn = abc->multinames_[tr.name];
        NameKey key{mn.ns_, mn.name_};
        switch (tr.kind) {
        case TraitKind::Slot:
        case TraitKind::Const:
        case TraitKind::Class:
        case TraitKind::Function: {
            SlotInfo s;
            s.name_ = mn.name_;
            if (tr.kind == TraitKind::Slot || tr.kind == TraitKind::Const) {
                s.typeName_ = tr.index ? &abc->multinames_[tr.index] : nullptr;
                s.type_ = slotTypeOf(*this, s.typeName_);
                s.init_ = fitConstant(s.type_, constantValue(abc, tr.value));
            } else if (tr.kind == TraitKind::Function) {
                s.init_ = Value::object(newScriptFunction(abc->methods_[tr.index].get(), methodScope));
            } else {
                s.type_ = SlotType::Object;
                s.init_ = Value::null();
            }
            // Slot ids count from the first slot of the whole chain, as getslot does; an id the base
            // already uses (or none) takes the next free slot.
            size_t index = t->slots_.size();
            if (tr.id != 0) {
                if (tr.id > kMaxTraits)
                    throwError(builtins_.verifyError,
                               "slot id " + std::to_string(tr.id) + " of " + name + " is too large", 1107);
                if (tr.id > baseSlots)
                    index = tr.id - 1;
            }
            if (index >= t->slots_.size())
                t->slots_.resize(index + 1);
            t->slots_[index] = s;
            Binding b;
            b.kind_ = tr.kind == TraitKind::Const ? BindingKind::Const : BindingKind::Slot;
            b.index_ = uint32_t(index);
            t->bindings_[key] = b;
            break;
        }
        case TraitKind::Method:
        case TraitKind::Getter:
        case TraitKind::Setter: {
            MethodInfo* m = abc->methods_[tr.index].get();
            m->declaringClass_ = declaring;
            m->scope_ = methodScope;
            if (m->name_.empty())
                m->name_ = name + "/" + (mn.name_ ? utf16ToUtf8(mn.name_->text_) : "*");
            auto it = t->bindings_.find(key);
            if (tr.kind == TraitKind::Method) {
                if (it != t->bindings_.end() && it->second.kind_ == BindingKind::Method) {
                    t->vtable_[it->second.index_] = m; // an override
                } else {
                    Binding b;
                    b.kind_ = BindingKind::Method;
                    b.index_ = uint32_t(t->vtable_.size());
                    t->vtable_.push_back(m);
                    t->bindings_[key] = b;
                }
                break;
            }
            Binding b;
            if (it != t->bindings_.end() && it->second.kind_ == BindingKind::Accessor)
                b = it->second;
            b.kind_ = BindingKind::Accessor;
            int32_t& which = tr.kind == TraitKind::Getter ? b.getter_ : b.setter_;
            if (which >= 0) {
                t->vtable_[size_t(which)] = m;
            } else {
                which = int32_t(t->vtable_.size());
                t->vtable_.push_back(m);
            }
            t->bindings_[key] = b;
            break;
        }
        }
    }
    // Slot ids may leave gaps: a gap is an untyped slot.
    return t;
}

void Machine::initSlots(Object* o) {
    if (!o->traits_)
        return;
    const auto& slots = o->traits_->slots_;
    o->slots_.resize(slots.size());
    for (size_t i = 0; i < slots.size(); ++i)
        o->slots_[i] = slots[i].init_;
    heap_.noteGrowth(slots.size() * sizeof(Value));
}

ClassObject* Machine::newClass(LoadedAbc* abc, uint32_t index, ClassObject* base, ScopeChain* outer) {
    const AbcFile& f = abc->file_;
    const AbcInstance& ii = f.instances[index];
    const AbcClass& ci = f.classes[index];
    std::string name = qualifiedName(abc->multinames_[ii.name]);
    if (abc->classes_[index])
        throwError(builtins_.verifyError, "Class " + name + " is created twice.", 1107);
    const bool isInterface = ii.flags & instance_flags::kInterface;
    if (!isInterface && ii.superName && !base)
        throwError(builtins_.typeError, "Class " + name + " has no base class to extend.", 1034);
    if (base && base->interface_)
        throwError(builtins_.verifyError,
                   "Class " + name + " cannot extend the interface " + base->name_ + ".", 1103);
    if (base && base->final_)
        throwError(builtins_.verifyError,
                   "Class " + name + " cannot extend the final class " + base->name_ + ".", 1103);

    ClassObject* c = heap_.make<ClassObject>(nullptr, builtins_.classClass->prototype_, builtins_.classClass);
    c->name_ = name;
    c->base_ = isInterface ? nullptr : base;
    c->interface_ = isInterface;
    c->instanceKind_ = c->base_ ? c->base_->instanceKind_ : ObjectKind::Plain;
    c->instanceHooks_ = c->base_ ? c->base_->instanceHooks_ : nullptr;
    c->dynamic_ = false;
    abc->classes_[index] = c; // reachable from here on
    c->scope_ = captureScope(outer, nullptr, 0, nullptr);
    c->scope_->values_.push_back(Value::object(c));
    c->scope_->with_.push_back(0);
    c->traits_ = builtins_.classClass->instanceTraits_;

    c->prototype_ =
        heap_.make<Object>(builtins_.plainTraits,
                           c->base_ ? c->base_->prototype_ : builtins_.object->prototype_, builtins_.object);
    c->prototype_->dyn().set(u"constructor", Value::object(c), false);

    for (uint32_t i : ii.interfaces) {
        ClassObject* iface = resolveClass(&abc->multinames_[i], abc);
        if (!iface || !iface->interface_)
            throwError(builtins_.verifyError,
                       name + " implements " + (iface ? iface->name_ : "?") + ", which is not an interface.",
                       1111);
        if (std::find(c->interfaces_.begin(), c->interfaces_.end(), iface) == c->interfaces_.end())
            c->interfaces_.push_back(iface);
        for (ClassObject* sup : iface->interfaces_)
            if (std::find(c->interfaces_.begin(), c->interfaces_.end(), sup) == c->interfaces_.end())
                c->interfaces_.push_back(sup);
    }
    Namespace* protectedNs =
        (ii.flags & instance_flags::kProtectedNs) ? abc->namespaces_[ii.protectedNs] : nullptr;
    Traits* baseTraits =
        c->base_ ? c->base_->instanceTraits_ : (isInterface ? nullptr : builtins_.plainTraits);
    c->instanceTraits_ = buildTraits(abc, ii.traits, baseTraits, name, c, c->scope_, protectedNs);
    c->instanceTraits_->sealed_ = (ii.flags & instance_flags::kSealed) != 0;
    c->final_ = (ii.flags & instance_flags::kFinal) != 0;
    // An interface's names reach the implementing class's public methods.
    for (ClassObject* iface : c->interfaces_) {
        for (const auto& [k, b] : iface->instanceTraits_->bindings_) {
            if (c->instanceTraits_->bindings_.count(k))
                continue;
            if (const Binding* own = c->instanceTraits_->find(publicNs_, k.name_))
                c->instanceTraits_->bindings_.emplace(k, *own);
        }
    }
    MethodInfo* iinit = abc->methods_[ii.iinit].get();
    iinit->declaringClass_ = c;
    iinit->scope_ = c->scope_;
    if (iinit->name_.empty())
        iinit->name_ = name;
    c->iinit_ = isInterface ? nullptr : iinit;

    c->traits_ =
        buildTraits(abc, ci.traits, builtins_.classClass->instanceTraits_, name + "$", nullptr, c->scope_);
    initSlots(c);
    MethodInfo* cinit = abc->methods_[ci.cinit].get();
    cinit->scope_ = c->scope_;
    if (cinit->name_.empty())
        cinit->name_ = name + "$cinit";
    invoke(cinit, c->scope_, Value::object(c), {});
    return c;
}

} // namespace spoolmar::avm2
