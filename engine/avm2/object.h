// The object model: plain objects with their traits' slots and (when dynamic) ordered dynamic
// properties, arrays, functions (script closures, bound methods, natives), classes and scope chains.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/avm2/traits.h"

namespace spoolmar::avm2 {

class Machine;
class ClassObject;
struct InstanceHooks;

inline Cell* cellOf(const Value& v);

// Dynamic properties in the order they were added (for-in follows it). Deleted entries are dropped
// from the index at once and from the list when half of it is dead.
class DynamicProps {
public:
    struct Entry {
        std::u16string key_;
        Value value_;
        bool live_ = true;
        bool enumerable_ = true;
    };
    Value* find(const std::u16string& key) {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &entries_[it->second].value_;
    }
    Entry* entry(const std::u16string& key) {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &entries_[it->second];
    }
    // False when the object already holds as many properties as allowed.
    bool set(const std::u16string& key, Value v, bool enumerable = true);
    bool erase(const std::u16string& key);
    const std::vector<Entry>& entries() const { return entries_; }
    size_t size() const { return index_.size(); }
    size_t bytes() const;

private:
    std::vector<Entry> entries_;
    std::unordered_map<std::u16string, uint32_t> index_;
    size_t dead_ = 0;
};

enum class ObjectKind : uint8_t { Plain, Array, Function, Class, Boxed, Error, Host, Xml, XmlList, QName };

// Property access for kinds of object whose properties follow their own rules rather than traits and
// dynamic properties (XML and XMLList answer with their children and attributes). The machine's
// property operations, for-in and for-each, descendants, + and == hand such objects here.
class PropertyHooks {
public:
    virtual ~PropertyHooks() = default;
    virtual Value get(Machine& m, Object* self, const Name& n) const = 0;
    virtual void set(Machine& m, Object* self, const Name& n, Value v) const = 0;
    virtual bool remove(Machine& m, Object* self, const Name& n) const = 0;
    virtual bool has(Machine& m, Object* self, const Name& n) const = 0;
    virtual Value call(Machine& m, Object* self, const Name& n, std::span<const Value> args) const = 0;
    virtual Value descendants(Machine& m, Object* self, const Name& n) const = 0;
    // Enumeration positions as Machine::nextPosition and Machine::enumerated count them.
    virtual int32_t nextPosition(Machine& m, Object* self, int32_t index) const = 0;
    virtual Value enumerated(Machine& m, Object* self, int32_t position, bool name) const = 0;
    // self + other, when both have hooks; self == other (either side).
    virtual Value plus(Machine& m, Object* self, Value other) const = 0;
    virtual bool equals(Machine& m, Object* self, Value other) const = 0;
    // The text a literal's {expression} puts in markup (esc_xelem), and ToPrimitive's answer.
    virtual String* markup(Machine& m, Object* self) const = 0;
    virtual String* primitive(Machine& m, Object* self) const = 0;
};

class Object : public Cell {
public:
    Object(Traits* traits, Object* proto, ClassObject* cls);
    void trace(Heap& h) override;
    size_t bytes() const override;
    virtual ObjectKind kind() const { return ObjectKind::Plain; }

    DynamicProps& dyn() {
        if (!dyn_)
            dyn_ = std::make_unique<DynamicProps>();
        return *dyn_;
    }

    Traits* traits_;
    Object* proto_;
    ClassObject* class_;
    std::vector<Value> slots_;
    std::unique_ptr<DynamicProps> dyn_;
    bool dynamic_ = true;
    const PropertyHooks* hooks_ = nullptr; // set by kinds with their own property rules
    uint64_t host_ = 0; // what the embedder ties to the object (a native class's instance state)
    // Its methods taken as values so far: the same method gives the same closure (a listener added
    // and then removed is the one closure).
    std::unique_ptr<std::vector<std::pair<MethodInfo*, Object*>>> bound_;
};

class ArrayObject final : public Object {
public:
    using Object::Object;
    void trace(Heap& h) override;
    size_t bytes() const override { return Object::bytes() + elements_.capacity() * sizeof(Value); }
    ObjectKind kind() const override { return ObjectKind::Array; }

    std::vector<Value> elements_;
};

// A primitive in an object (new Number(1), new String("a")) and error objects' stack of names.
class BoxedObject final : public Object {
public:
    using Object::Object;
    void trace(Heap& h) override;
    ObjectKind kind() const override { return ObjectKind::Boxed; }
    Value value_;
};

// What a built-in class keeps inside its instances (a Date's time, a RegExp's compiled pattern).
struct HostData {
    virtual ~HostData() = default;
    virtual void trace(Heap&) {}
    virtual size_t bytes() const { return 0; }
};

// An instance of a built-in class that keeps native state; the class's constructor gives it its data.
class HostObject final : public Object {
public:
    using Object::Object;
    void trace(Heap& h) override;
    size_t bytes() const override;
    ObjectKind kind() const override { return ObjectKind::Host; }
    std::unique_ptr<HostData> data_;
};

using NativeFn = Value (*)(Machine&, Value thisValue, std::span<const Value> args);

// A chain of scope objects, outermost first, as a closure or a class's methods capture it.
struct ScopeChain final : Cell {
    void trace(Heap& h) override;
    size_t bytes() const override { return sizeof(*this) + values_.capacity() * sizeof(Value); }
    std::vector<Value> values_;
    std::vector<uint8_t> with_; // 1 where the scope was pushed by pushwith
    // The default XML namespace of the activation that made this chain (nullptr: none set), which
    // the functions and classes it closes over start with.
    Namespace* dxns_ = nullptr;
};

class FunctionObject final : public Object {
public:
    using Object::Object;
    void trace(Heap& h) override;
    ObjectKind kind() const override { return ObjectKind::Function; }

    MethodInfo* method_ = nullptr; // a script method, or one with a native
    ScopeChain* scope_ = nullptr;
    Value boundThis_; // a method taken from an object keeps its receiver
    bool bound_ = false;
};

class ClassObject final : public Object {
public:
    using Object::Object;
    void trace(Heap& h) override;
    ObjectKind kind() const override { return ObjectKind::Class; }

    // Whether an instance of this class is also one of `other` (a base or an interface).
    bool isSubclassOf(const ClassObject* other) const;

    std::string name_;
    Traits* instanceTraits_ = nullptr;
    ClassObject* base_ = nullptr;
    Object* prototype_ = nullptr;
    std::vector<ClassObject*> interfaces_;
    bool interface_ = false;
    bool final_ = false;
    MethodInfo* iinit_ = nullptr;
    ScopeChain* scope_ = nullptr; // the chain its methods run in (ends with this class)
    // Built-in classes: what calling the class does (String(x), int(x)) and how an instance is made
    // (natives fill in the object construct made; nullptr makes a plain object of instanceTraits_).
    NativeFn call_ = nullptr;
    NativeFn construct_ = nullptr;
    ObjectKind instanceKind_ = ObjectKind::Plain;
    // Built-in classes whose instances answer some names themselves (instance_hooks.h).
    InstanceHooks* instanceHooks_ = nullptr;
};

inline Cell* cellOf(const Value& v) {
    switch (v.tag) {
    case Tag::String:
        return v.s;
    case Tag::Namespace:
        return v.ns;
    case Tag::Object:
        return v.o;
    default:
        return nullptr;
    }
}

} // namespace spoolmar::avm2
