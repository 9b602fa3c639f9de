// What the natives of the flash classes share to read their arguments.
#pragma once

#include <cmath>
#include <span>
#include <string>

#include "engine/avm2/builtins.h"

namespace spoolmar::avm2::flash {

inline double numberArg(Machine& m, std::span<const Value> args, size_t i, double fallback = 0) {
    return i < args.size() && !args[i].isUndefined() ? m.toNumber(args[i]) : fallback;
}

inline std::string textArg(Machine& m, std::span<const Value> args, size_t i) {
    return i < args.size() && !args[i].isNullish() ? m.toUtf8(args[i]) : std::string();
}

// Slots a native class's instances keep (after its base's), named out of the scripts' reach ("$x").
inline void addSlotsOf(Machine& m, Traits* t, std::initializer_list<const char*> names) {
    for (const char* n : names) {
        SlotInfo s;
        s.name_ = m.intern(n);
        t->slots_.push_back(s);
    }
}

// Whether a value is an object with at least `slots` slots (one of the class that keeps them).
inline bool hasSlots(Value v, uint32_t slots) {
    return v.isObject() && v.o->slots_.size() >= slots;
}

// A getter and, when given, a setter of one instance property.
inline void accessorOf(Machine& m, Traits* t, const char* name, NativeFn get, NativeFn set) {
    m.defineGetter(t, name, get);
    if (set)
        m.defineSetter(t, name, set);
}

// Class constants: NAME -> value.
inline void constantsOf(Machine& m, ClassObject* c,
                        std::initializer_list<std::pair<const char16_t*, const char*>> list) {
    for (const auto& [name, value] : list)
        c->dyn().set(name, m.str(value), false);
}

} // namespace spoolmar::avm2::flash
