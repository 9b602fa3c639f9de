// What AMF readers hand a machine: its values, one call or bracketed run of calls each, so each
// machine builds its own objects (ByteArray.readObject, SharedObject data).
//
// References: the readers number the complex values in the order they begin, from 0 (AMF0: objects,
// typed objects, ECMA and strict arrays; AMF3: objects, arrays, dates, XML, byte arrays, vectors,
// dictionaries) and `reference(i)` means value i again. A value's number is taken when it begins, so
// it may refer to itself from inside.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace spoolmar::ecma {

// Nesting deeper than this stops a read.
constexpr std::size_t kMaxAmfDepth = 256;

enum class AmfVectorKind { int32, uint32, number, object };

class AmfBuilder {
public:
    virtual ~AmfBuilder() = default;
    virtual void undefinedValue() = 0;
    virtual void nullValue() = 0;
    virtual void booleanValue(bool value) = 0;
    virtual void integerValue(std::int32_t value) = 0;   // AMF3 integers and int vector elements
    virtual void unsignedValue(std::uint32_t value) = 0; // uint vector elements
    virtual void numberValue(double value) = 0;
    virtual void stringValue(std::string text) = 0; // UTF-8 as written
    virtual void dateValue(double time) = 0;        // milliseconds since 1970 UTC
    // XML text: `document` for the old XMLDocument (AMF0 XML, AMF3 0x07), else E4X XML.
    virtual void xmlValue(std::string text, bool document) = 0;
    virtual void byteArrayValue(std::string bytes) = 0;

    // Members come as memberName followed by the value. A typed object has a class name (its alias).
    virtual void beginObject(std::string className) = 0;
    virtual void memberName(std::string name) = 0;
    virtual void endObject() = 0;

    // Named members first (memberName and value), then `denseLength` elements in order.
    virtual void beginArray(std::uint32_t denseLength) = 0;
    virtual void endArray() = 0;

    // `length` elements; for object vectors `typeName` names the element type ("" for Object).
    virtual void beginVector(AmfVectorKind kind, std::uint32_t length, bool fixed, std::string typeName) = 0;
    virtual void endVector() = 0;

    // `count` pairs of a key value and an entry value.
    virtual void beginDictionary(std::uint32_t count, bool weakKeys) = 0;
    virtual void endDictionary() = 0;

    virtual void reference(std::uint32_t index) = 0;

    // An AMF3 object of an externalizable class: a body only the class itself can read, at the
    // start of `rest`. Returns the bytes the class read, or nothing when this machine cannot read
    // it (the read then fails). The object takes the next reference number, as any object does.
    virtual std::optional<std::size_t> externalObject(const std::string& className, std::string_view rest) {
        (void)className;
        (void)rest;
        return std::nullopt;
    }

    // Around an AMF3 value inside AMF0 data: its references number its own values, from 0.
    virtual void beginAmf3() {}
    virtual void endAmf3() {}
};

struct AmfError {
    std::size_t offset = 0; // where reading stopped
    std::string message;
};

} // namespace spoolmar::ecma
