// for-in and for-each: positions in an object's enumerable properties, array elements first (1 for
// element 0), then its dynamic properties in the order they were added; hasnext2 goes on along the
// prototype chain.
#include <algorithm>

#include "engine/avm2/instance_hooks.h"
#include "engine/avm2/machine.h"

namespace spoolmar::avm2 {

int32_t Machine::nextPosition(Object* o, int32_t index) {
    if (o->hooks_)
        return o->hooks_->nextPosition(*this, o, index);
    if (InstanceHooks* h = instanceHooksOf(o)) {
        bool handled = true;
        int32_t next = h->next(*this, o, index, handled);
        if (handled)
            return next;
    }
    size_t elements = o->kind() == ObjectKind::Array ? static_cast<ArrayObject*>(o)->elements_.size() : 0;
    size_t pos = size_t(std::max(index, 0));
    if (pos < elements)
        return int32_t(pos + 1);
    if (!o->dyn_)
        return 0;
    const auto& e = o->dyn_->entries();
    size_t k = pos - elements;
    while (k < e.size() && (!e[k].live_ || !e[k].enumerable_))
        ++k;
    return k < e.size() ? int32_t(elements + k + 1) : 0;
}

bool Machine::hasNext2(Value& obj, Value& idx) {
    int32_t i = toInt32(idx);
    for (int g = 0; g < kMaxProtoChain && obj.isObject(); ++g) {
        if (int32_t next = nextPosition(obj.o, i)) {
            idx = Value::integer(next);
            return true;
        }
        obj = obj.o->proto_ ? Value::object(obj.o->proto_) : Value::null();
        i = 0;
    }
    obj = Value::null();
    idx = Value::integer(0);
    return false;
}

Value Machine::enumerated(Value obj, int32_t position, bool name) {
    int32_t i = position - 1;
    if (!obj.isObject() || i < 0)
        return Value();
    Object* o = obj.o;
    if (o->hooks_)
        return o->hooks_->enumerated(*this, o, position, name);
    if (InstanceHooks* h = instanceHooksOf(o)) {
        bool handled = true;
        h->next(*this, o, i, handled);
        if (handled)
            return h->enumerated(*this, o, position, name);
    }
    size_t elements = o->kind() == ObjectKind::Array ? static_cast<ArrayObject*>(o)->elements_.size() : 0;
    if (size_t(i) < elements)
        return name ? Value::string(toString(Value::integer(i)))
                    : static_cast<ArrayObject*>(o)->elements_[size_t(i)];
    if (o->dyn_ && size_t(i) - elements < o->dyn_->entries().size()) {
        const auto& e = o->dyn_->entries()[size_t(i) - elements];
        if (e.live_)
            return name ? Value::string(newString(e.key_)) : e.value_;
    }
    return Value();
}

} // namespace spoolmar::avm2
