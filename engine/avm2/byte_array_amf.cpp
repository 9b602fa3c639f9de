// ByteArray.readObject and writeObject: the shared AMF0/AMF3 readers and writers (engine/ecma) over
// this machine's values. Objects of a class registered with registerClassAlias are written under its
// alias and come back as instances of it (made with no arguments); others as plain objects; arrays
// as Arrays, vectors as Vector.<T> (object vectors typed by their element class's alias or name),
// dictionaries as Dictionary, dates as Date, byte arrays as ByteArray; XML comes back as its text.
// An instance of a registered class implementing flash.utils.IExternalizable writes and reads its
// own body with writeExternal and readExternal.
#include <algorithm>

#include "engine/avm2/builtins.h"
#include "engine/avm2/byte_array.h"
#include "engine/avm2/conversions.h"
#include "engine/avm2/vector_object.h"
#include "engine/ecma/amf0_reader.h"
#include "engine/ecma/amf0_writer.h"
#include "engine/ecma/amf3_reader.h"
#include "engine/ecma/amf3_writer.h"

namespace spoolmar::avm2 {
namespace {

bool isDictionary(const Object* o) {
    int guard = 0;
    for (const ClassObject* c = o->class_; c && guard < kMaxProtoChain; c = c->base_, ++guard)
        if (c->name_ == "flash.utils::Dictionary")
            return true;
    return false;
}

Value global(Machine& m, const char* name) {
    std::string_view full(name);
    size_t sep = full.rfind("::");
    Name n;
    n.name_ = m.intern(full.substr(sep + 2));
    n.single_ = m.internNs(NsKind::Package, m.intern(full.substr(0, sep)));
    n.ns_ = &n.single_;
    n.nsCount_ = 1;
    return m.getProperty(Value::object(m.builtinGlobal()), n);
}

// Builds values as the reader hands them; everything made is rooted in `made_` until the read ends.
class Builder final : public ecma::AmfBuilder {
public:
    Builder(Machine& m, ByteArrayData& source, Value owner)
        : m_(m), made_(m.newArray()), keep_(m, Value::object(made_)), source_(source), owner_(owner) {}
    Value result;

    void undefinedValue() override { put(Value()); }
    void nullValue() override { put(Value::null()); }
    void booleanValue(bool v) override { put(Value::boolean(v)); }
    void integerValue(int32_t v) override { put(Value::integer(v)); }
    void unsignedValue(uint32_t v) override { put(Value::uinteger(v)); }
    void numberValue(double v) override { put(Value::number(v)); }
    void stringValue(std::string v) override { put(Value::string(m_.newString(utf8ToUtf16(v)))); }
    void dateValue(double t) override {
        Value arg = Value::number(t);
        Value d = m_.construct(Value::object(m_.builtins().date), std::span<const Value>(&arg, 1));
        made(d);
        put(d);
    }
    void xmlValue(std::string text, bool) override { put(Value::string(m_.newString(utf8ToUtf16(text)))); }
    void byteArrayValue(std::string bytes) override {
        Value b = newByteArray(m_);
        made(b);
        byteArrayOf(b)->bytes_.assign(bytes.begin(), bytes.end());
        m_.heap().noteGrowth(bytes.size());
        put(b);
    }
    void beginObject(std::string className) override {
        auto it = className.empty() ? m_.aliasClasses_.end() : m_.aliasClasses_.find(className);
        begin(it == m_.aliasClasses_.end() ? Value::object(m_.newObject())
                                           : m_.construct(Value::object(it->second), {}));
    }
    void memberName(std::string name) override { name_ = std::move(name); }
    void endObject() override { end(); }
    void beginArray(uint32_t) override { begin(Value::object(m_.newArray())); }
    void endArray() override { end(); }
    void beginVector(ecma::AmfVectorKind kind, uint32_t, bool fixed, std::string typeName) override {
        ClassObject* elem = kind == ecma::AmfVectorKind::int32    ? m_.builtins().intClass
                            : kind == ecma::AmfVectorKind::uint32 ? m_.builtins().uintClass
                            : kind == ecma::AmfVectorKind::number ? m_.builtins().number
                                                                  : elementClass(typeName);
        Value param = elem ? Value::object(elem) : Value::null();
        Value cls = m_.applyType(Value::object(m_.vectorGeneric_), std::span<const Value>(&param, 1));
        Value v = m_.construct(cls, {});
        begin(v);
        fixed_.back() = fixed;
    }
    void endVector() override {
        if (!open_.empty())
            if (VectorData* d = vectorOf(open_.back()))
                d->fixed_ = fixed_.back();
        end();
    }
    void beginDictionary(uint32_t, bool) override {
        begin(m_.construct(global(m_, "flash.utils::Dictionary"), {}));
    }
    void endDictionary() override { end(); }
    void reference(uint32_t i) override { put(i < refs_.size() ? refs_[i] : Value()); }

    // The registered class makes the object with no arguments, then its readExternal reads the body
    // from the ByteArray being read (a copy of the body when there is none), from the body's start.
    std::optional<size_t> externalObject(const std::string& className, std::string_view rest) override {
        auto it = m_.aliasClasses_.find(className);
        if (it == m_.aliasClasses_.end())
            return std::nullopt;
        Value obj = m_.construct(Value::object(it->second), {});
        put(obj);
        made(obj);
        ByteArrayData* from = byteArrayOf(owner_) == &source_ ? &source_ : nullptr;
        Value input = from ? owner_ : newByteArray(m_);
        Machine::TempRoot keepInput(m_, input);
        ByteArrayData& in = *byteArrayOf(input);
        size_t start = 0;
        if (from) {
            start = size_t(reinterpret_cast<const uint8_t*>(rest.data()) - source_.bytes_.data());
        } else {
            in.bytes_.assign(rest.begin(), rest.end());
            in.objectEncoding_ = 3;
        }
        const uint8_t* data = source_.bytes_.data();
        const size_t size = source_.bytes_.size(), position = source_.position_;
        in.position_ = start;
        m_.callProperty(obj, m_.publicName(m_.intern("readExternal")), std::span<const Value>(&input, 1));
        // The reader still reads the bytes it was given: a readExternal that changed them ends the read.
        if (source_.bytes_.data() != data || source_.bytes_.size() != size)
            m_.throwError(m_.builtins().rangeError, "The ByteArray changed while an object was read from it.",
                          2006);
        size_t used = in.position_ >= start ? std::min(in.position_ - start, rest.size()) : 0;
        if (from)
            source_.position_ = position;
        return used;
    }

private:
    // An object vector's element class: the class registered under the name, else the class the
    // name qualifies ("pkg::Name" or "pkg.Name"), else none (Vector.<*>).
    ClassObject* elementClass(const std::string& typeName) {
        if (typeName.empty() || typeName == "*" || typeName == "Object")
            return typeName == "Object" ? m_.builtins().object : nullptr;
        if (auto it = m_.aliasClasses_.find(typeName); it != m_.aliasClasses_.end())
            return it->second;
        size_t sep = typeName.rfind("::");
        size_t dot = typeName.rfind('.');
        Name n;
        if (sep != std::string::npos || dot != std::string::npos) {
            bool colons = sep != std::string::npos;
            size_t at = colons ? sep : dot;
            n.name_ = m_.intern(std::string_view(typeName).substr(at + (colons ? 2 : 1)));
            n.single_ = m_.internNs(NsKind::Package, m_.intern(std::string_view(typeName).substr(0, at)));
        } else {
            n.name_ = m_.intern(typeName);
            n.single_ = m_.publicNs();
        }
        n.ns_ = &n.single_;
        n.nsCount_ = 1;
        Object* holder = m_.findDefinition(n);
        if (!holder)
            return nullptr;
        Value c = m_.getProperty(Value::object(holder), n);
        return c.isObject() && c.o->kind() == ObjectKind::Class ? static_cast<ClassObject*>(c.o) : nullptr;
    }

    void made(Value v) {
        made_->elements_.push_back(v);
        refs_.push_back(v);
    }
    void put(Value v) {
        if (open_.empty()) {
            result = v;
            return;
        }
        Value into = open_.back();
        if (VectorData* d = vectorOf(into)) {
            checkVectorLength(m_, d->items_.size() + 1);
            d->items_.push_back(coerceElement(m_, *d, v));
            return;
        }
        if (isDictionary(into.o)) {
            if (!haveKey_.back()) {
                key_.back() = v;
                made_->elements_.push_back(v);
                haveKey_.back() = true;
                return;
            }
            haveKey_.back() = false;
            Name n = m_.publicName(m_.toString(key_.back()));
            n.key_ = key_.back();
            m_.setProperty(into, n, v);
            return;
        }
        if (!name_.empty()) {
            m_.setProperty(into, m_.publicName(m_.intern(std::exchange(name_, {}))), v);
            return;
        }
        auto* a = static_cast<ArrayObject*>(into.o);
        if (a->kind() == ObjectKind::Array) {
            if (a->elements_.size() >= kMaxArrayLength)
                m_.stop("an array grew past " + std::to_string(kMaxArrayLength) + " elements");
            a->elements_.push_back(v);
        }
    }
    void begin(Value o) {
        put(o);
        made(o);
        open_.push_back(o);
        fixed_.push_back(false);
        key_.push_back(Value());
        haveKey_.push_back(false);
    }
    void end() {
        if (open_.empty())
            return;
        open_.pop_back();
        fixed_.pop_back();
        key_.pop_back();
        haveKey_.pop_back();
    }

    Machine& m_;
    ArrayObject* made_;
    Machine::TempRoot keep_;
    std::vector<Value> open_, refs_, key_;
    std::vector<uint8_t> fixed_, haveKey_;
    std::string name_;
    ByteArrayData& source_;
    Value owner_;
};

// What the AMF writers ask of this machine's values (engine/ecma/amf_source.h).
struct Host {
    using Value = avm2::Value;
    Machine& m;

    ecma::AmfKind kind(const Value& v) {
        using K = ecma::AmfKind;
        switch (v.tag) {
        case Tag::Undefined:
            return K::undefined;
        case Tag::Null:
            return K::null;
        case Tag::Boolean:
            return K::boolean;
        case Tag::Int:
            return K::integer;
        case Tag::UInt:
            return v.u <= uint32_t(INT32_MAX) ? K::integer : K::number;
        case Tag::Number:
            return K::number;
        case Tag::String:
        case Tag::Namespace:
            return K::string;
        case Tag::Object:
            break;
        }
        Object* o = v.o;
        if (o->kind() == ObjectKind::Function || o->kind() == ObjectKind::Class)
            return K::undefined;
        if (o->class_ == m.builtins().date)
            return K::date;
        if (byteArrayOf(v))
            return K::byteArray;
        if (vectorOf(v))
            return K::vector;
        if (o->kind() == ObjectKind::Array)
            return K::array;
        if (isDictionary(o))
            return K::dictionary;
        return K::object;
    }
    bool boolean(const Value& v) { return v.b; }
    int32_t integer(const Value& v) { return v.tag == Tag::Int ? v.i : int32_t(v.u); }
    double number(const Value& v) { return v.numeric(); }
    std::string text(const Value& v) {
        if (ByteArrayData* b = byteArrayOf(v))
            return std::string(b->bytes_.begin(), b->bytes_.end());
        return m.toUtf8(v);
    }
    double date(const Value& v) { return m.toNumber(v); }
    const void* identity(const Value& v) { return cellOf(v); }
    uint32_t denseLength(const Value& v) {
        if (VectorData* d = vectorOf(v))
            return uint32_t(d->items_.size());
        return uint32_t(static_cast<ArrayObject*>(v.o)->elements_.size());
    }
    Value element(const Value& v, uint32_t i) {
        if (VectorData* d = vectorOf(v))
            return i < d->items_.size() ? d->items_[i] : Value();
        auto& e = static_cast<ArrayObject*>(v.o)->elements_;
        return i < e.size() ? e[i] : Value();
    }
    std::vector<std::string> dynamicKeys(const Value& v) {
        std::vector<std::string> out;
        if (v.o->dyn_)
            for (const auto& e : v.o->dyn_->entries())
                if (e.live_ && e.enumerable_)
                    out.push_back(utf16ToUtf8(e.key_));
        return out;
    }
    std::vector<std::string> namedKeys(const Value& v) { return dynamicKeys(v); }
    Value get(const Value& v, const std::string& name) {
        return m.getProperty(v, m.publicName(m.intern(name)));
    }
    std::string className(const Value& v) {
        auto it = v.o->class_ ? m.classAliases_.find(v.o->class_) : m.classAliases_.end();
        return it == m.classAliases_.end() ? std::string() : it->second;
    }
    // The public variables the object's class declares, in slot order.
    std::vector<std::string> sealedNames(const Value& v) {
        std::vector<std::pair<uint32_t, std::string>> slots;
        if (v.o->traits_ && v.o->class_ && v.o->traits_ != m.builtins().plainTraits)
            for (const auto& [k, b] : v.o->traits_->bindings_)
                if (k.ns_ == m.publicNs() && b.kind_ == BindingKind::Slot)
                    slots.push_back({b.index_, utf16ToUtf8(k.name_->text_)});
        std::sort(slots.begin(), slots.end());
        std::vector<std::string> out;
        for (auto& s : slots)
            out.push_back(std::move(s.second));
        return out;
    }
    bool dynamic(const Value& v) { return v.o->dynamic_; }
    ecma::AmfVectorKind vectorKind(const Value& v) {
        switch (vectorOf(v)->kind_) {
        case ElementKind::Int:
            return ecma::AmfVectorKind::int32;
        case ElementKind::UInt:
            return ecma::AmfVectorKind::uint32;
        case ElementKind::Number:
            return ecma::AmfVectorKind::number;
        default:
            return ecma::AmfVectorKind::object;
        }
    }
    bool vectorFixed(const Value& v) { return vectorOf(v)->fixed_; }
    // An object vector names its element class by the class's alias when it has one.
    std::string vectorTypeName(const Value& v) {
        VectorData* d = vectorOf(v);
        if (!d->elementClass_ || d->kind_ != ElementKind::Class)
            return "";
        auto it = m.classAliases_.find(d->elementClass_);
        return it == m.classAliases_.end() ? d->elementClass_->name_ : it->second;
    }
    // A registered class implementing flash.utils.IExternalizable writes its own body.
    bool externalizable(const Value& v) {
        const ClassObject* c = v.o->class_;
        ClassObject* iface = m.builtins().externalizable;
        return c && iface && c->isSubclassOf(iface) && m.classAliases_.count(c);
    }
    bool writeExternal(const Value& v, std::string& body) {
        Value out = newByteArray(m);
        Machine::TempRoot keep(m, out);
        m.callProperty(v, m.publicName(m.intern("writeExternal")), std::span<const Value>(&out, 1));
        const auto& bytes = byteArrayOf(out)->bytes_;
        body.assign(bytes.begin(), bytes.end());
        return true;
    }
    std::vector<std::pair<Value, Value>> entries(const Value& v) {
        std::vector<std::pair<Value, Value>> out;
        for (int32_t pos = m.nextPosition(v.o, 0); pos; pos = m.nextPosition(v.o, pos))
            out.push_back({m.enumerated(v, pos, true), m.enumerated(v, pos, false)});
        return out;
    }
    bool weakKeys(const Value&) { return false; }
};

} // namespace

Value readAmfObject(Machine& m, ByteArrayData& d, Value owner) {
    if (d.position_ >= d.bytes_.size())
        throwEof(m);
    std::string_view rest(reinterpret_cast<const char*>(d.bytes_.data()) + d.position_,
                          d.bytes_.size() - d.position_);
    ecma::AmfInput in(rest);
    Builder b(m, d, owner);
    std::optional<ecma::AmfError> error;
    if (d.objectEncoding_ == 0) {
        ecma::Amf0Reader reader(in);
        error = reader.read(b);
    } else {
        ecma::Amf3Reader reader(in);
        error = reader.read(b);
    }
    if (error) {
        if (error->offset >= rest.size())
            throwEof(m);
        m.throwError(m.builtins().rangeError, "The AMF data is damaged: " + error->message, 2006);
    }
    d.position_ += in.position();
    return b.result;
}

void writeAmfObject(Machine& m, ByteArrayData& d, Value v) {
    Host host{m};
    ecma::AmfWriteOutcome out = d.objectEncoding_ == 0 ? ecma::writeAmf0(host, v) : ecma::writeAmf3(host, v);
    if (!out.error.empty())
        m.throwError(m.builtins().rangeError, "The value cannot be written as AMF: " + out.error, 2006);
    if (!out.bytes.empty())
        std::copy(out.bytes.begin(), out.bytes.end(), writeAt(m, d, out.bytes.size()));
}

} // namespace spoolmar::avm2
