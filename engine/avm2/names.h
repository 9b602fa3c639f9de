// Names at run time: multinames of a loaded block with their strings and namespaces resolved to the
// machine's interned cells, and the name an instruction looks up once its run-time parts are popped.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/avm2/value.h"

namespace spoolmar::avm2 {

class ClassObject;

struct NsSet {
    std::vector<Namespace*> ns_;
};

struct Multiname {
    MnKind kind_ = MnKind::QName;
    Namespace* ns_ = nullptr;            // QName
    String* name_ = nullptr;             // nullptr: any name, or given at run time
    const NsSet* nsSet_ = nullptr;       // Multiname(L)
    const Multiname* generic_ = nullptr; // TypeName: Vector
    std::vector<const Multiname*> typeArgs_;
    int runtimeParts_ = 0;
    bool attribute_ = false;
    bool runtimeNs_ = false, runtimeName_ = false;
    // The class the name found the first time it was looked up as a type (classes stay where they
    // were defined; every class object is rooted by its block or the built-ins).
    mutable ClassObject* resolved_ = nullptr;
};

// A name to look up: one namespace or a set of them, and a name (interned when it came from a block;
// nullptr for "*").
struct Name {
    String* name_ = nullptr;
    Namespace* const* ns_ = nullptr;
    size_t nsCount_ = 0;
    bool attribute_ = false;
    Namespace* single_ = nullptr; // storage for one namespace; ns_ may point here (never copy then)
    Value index_;                 // a numeric run-time name, kept as given (array elements)
    bool hasIndex_ = false;
    Value key_; // a run-time name as given, before ToString (a Dictionary keys objects by identity)
    // The prefix of the XML namespace (or QName) a run-time name came with; XML gives it to the
    // elements and attributes an assignment through the name makes.
    String* prefix_ = nullptr;

    bool any() const { return nsCount_ == 0; }
};

// The key of a trait: a namespace and an interned name, compared by identity.
struct NameKey {
    const Namespace* ns_;
    const String* name_;
    bool operator==(const NameKey&) const = default;
};

struct NameKeyHash {
    size_t operator()(const NameKey& k) const {
        return std::hash<const void*>()(k.ns_) * 31 ^ std::hash<const void*>()(k.name_);
    }
};

} // namespace spoolmar::avm2
