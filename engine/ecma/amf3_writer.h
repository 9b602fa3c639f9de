// Writes a machine's value as AMF3 (ByteArray.writeObject), with the string, object and traits
// reference tables of one call. The host type is described in amfSource.h.
#pragma once

#include "engine/ecma/amf_source.h"
#include "engine/ecma/amf_stream.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace spoolmar::ecma {

namespace amf_detail {

template <typename Host> class Amf3Writer {
public:
    using Value = typename Host::Value;
    Amf3Writer(Host& host, AmfOutput& out) : host_(host), out_(out) {}

    bool value(const Value& v, std::size_t depth) {
        if (!error_.empty()) {
            return false;
        }
        if (depth > kMaxAmfDepth) {
            return fail("values nested deeper than " + std::to_string(kMaxAmfDepth));
        }
        if (out_.size() > kMaxAmfOutputBytes) {
            return fail("AMF output longer than " + std::to_string(kMaxAmfOutputBytes) + " bytes");
        }
        switch (host_.kind(v)) {
        case AmfKind::undefined:
            out_.u8(0x00);
            return true;
        case AmfKind::null:
            out_.u8(0x01);
            return true;
        case AmfKind::boolean:
            out_.u8(host_.boolean(v) ? 0x03 : 0x02);
            return true;
        case AmfKind::integer: {
            const std::int32_t i = host_.integer(v);
            if (i >= kAmf3IntegerMin && i <= kAmf3IntegerMax) {
                out_.u8(0x04);
                out_.u29(static_cast<std::uint32_t>(i) & kAmf3U29Max);
                return true;
            }
            out_.u8(0x05);
            out_.f64(i);
            return true;
        }
        case AmfKind::number:
            out_.u8(0x05);
            out_.f64(host_.number(v));
            return true;
        case AmfKind::string:
            out_.u8(0x06);
            return string(host_.text(v));
        case AmfKind::date:
            out_.u8(0x08);
            if (reference(v)) {
                return true;
            }
            out_.u29(1);
            out_.f64(host_.date(v));
            return true;
        case AmfKind::xml:
        case AmfKind::xmlDocument:
        case AmfKind::byteArray: {
            const AmfKind kind = host_.kind(v);
            out_.u8(kind == AmfKind::xml ? 0x0B : kind == AmfKind::xmlDocument ? 0x07 : 0x0C);
            if (reference(v)) {
                return true;
            }
            return bytes(host_.text(v));
        }
        case AmfKind::array:
            return array(v, depth);
        case AmfKind::object:
            return object(v, depth);
        case AmfKind::vector:
            return vector(v, depth);
        case AmfKind::dictionary:
            return dictionary(v, depth);
        }
        return fail("unknown kind of value");
    }

    const std::string& error() const { return error_; }

private:
    bool fail(std::string message) {
        if (error_.empty()) {
            error_ = std::move(message);
        }
        return false;
    }

    // Writes the reference when the object was written before; else numbers it and returns false.
    bool reference(const Value& v) {
        const void* id = host_.identity(v);
        const auto found = objects_.find(id);
        if (found != objects_.end()) {
            out_.u29(found->second << 1);
            return true;
        }
        const auto index = static_cast<std::uint32_t>(objects_.size());
        objects_.emplace(id, index);
        return false;
    }

    // A U29 length with the inline bit, then the bytes.
    bool bytes(const std::string& b) {
        if (b.size() > (kAmf3U29Max >> 1)) {
            return fail("a text or byte array too long for AMF3");
        }
        out_.u29(static_cast<std::uint32_t>(b.size() << 1) | 1);
        out_.bytes(b);
        return true;
    }

    bool string(const std::string& s) {
        if (s.empty()) {
            out_.u29(1);
            return true;
        }
        const auto found = strings_.find(s);
        if (found != strings_.end()) {
            out_.u29(found->second << 1);
            return true;
        }
        strings_.emplace(s, static_cast<std::uint32_t>(strings_.size()));
        return bytes(s);
    }

    bool array(const Value& v, std::size_t depth) {
        out_.u8(0x09);
        if (reference(v)) {
            return true;
        }
        const std::uint32_t length = host_.denseLength(v);
        out_.u29((std::min(length, kAmf3U29Max >> 1) << 1) | 1);
        for (const std::string& name : host_.namedKeys(v)) {
            if (name.empty()) {
                continue; // the empty name ends the members: a member named "" cannot be written
            }
            if (!string(name) || !value(host_.get(v, name), depth + 1)) {
                return false;
            }
        }
        out_.u29(1);
        for (std::uint32_t i = 0; i < length && i <= (kAmf3U29Max >> 1); ++i) {
            if (!value(host_.element(v, i), depth + 1)) {
                return false;
            }
        }
        return true;
    }

    bool object(const Value& v, std::size_t depth) {
        out_.u8(0x0A);
        if (reference(v)) {
            return true;
        }
        const std::string className = host_.className(v);
        // An externalizable object (a host may say so) writes its own body after its class name.
        if constexpr (requires(Host & h, const Value& x) { h.externalizable(x); }) {
            if (host_.externalizable(v)) {
                return external(v, className);
            }
        }
        const std::vector<std::string> sealed = host_.sealedNames(v);
        const bool dynamic = host_.dynamic(v);
        std::string key = className + '\0' + (dynamic ? "d" : "s");
        for (const std::string& name : sealed) {
            key += '\0' + name;
        }
        const auto found = traits_.find(key);
        if (found != traits_.end()) {
            out_.u29((found->second << 2) | 1);
        } else {
            traits_.emplace(key, static_cast<std::uint32_t>(traits_.size()));
            out_.u29((static_cast<std::uint32_t>(sealed.size()) << 4) | (dynamic ? 0x08 : 0) | 0x03);
            if (!string(className)) {
                return false;
            }
            for (const std::string& name : sealed) {
                if (!string(name)) {
                    return false;
                }
            }
        }
        for (const std::string& name : sealed) {
            if (!value(host_.get(v, name), depth + 1)) {
                return false;
            }
        }
        if (dynamic) {
            for (const std::string& name : host_.dynamicKeys(v)) {
                if (name.empty()) {
                    continue; // the empty name ends the members: a member named "" cannot be written
                }
                if (!string(name) || !value(host_.get(v, name), depth + 1)) {
                    return false;
                }
            }
            out_.u29(1);
        }
        return true;
    }

    bool external(const Value& v, const std::string& className) {
        const std::string key = className + '\0' + "e";
        const auto found = traits_.find(key);
        if (found != traits_.end()) {
            out_.u29((found->second << 2) | 1);
        } else {
            traits_.emplace(key, static_cast<std::uint32_t>(traits_.size()));
            out_.u29(0x07);
            if (!string(className)) {
                return false;
            }
        }
        std::string body;
        if (!host_.writeExternal(v, body)) {
            return fail("the object's writeExternal failed");
        }
        out_.bytes(body);
        return true;
    }

    bool vector(const Value& v, std::size_t depth) {
        const AmfVectorKind kind = host_.vectorKind(v);
        out_.u8(kind == AmfVectorKind::int32    ? 0x0D
                : kind == AmfVectorKind::uint32 ? 0x0E
                : kind == AmfVectorKind::number ? 0x0F
                                                : 0x10);
        if (reference(v)) {
            return true;
        }
        const std::uint32_t length = std::min(host_.denseLength(v), kAmf3U29Max >> 1);
        out_.u29((length << 1) | 1);
        out_.u8(host_.vectorFixed(v) ? 1 : 0);
        if (kind == AmfVectorKind::object && !string(host_.vectorTypeName(v))) {
            return false;
        }
        for (std::uint32_t i = 0; i < length; ++i) {
            const Value element = host_.element(v, i);
            switch (kind) {
            case AmfVectorKind::int32:
                out_.u32(static_cast<std::uint32_t>(host_.integer(element)));
                break;
            case AmfVectorKind::uint32:
                out_.u32(static_cast<std::uint32_t>(host_.number(element)));
                break;
            case AmfVectorKind::number:
                out_.f64(host_.number(element));
                break;
            case AmfVectorKind::object:
                if (!value(element, depth + 1)) {
                    return false;
                }
                break;
            }
            if (out_.size() > kMaxAmfOutputBytes) {
                return fail("AMF output longer than " + std::to_string(kMaxAmfOutputBytes) + " bytes");
            }
        }
        return true;
    }

    bool dictionary(const Value& v, std::size_t depth) {
        out_.u8(0x11);
        if (reference(v)) {
            return true;
        }
        const auto entries = host_.entries(v);
        out_.u29((static_cast<std::uint32_t>(std::min<std::size_t>(entries.size(), kAmf3U29Max >> 1)) << 1) |
                 1);
        out_.u8(host_.weakKeys(v) ? 1 : 0);
        for (const auto& [key, entry] : entries) {
            if (!value(key, depth + 1) || !value(entry, depth + 1)) {
                return false;
            }
        }
        return true;
    }

    Host& host_;
    AmfOutput& out_;
    std::map<std::string, std::uint32_t> strings_;
    std::map<const void*, std::uint32_t> objects_;
    std::map<std::string, std::uint32_t> traits_;
    std::string error_;
};

} // namespace amf_detail

template <typename Host> AmfWriteOutcome writeAmf3(Host& host, const typename Host::Value& value) {
    AmfOutput out;
    amf_detail::Amf3Writer<Host> writer(host, out);
    AmfWriteOutcome outcome;
    if (writer.value(value, 0)) {
        outcome.bytes = out.take();
    } else {
        outcome.error = writer.error();
    }
    return outcome;
}

} // namespace spoolmar::ecma
