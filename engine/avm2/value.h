// Value: one ActionScript 3 value, sixteen bytes, trivially copyable. Strings, namespaces and objects
// are cells of the machine's heap (heap.h); the value only points at them. Zeroed memory is undefined.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "engine/avm2/abc_file.h"
#include "engine/avm2/heap.h"

namespace spoolmar::avm2 {

class Object;

// Strings are UTF-16, as the language's strings are (length, charAt and indices count code units).
struct String final : Cell {
    explicit String(std::u16string s) : text_(std::move(s)) {}
    size_t bytes() const override { return sizeof(*this) + text_.capacity() * 2; }

    std::u16string text_;
    bool interned_ = false; // one of the machine's names: compared by identity in trait tables
};

struct Namespace final : Cell {
    Namespace(NsKind kind, String* uri) : kind_(kind), uri_(uri) {}
    void trace(Heap& h) override {
        h.mark(uri_);
        h.mark(prefix_);
    }
    size_t bytes() const override { return sizeof(*this); }

    NsKind kind_;
    String* uri_;
    // XML's namespaces carry a prefix (new Namespace("p", "uri")); those are not interned, and a
    // name looked up through one uses the interned namespace of its uri.
    String* prefix_ = nullptr;
};

enum class Tag : uint8_t { Undefined = 0, Null, Boolean, Int, UInt, Number, String, Namespace, Object };

struct Value {
    // Both halves are written as whole 8-byte words (the tag's padding too): a value copied right
    // after it was made is then not read back from several small partial writes, which stalls.
    union {
        Tag tag;
        uint64_t head_;
    };
    union {
        bool b;
        int32_t i;
        uint32_t u;
        double d;
        String* s;
        Namespace* ns;
        Object* o;
        uint64_t bits_;
    };

    Value() : head_(0), bits_(0) {}
    static Value make(Tag t, uint64_t bits) {
        Value v;
        v.head_ = uint64_t(t);
        v.bits_ = bits;
        return v;
    }
    static Value undefined() { return Value(); }
    static Value null() { return make(Tag::Null, 0); }
    static Value boolean(bool x) { return make(Tag::Boolean, x); }
    static Value integer(int32_t x) { return make(Tag::Int, uint32_t(x)); }
    static Value uinteger(uint32_t x) { return make(Tag::UInt, x); }
    static Value number(double x) { return make(Tag::Number, std::bit_cast<uint64_t>(x)); }
    static Value string(String* x) { return make(Tag::String, reinterpret_cast<uintptr_t>(x)); }
    static Value nspace(Namespace* x) { return make(Tag::Namespace, reinterpret_cast<uintptr_t>(x)); }
    static Value object(Object* x) { return x ? make(Tag::Object, reinterpret_cast<uintptr_t>(x)) : null(); }

    bool isUndefined() const { return tag == Tag::Undefined; }
    bool isNull() const { return tag == Tag::Null; }
    bool isNullish() const { return tag <= Tag::Null; }
    bool isNumeric() const { return tag == Tag::Int || tag == Tag::UInt || tag == Tag::Number; }
    bool isString() const { return tag == Tag::String; }
    bool isObject() const { return tag == Tag::Object; }
    // The value as a double, for numeric values only.
    double numeric() const { return tag == Tag::Int ? double(i) : tag == Tag::UInt ? double(u) : d; }
};

// ToBoolean: what `if (v)` and Boolean(v) take a value for.
inline bool toBoolean(Value v) {
    switch (v.tag) {
    case Tag::Undefined:
    case Tag::Null:
        return false;
    case Tag::Boolean:
        return v.b;
    case Tag::Int:
        return v.i != 0;
    case Tag::UInt:
        return v.u != 0;
    case Tag::Number:
        return v.d != 0 && !std::isnan(v.d);
    case Tag::String:
        return !v.s->text_.empty();
    default:
        return true;
    }
}

} // namespace spoolmar::avm2
