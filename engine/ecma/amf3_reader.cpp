#include "engine/ecma/amf3_reader.h"

namespace spoolmar::ecma {

namespace {

enum Marker : std::uint8_t {
    undefinedMarker = 0x00,
    nullMarker = 0x01,
    falseMarker = 0x02,
    trueMarker = 0x03,
    integerMarker = 0x04,
    doubleMarker = 0x05,
    stringMarker = 0x06,
    xmlDocumentMarker = 0x07,
    dateMarker = 0x08,
    arrayMarker = 0x09,
    objectMarker = 0x0A,
    xmlMarker = 0x0B,
    byteArrayMarker = 0x0C,
    vectorIntMarker = 0x0D,
    vectorUintMarker = 0x0E,
    vectorDoubleMarker = 0x0F,
    vectorObjectMarker = 0x10,
    dictionaryMarker = 0x11,
};

} // namespace

std::optional<AmfError> Amf3Reader::read(AmfBuilder& builder) {
    if (!value(builder, 0)) {
        return error_;
    }
    return std::nullopt;
}

bool Amf3Reader::fail(std::string message) {
    error_ = AmfError{in_.position(), std::move(message)};
    return false;
}

bool Amf3Reader::string(std::string& out) {
    const auto header = in_.u29();
    if (!header) {
        return fail("AMF3 data ends inside a string");
    }
    if (!(*header & 1)) {
        const std::uint32_t index = *header >> 1;
        if (index >= strings_.size()) {
            return fail("AMF3 string reference to nothing");
        }
        out = strings_[index];
        return true;
    }
    auto text = in_.bytes(*header >> 1);
    if (!text) {
        return fail("AMF3 data ends inside a string");
    }
    if (!text->empty()) {
        strings_.push_back(*text);
    }
    out = std::move(*text);
    return true;
}

bool Amf3Reader::referenceOrLength(AmfBuilder& builder, std::optional<std::uint32_t>& inlineValue) {
    const auto header = in_.u29();
    if (!header) {
        return fail("AMF3 data ends early");
    }
    if (!(*header & 1)) {
        const std::uint32_t index = *header >> 1;
        if (index >= objects_) {
            return fail("AMF3 object reference to nothing");
        }
        builder.reference(index);
        inlineValue.reset();
        return true;
    }
    inlineValue = *header >> 1;
    return true;
}

bool Amf3Reader::value(AmfBuilder& builder, std::size_t depth) {
    if (depth > kMaxAmfDepth) {
        return fail("AMF3 values nested deeper than " + std::to_string(kMaxAmfDepth));
    }
    const auto marker = in_.u8();
    if (!marker) {
        return fail("AMF3 data ends before a value");
    }
    switch (*marker) {
    case undefinedMarker:
        builder.undefinedValue();
        return true;
    case nullMarker:
        builder.nullValue();
        return true;
    case falseMarker:
        builder.booleanValue(false);
        return true;
    case trueMarker:
        builder.booleanValue(true);
        return true;
    case integerMarker: {
        const auto v = in_.u29();
        if (!v) {
            return fail("AMF3 data ends inside an integer");
        }
        builder.integerValue(amf3Signed(*v));
        return true;
    }
    case doubleMarker: {
        const auto v = in_.f64();
        if (!v) {
            return fail("AMF3 data ends inside a number");
        }
        builder.numberValue(*v);
        return true;
    }
    case stringMarker: {
        std::string text;
        if (!string(text)) {
            return false;
        }
        builder.stringValue(std::move(text));
        return true;
    }
    case xmlDocumentMarker:
    case xmlMarker:
    case byteArrayMarker: {
        std::optional<std::uint32_t> length;
        if (!referenceOrLength(builder, length)) {
            return false;
        }
        if (!length) {
            return true;
        }
        auto bytes = in_.bytes(*length);
        if (!bytes) {
            return fail("AMF3 data ends inside XML or a byte array");
        }
        ++objects_;
        if (*marker == byteArrayMarker) {
            builder.byteArrayValue(std::move(*bytes));
        } else {
            builder.xmlValue(std::move(*bytes), *marker == xmlDocumentMarker);
        }
        return true;
    }
    case dateMarker: {
        std::optional<std::uint32_t> flag;
        if (!referenceOrLength(builder, flag)) {
            return false;
        }
        if (!flag) {
            return true;
        }
        const auto time = in_.f64();
        if (!time) {
            return fail("AMF3 data ends inside a date");
        }
        ++objects_;
        builder.dateValue(*time);
        return true;
    }
    case arrayMarker:
        return array(builder, depth);
    case objectMarker:
        return object(builder, depth);
    case vectorIntMarker:
        return vector(builder, AmfVectorKind::int32, depth);
    case vectorUintMarker:
        return vector(builder, AmfVectorKind::uint32, depth);
    case vectorDoubleMarker:
        return vector(builder, AmfVectorKind::number, depth);
    case vectorObjectMarker:
        return vector(builder, AmfVectorKind::object, depth);
    case dictionaryMarker:
        return dictionary(builder, depth);
    default:
        return fail("unknown AMF3 marker " + std::to_string(*marker));
    }
}

bool Amf3Reader::array(AmfBuilder& builder, std::size_t depth) {
    std::optional<std::uint32_t> dense;
    if (!referenceOrLength(builder, dense)) {
        return false;
    }
    if (!dense) {
        return true;
    }
    if (*dense > in_.remaining()) {
        return fail("AMF3 array longer than its data");
    }
    ++objects_;
    builder.beginArray(*dense);
    while (true) {
        std::string name;
        if (!string(name)) {
            return false;
        }
        if (name.empty()) {
            break;
        }
        builder.memberName(std::move(name));
        if (!value(builder, depth + 1)) {
            return false;
        }
    }
    for (std::uint32_t i = 0; i < *dense; ++i) {
        if (!value(builder, depth + 1)) {
            return false;
        }
    }
    builder.endArray();
    return true;
}

bool Amf3Reader::object(AmfBuilder& builder, std::size_t depth) {
    std::optional<std::uint32_t> header;
    if (!referenceOrLength(builder, header)) {
        return false;
    }
    if (!header) {
        return true;
    }
    // What is left of the U29O after its reference bit: bit 0 says the traits are inline.
    Traits traits;
    if (!(*header & 1)) {
        const std::uint32_t index = *header >> 1;
        if (index >= traits_.size()) {
            return fail("AMF3 traits reference to nothing");
        }
        traits = traits_[index];
    } else {
        traits.externalizable = (*header >> 1) & 1;
        traits.dynamic = (*header >> 2) & 1;
        const std::uint32_t sealed = *header >> 3;
        if (!string(traits.className)) {
            return false;
        }
        if (sealed > in_.remaining()) {
            return fail("AMF3 traits with more members than data");
        }
        for (std::uint32_t i = 0; i < sealed; ++i) {
            std::string name;
            if (!string(name)) {
                return false;
            }
            traits.sealed.push_back(std::move(name));
        }
        traits_.push_back(traits);
    }
    if (traits.externalizable) {
        ++objects_;
        std::optional<std::size_t> used = builder.externalObject(traits.className, in_.rest());
        if (!used || !in_.skip(*used)) {
            return fail("AMF3 object of externalizable class \"" + traits.className +
                        "\" has a body only it can read");
        }
        return true;
    }
    ++objects_;
    builder.beginObject(traits.className);
    for (const std::string& name : traits.sealed) {
        builder.memberName(name);
        if (!value(builder, depth + 1)) {
            return false;
        }
    }
    if (traits.dynamic) {
        while (true) {
            std::string name;
            if (!string(name)) {
                return false;
            }
            if (name.empty()) {
                break;
            }
            builder.memberName(std::move(name));
            if (!value(builder, depth + 1)) {
                return false;
            }
        }
    }
    builder.endObject();
    return true;
}

bool Amf3Reader::vector(AmfBuilder& builder, AmfVectorKind kind, std::size_t depth) {
    std::optional<std::uint32_t> length;
    if (!referenceOrLength(builder, length)) {
        return false;
    }
    if (!length) {
        return true;
    }
    const auto fixed = in_.u8();
    if (!fixed) {
        return fail("AMF3 data ends inside a vector");
    }
    const std::size_t elementSize = kind == AmfVectorKind::number ? 8 : kind == AmfVectorKind::object ? 1 : 4;
    if (*length > in_.remaining() / elementSize) {
        return fail("AMF3 vector longer than its data");
    }
    std::string typeName;
    if (kind == AmfVectorKind::object && !string(typeName)) {
        return false;
    }
    ++objects_;
    builder.beginVector(kind, *length, *fixed != 0, std::move(typeName));
    for (std::uint32_t i = 0; i < *length; ++i) {
        switch (kind) {
        case AmfVectorKind::int32:
            builder.integerValue(static_cast<std::int32_t>(*in_.u32()));
            break;
        case AmfVectorKind::uint32:
            builder.unsignedValue(*in_.u32());
            break;
        case AmfVectorKind::number:
            builder.numberValue(*in_.f64());
            break;
        case AmfVectorKind::object:
            if (!value(builder, depth + 1)) {
                return false;
            }
            break;
        }
    }
    builder.endVector();
    return true;
}

bool Amf3Reader::dictionary(AmfBuilder& builder, std::size_t depth) {
    std::optional<std::uint32_t> count;
    if (!referenceOrLength(builder, count)) {
        return false;
    }
    if (!count) {
        return true;
    }
    const auto weak = in_.u8();
    if (!weak) {
        return fail("AMF3 data ends inside a dictionary");
    }
    if (*count > in_.remaining() / 2) {
        return fail("AMF3 dictionary longer than its data");
    }
    ++objects_;
    builder.beginDictionary(*count, *weak != 0);
    for (std::uint32_t i = 0; i < 2 * *count; ++i) {
        if (!value(builder, depth + 1)) {
            return false;
        }
    }
    builder.endDictionary();
    return true;
}

} // namespace spoolmar::ecma
