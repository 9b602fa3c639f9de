// Vector.<T>: a dense, typed list. Every element is stored already coerced to T (an int as an int, a
// class's instance checked against the class), so a read gives it back as is. A fixed vector keeps
// its length; writing one past the end grows a vector that is not fixed.
#pragma once

#include <vector>

#include "engine/avm2/machine.h"
#include "engine/avm2/object.h"

namespace spoolmar::avm2 {

// What the element type asks of a stored value.
enum class ElementKind : uint8_t { Any, Int, UInt, Number, Boolean, String, Object, Class };

struct VectorData final : HostData {
    void trace(Heap& h) override {
        h.mark(elementClass_);
        for (const Value& v : items_)
            h.mark(cellOf(v));
    }
    size_t bytes() const override { return sizeof(*this) + items_.capacity() * sizeof(Value); }

    std::vector<Value> items_;
    ElementKind kind_ = ElementKind::Any;
    ClassObject* elementClass_ = nullptr; // nullptr for Vector.<*>
    bool fixed_ = false;
};

// The vector `v` is, or nullptr.
VectorData* vectorOf(Value v);
// `this` as a vector; TypeError 1034 otherwise.
VectorData* thisVector(Machine& m, Value self);
// A value as the vector's element type stores it.
Value coerceElement(Machine& m, const VectorData& d, Value v);
// The element type's default (0, NaN is not one: Vector.<Number> starts at 0; null for classes).
Value defaultElement(const VectorData& d);
// A new, empty vector of the same class as `like`.
HostObject* newVectorLike(Machine& m, Object* like);
// RangeError 1126 when the vector is fixed (a method would change its length).
void checkNotFixed(Machine& m, const VectorData& d);
// Stops the script when a vector would grow past the element limit.
void checkVectorLength(Machine& m, size_t n);

void registerVectorMethods(Machine& m, Object* proto); // builtins_vector.cpp

} // namespace spoolmar::avm2
