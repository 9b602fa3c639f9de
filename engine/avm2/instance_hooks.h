// InstanceHooks: how the instances of a built-in class answer names their traits do not have: a
// Vector's and a ByteArray's indices, a Dictionary's keys, a Proxy's flash_proxy methods. A class
// gives its hooks to the classes that extend it. Each hook returns true when it handled the name;
// false sends the lookup on as for any object (dynamic properties, the prototype chain).
#pragma once

#include <span>

#include "engine/avm2/object.h"

namespace spoolmar::avm2 {

class Machine;

struct InstanceHooks {
    virtual ~InstanceHooks() = default;
    virtual bool get(Machine&, Object*, const Name&, Value&) { return false; }
    virtual bool set(Machine&, Object*, const Name&, Value) { return false; }
    virtual bool has(Machine&, Object*, const Name&, bool&) { return false; }
    virtual bool erase(Machine&, Object*, const Name&, bool&) { return false; }
    virtual bool call(Machine&, Object*, const Name&, std::span<const Value>, Value&) { return false; }
    // obj..name
    virtual bool descendants(Machine&, Object*, const Name&, Value&) { return false; }
    // for-in and for-each: the position after `index` (0 when done), and a position's name or value.
    // `handled` is false for objects that enumerate as any other.
    virtual int32_t next(Machine&, Object*, int32_t, bool& handled) {
        handled = false;
        return 0;
    }
    virtual Value enumerated(Machine&, Object*, int32_t, bool) { return Value(); }
};

inline InstanceHooks* instanceHooksOf(const Object* o) {
    return o->class_ ? o->class_->instanceHooks_ : nullptr;
}

} // namespace spoolmar::avm2
