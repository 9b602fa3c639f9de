// The Vector classes: the generic __AS3__.vec::Vector, the Vector.<T> classes applytype makes from it
// (one per element type, kept for the machine's life), their instances' element access by index and
// their enumeration, and Vector.<T>(list) conversion.
#include <cmath>

#include "engine/avm2/builtins.h"
#include "engine/avm2/conversions.h"
#include "engine/avm2/instance_hooks.h"
#include "engine/avm2/vector_object.h"

namespace spoolmar::avm2 {

VectorData* vectorOf(Value v) {
    if (!v.isObject() || v.o->kind() != ObjectKind::Host)
        return nullptr;
    return dynamic_cast<VectorData*>(static_cast<HostObject*>(v.o)->data_.get());
}

VectorData* thisVector(Machine& m, Value self) {
    VectorData* d = vectorOf(self);
    if (!d)
        m.throwError(m.builtins().typeError, "A Vector method was called on something that is not a Vector.",
                     1034);
    return d;
}

void checkVectorLength(Machine& m, size_t n) {
    if (n > kMaxArrayLength)
        m.stop("a vector grew past " + std::to_string(kMaxArrayLength) + " elements");
}

void checkNotFixed(Machine& m, const VectorData& d) {
    if (d.fixed_)
        m.throwError(m.builtins().rangeError, "Cannot change the length of a fixed Vector.", 1126);
}

Value coerceElement(Machine& m, const VectorData& d, Value v) {
    switch (d.kind_) {
    case ElementKind::Any:
        return v;
    case ElementKind::Int:
        return v.tag == Tag::Int ? v : Value::integer(m.toInt32(v));
    case ElementKind::UInt:
        return v.tag == Tag::UInt ? v : Value::uinteger(m.toUInt32(v));
    case ElementKind::Number:
        return v.tag == Tag::Number ? v : Value::number(m.toNumber(v));
    case ElementKind::Object:
        return v.isUndefined() ? Value::null() : v;
    default:
        return m.coerceTo(v, d.elementClass_);
    }
}

Value defaultElement(const VectorData& d) {
    switch (d.kind_) {
    case ElementKind::Any:
        return Value();
    case ElementKind::Int:
        return Value::integer(0);
    case ElementKind::UInt:
        return Value::uinteger(0);
    case ElementKind::Number:
        return Value::number(0);
    case ElementKind::Boolean:
        return Value::boolean(false);
    default:
        return Value::null();
    }
}

namespace {

ElementKind kindOf(const Builtins& b, const ClassObject* c) {
    if (!c)
        return ElementKind::Any;
    if (c == b.intClass)
        return ElementKind::Int;
    if (c == b.uintClass)
        return ElementKind::UInt;
    if (c == b.number)
        return ElementKind::Number;
    if (c == b.boolean)
        return ElementKind::Boolean;
    if (c == b.string)
        return ElementKind::String;
    if (c == b.object)
        return ElementKind::Object;
    return ElementKind::Class;
}

// The element class of a Vector.<T> class (found among those made), and whether it is one.
bool elementClassOf(Machine& m, const ClassObject* vectorClass, ClassObject*& elem) {
    for (const auto& [e, c] : m.vectorClasses_)
        if (c == vectorClass) {
            elem = const_cast<ClassObject*>(e);
            return true;
        }
    return false;
}

std::string indexText(Machine& m, const Name& n) {
    return n.hasIndex_ ? m.toUtf8(n.index_) : (n.name_ ? utf16ToUtf8(n.name_->text_) : "*");
}

// What a name is to a vector: not an index (a method or other property), a whole index, or a number
// that is no index (1.5, NaN), which vectors refuse.
enum class IndexKind { None, Index, Bad };

IndexKind indexOfName(const Name& n, double& index) {
    if (n.attribute_)
        return IndexKind::None;
    if (n.hasIndex_) {
        index = n.index_.numeric();
    } else {
        if (!n.name_ || n.name_->text_.empty())
            return IndexKind::None;
        char16_t c = n.name_->text_[0];
        if (!(c >= '0' && c <= '9') && c != '-')
            return IndexKind::None;
        index = stringToNumber(n.name_->text_);
        if (std::isnan(index))
            return c == '-' ? IndexKind::None : IndexKind::Bad;
    }
    return index == std::trunc(index) && std::isfinite(index) ? IndexKind::Index : IndexKind::Bad;
}

[[noreturn]] void outOfRange(Machine& m, const Name& n, size_t size) {
    m.throwError(m.builtins().rangeError,
                 "The index " + indexText(m, n) + " is out of range " + std::to_string(size) + ".", 1125);
}

[[noreturn]] void notAnIndex(Machine& m, Object* o, const Name& n) {
    m.throwError(m.builtins().referenceError,
                 "Property " + indexText(m, n) + " not found on " + o->class_->name_ +
                     " and there is no default value.",
                 1069);
}

struct VectorHooks final : InstanceHooks {
    bool get(Machine& m, Object* o, const Name& n, Value& out) override {
        double i = 0;
        IndexKind k = indexOfName(n, i);
        if (k == IndexKind::None)
            return false;
        if (k == IndexKind::Bad)
            notAnIndex(m, o, n);
        VectorData& d = *vectorOf(Value::object(o));
        if (i < 0 || i >= double(d.items_.size()))
            outOfRange(m, n, d.items_.size());
        out = d.items_[size_t(i)];
        return true;
    }
    bool set(Machine& m, Object* o, const Name& n, Value v) override {
        double i = 0;
        IndexKind k = indexOfName(n, i);
        if (k == IndexKind::None)
            return false;
        if (k == IndexKind::Bad)
            notAnIndex(m, o, n);
        VectorData& d = *vectorOf(Value::object(o));
        size_t size = d.items_.size();
        // One past the end appends (unless fixed); further is out of range.
        if (i < 0 || i > double(size) || (i == double(size) && d.fixed_))
            outOfRange(m, n, size);
        Value stored = coerceElement(m, d, v);
        if (size_t(i) == size) {
            checkVectorLength(m, size + 1);
            d.items_.push_back(stored);
            m.heap().noteGrowth(sizeof(Value));
        } else {
            d.items_[size_t(i)] = stored;
        }
        return true;
    }
    bool has(Machine& m, Object* o, const Name& n, bool& found) override {
        double i = 0;
        if (indexOfName(n, i) != IndexKind::Index)
            return false;
        found = i >= 0 && i < double(vectorOf(Value::object(o))->items_.size());
        (void)m;
        return true;
    }
    bool erase(Machine& m, Object* o, const Name& n, bool& done) override {
        double i = 0;
        if (indexOfName(n, i) == IndexKind::None)
            return false;
        (void)m;
        (void)o;
        done = false; // elements cannot be deleted
        return true;
    }
    int32_t next(Machine&, Object* o, int32_t index, bool& handled) override {
        handled = true;
        size_t pos = size_t(std::max(index, 0));
        return pos < vectorOf(Value::object(o))->items_.size() ? int32_t(pos + 1) : 0;
    }
    Value enumerated(Machine&, Object* o, int32_t position, bool name) override {
        VectorData& d = *vectorOf(Value::object(o));
        size_t i = size_t(position - 1);
        if (position < 1 || i >= d.items_.size())
            return Value();
        return name ? Value::integer(int32_t(i)) : d.items_[i];
    }
};

VectorHooks vectorHooks;

VectorData& attach(Machine& m, Object* o) {
    auto data = std::make_unique<VectorData>();
    VectorData& d = *data;
    ClassObject* elem = nullptr;
    elementClassOf(m, o->class_, elem);
    d.elementClass_ = elem;
    d.kind_ = kindOf(m.builtins(), elem);
    static_cast<HostObject*>(o)->data_ = std::move(data);
    return d;
}

Value vectorConstruct(Machine& m, Value self, std::span<const Value> args) {
    if (!self.isObject() || self.o->kind() != ObjectKind::Host)
        return self;
    VectorData& d = attach(m, self.o);
    uint32_t length = args.empty() ? 0 : m.toUInt32(args[0]);
    checkVectorLength(m, length);
    d.items_.assign(length, defaultElement(d));
    m.heap().noteGrowth(size_t(length) * sizeof(Value));
    d.fixed_ = args.size() > 1 && toBoolean(args[1]);
    return self;
}

// Vector.<T>(list): a new vector of the list's elements as T stores them.
Value vectorCall(Machine& m, Value cls, std::span<const Value> args) {
    Value list = arg(args, 0);
    auto* c = static_cast<ClassObject*>(cls.o);
    if (args.size() != 1)
        m.throwError(m.builtins().argumentError,
                     "Argument count mismatch on class coercion. Expected 1, got " +
                         std::to_string(args.size()) + ".",
                     1112);
    // A copy, rooted: a coercion may run script that changes the list.
    ArrayObject* copy = m.newArray();
    Machine::TempRoot keepCopy(m, Value::object(copy));
    std::vector<Value>& from = copy->elements_;
    if (list.isObject() && list.o->kind() == ObjectKind::Array)
        from = static_cast<ArrayObject*>(list.o)->elements_;
    else if (VectorData* v = vectorOf(list))
        from = v->items_;
    else
        m.throwError(m.builtins().typeError,
                     "Type Coercion failed: cannot convert " + m.typeName(list) + " to " + c->name_ + ".",
                     1034);
    Value out = m.construct(cls, {});
    Machine::TempRoot keep(m, out);
    VectorData& d = *vectorOf(out);
    checkVectorLength(m, from.size());
    for (Value v : from)
        d.items_.push_back(coerceElement(m, d, v));
    m.heap().noteGrowth(from.size() * sizeof(Value));
    return out;
}

Value lengthGet(Machine& m, Value self, std::span<const Value>) {
    return Value::uinteger(uint32_t(thisVector(m, self)->items_.size()));
}

Value lengthSet(Machine& m, Value self, std::span<const Value> args) {
    VectorData& d = *thisVector(m, self);
    checkNotFixed(m, d);
    uint32_t n = m.toUInt32(arg(args, 0));
    checkVectorLength(m, n);
    if (n > d.items_.size())
        m.heap().noteGrowth((n - d.items_.size()) * sizeof(Value));
    d.items_.resize(n, defaultElement(d));
    return Value();
}

Value fixedGet(Machine& m, Value self, std::span<const Value>) {
    return Value::boolean(thisVector(m, self)->fixed_);
}

Value fixedSet(Machine& m, Value self, std::span<const Value> args) {
    thisVector(m, self)->fixed_ = toBoolean(arg(args, 0));
    return Value();
}

Value genericConstruct(Machine& m, Value, std::span<const Value>) {
    m.throwError(m.builtins().typeError, "Vector needs a type parameter: Vector.<T>.", 1007);
}

} // namespace

Value Machine::applyType(Value generic, std::span<const Value> params) {
    if (!vectorGeneric_ || !generic.isObject() || generic.o != vectorGeneric_)
        throwError(builtins_.typeError, "Type application attempted on a non-parameterized type.", 1127);
    if (params.size() != 1)
        throwError(builtins_.typeError,
                   "Incorrect number of type parameters for " + vectorGeneric_->name_ + ". Expected 1, got " +
                       std::to_string(params.size()) + ".",
                   1128);
    Value p = params[0];
    ClassObject* elem = nullptr;
    if (p.isObject() && p.o->kind() == ObjectKind::Class)
        elem = static_cast<ClassObject*>(p.o);
    else if (!p.isNullish())
        throwError(builtins_.typeError, "A Vector's type parameter is not a class.", 1034);
    if (auto it = vectorClasses_.find(elem); it != vectorClasses_.end())
        return Value::object(it->second);
    ClassObject* g = vectorGeneric_;
    ClassObject* c =
        heap_.make<ClassObject>(g->traits_, builtins_.classClass->prototype_, builtins_.classClass);
    addRoot(c);
    c->dynamic_ = false;
    c->name_ = g->name_ + ".<" + (elem ? elem->name_ : "*") + ">";
    c->base_ = builtins_.object;
    c->final_ = true;
    c->construct_ = vectorConstruct;
    c->call_ = vectorCall;
    c->instanceKind_ = ObjectKind::Host;
    c->instanceHooks_ = &vectorHooks;
    c->instanceTraits_ = newTraits(c->name_, g->instanceTraits_);
    c->prototype_ = heap_.make<Object>(builtins_.plainTraits, g->prototype_, builtins_.object);
    c->prototype_->dyn().set(u"constructor", Value::object(c), false);
    vectorClasses_.emplace(elem, c);
    return Value::object(c);
}

HostObject* newVectorLike(Machine& m, Object* like) {
    Value v = m.construct(Value::object(like->class_), {});
    return static_cast<HostObject*>(v.o);
}

void registerVectorBuiltins(Machine& m) {
    ClassObject* g = m.defineClass("__AS3__.vec::Vector", m.builtins().object, genericConstruct, nullptr,
                                   ObjectKind::Host, true);
    m.vectorGeneric_ = g;
    m.defineGetter(g->instanceTraits_, "length", lengthGet);
    m.defineSetter(g->instanceTraits_, "length", lengthSet);
    m.defineGetter(g->instanceTraits_, "fixed", fixedGet);
    m.defineSetter(g->instanceTraits_, "fixed", fixedSet);
    registerVectorMethods(m, g->prototype_);
}

} // namespace spoolmar::avm2
