// Reads AMF3 values (ByteArray.readObject, AMF3 sections of AMF0) into a machine's builder.
//
// The reference tables (strings, objects, traits) last as long as the reader: one reader per
// ByteArray.readObject call, as the Flash Player keeps them per call. Externalizable objects (whose
// body only their class's readExternal knows) go to the builder, which reads them or declines; a
// declined one stops the read with an error naming the class.
#pragma once

#include "engine/ecma/amf_builder.h"
#include "engine/ecma/amf_stream.h"

#include <optional>
#include <string>
#include <vector>

namespace spoolmar::ecma {

class Amf3Reader {
public:
    explicit Amf3Reader(AmfInput& input) : in_(input) {}

    // One value; on an error the builder has seen part of it and should drop what it built.
    std::optional<AmfError> read(AmfBuilder& builder);

private:
    struct Traits {
        std::string className;
        std::vector<std::string> sealed;
        bool dynamic = false;
        bool externalizable = false;
    };

    bool value(AmfBuilder& builder, std::size_t depth);
    bool string(std::string& out);
    bool object(AmfBuilder& builder, std::size_t depth);
    bool array(AmfBuilder& builder, std::size_t depth);
    bool vector(AmfBuilder& builder, AmfVectorKind kind, std::size_t depth);
    bool dictionary(AmfBuilder& builder, std::size_t depth);
    // Reads a U29 that is a reference (low bit 0) or an inline length; false on an error. For a
    // reference, `builder.reference` has been called and `inlineValue` is empty.
    bool referenceOrLength(AmfBuilder& builder, std::optional<std::uint32_t>& inlineValue);
    bool fail(std::string message);

    AmfInput& in_;
    std::vector<std::string> strings_;
    std::uint32_t objects_ = 0;
    std::vector<Traits> traits_;
    AmfError error_;
};

} // namespace spoolmar::ecma
