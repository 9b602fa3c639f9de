// Objects and their members: making objects, defining, reading, writing, deleting and listing
// properties along prototype chains, getters and setters, and instanceof.
#include "builtins.h"
#include "machine.h"
#include "script_limits.h"

#include <unordered_set>

namespace spoolmar::script {

namespace {

// An array index written as a name ("0", "12"), or -1.
long long arrayIndex(std::string_view name) {
    if (name.empty() || name.size() > 10)
        return -1;
    if (name.size() > 1 && name[0] == '0')
        return -1;
    long long v = 0;
    for (char c : name) {
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

} // namespace

Object* ScriptMachine::protoOf(std::string_view builtin) {
    auto it = protos_.find(std::string(builtin));
    return it == protos_.end() ? nullptr : it->second;
}

Object* ScriptMachine::newObject() {
    return heap_.make(ObjectKind::Plain, protoOf("Object"));
}

Object* ScriptMachine::newArray(std::vector<Value> elements) {
    Object* a = heap_.make(ObjectKind::Array, protoOf("Array"));
    a->elements = std::move(elements);
    return a;
}

Object* ScriptMachine::newFunction(NativeFunction fn, int length) {
    (void)length;
    Object* f = heap_.make(ObjectKind::Function, protoOf("Function"));
    f->native = fn;
    return f;
}

Object* ScriptMachine::internalObject(std::string_view name) {
    auto [it, made] = internals_.try_emplace(std::string(name), nullptr);
    if (made)
        it->second = heap_.make(ObjectKind::Plain, nullptr);
    return it->second;
}

Object* ScriptMachine::newError(std::string_view message) {
    Object* e = heap_.make(ObjectKind::Error, protoOf("Error"));
    defineValue(e, "message", Value(message), 0);
    return e;
}

Object* ScriptMachine::defineMethod(Object* obj, std::string_view name, NativeFunction fn) {
    Object* f = newFunction(fn);
    defineValue(obj, name, Value(f));
    return f;
}

void ScriptMachine::defineValue(Object* obj, std::string_view name, Value v, std::uint8_t flags) {
    if (!obj)
        return;
    Property& p = obj->defineOwn(key(name), name);
    p.value = std::move(v);
    p.flags = flags;
}

Value ScriptMachine::findMember(Object* obj, const std::string& k, Object** where, bool& found) {
    found = false;
    Object* o = obj;
    for (int hops = 0; o && hops < kMaxProtoChain; ++hops, o = o->proto()) {
        if (o->kind() == ObjectKind::Array && o == obj) {
            if (k == "length") {
                found = true;
                return Value(static_cast<double>(o->elements.size()));
            }
            long long i = arrayIndex(k);
            if (i >= 0 && static_cast<size_t>(i) < o->elements.size()) {
                found = true;
                return o->elements[static_cast<size_t>(i)];
            }
        }
        if (o->kind() == ObjectKind::String && o == obj && k == "length") {
            found = true;
            return Value(static_cast<double>(
                stringLength(*this, o->primitive.isString() ? o->primitive.asString() : "")));
        }
        if (o->kind() == ObjectKind::Clip && o == obj) {
            Value out;
            if (clipGet(o, k, out)) {
                found = true;
                return out;
            }
        }
        if (k == "__proto__" && o == obj) {
            found = true;
            return Value(o->proto());
        }
        if (Property* p = o->findOwn(k)) {
            found = true;
            if (where)
                *where = o;
            if (p->getter)
                return call(Value(p->getter), Value(obj), {});
            return p->value;
        }
        if (o->kind() == ObjectKind::Clip && o == obj && o->clip != kNoClip && roles_.tree.exists(o->clip)) {
            ClipId child = roles_.tree.childNamed(o->clip, k, version_ >= 7);
            if (child != kNoClip) {
                found = true;
                return Value(clipObject(child));
            }
        }
    }
    return Value();
}

Value ScriptMachine::getMember(const Value& obj, std::string_view name) {
    Object* o = obj.asObject();
    std::string k = key(name);
    if (!o) {
        if (obj.isString()) {
            if (k == "length") {
                chargeString(obj.asString().size() * 2); // counted character by character
                return Value(static_cast<double>(stringLength(*this, obj.asString())));
            }
            o = protoOf("String");
        } else if (obj.isNumber()) {
            o = protoOf("Number");
        } else if (obj.isBoolean()) {
            o = protoOf("Boolean");
        } else {
            return Value();
        }
        bool found = false;
        Value v = findMember(o, k, nullptr, found);
        return v;
    }
    if (o->kind() == ObjectKind::Super) {
        // A super object: look the name up from the superclass prototype.
        bool found = false;
        return findMember(o->proto(), k, nullptr, found);
    }
    bool found = false;
    return findMember(o, k, nullptr, found);
}

bool ScriptMachine::hasMember(Object* obj, std::string_view name) {
    if (!obj)
        return false;
    bool found = false;
    std::string k = key(name);
    // Looking for presence must not run getters.
    Object* o = obj;
    for (int hops = 0; o && hops < kMaxProtoChain; ++hops, o = o->proto()) {
        if (o->findOwn(k))
            return true;
        if (o == obj) {
            if (o->kind() == ObjectKind::Clip) {
                Value out;
                if (clipGet(o, k, out))
                    return true;
                if (o->clip != kNoClip && roles_.tree.exists(o->clip) &&
                    roles_.tree.childNamed(o->clip, k, version_ >= 7) != kNoClip)
                    return true;
            }
            if (o->kind() == ObjectKind::Array) {
                long long i = arrayIndex(k);
                if (k == "length" || (i >= 0 && static_cast<size_t>(i) < o->elements.size()))
                    return true;
            }
        }
    }
    return found;
}

void ScriptMachine::setMember(const Value& target, std::string_view name, const Value& v) {
    Object* o = target.asObject();
    if (!o)
        return;
    std::string k = key(name);
    if (k == "__proto__") {
        if (v.isObject() || v.isNull())
            o->setProto(v.asObject());
        return;
    }
    if (o->kind() == ObjectKind::Array) {
        if (k == "length") {
            double n = toNumber(v);
            if (n >= 0 && n <= static_cast<double>(kMaxArrayLength))
                o->elements.resize(static_cast<size_t>(n));
            return;
        }
        long long i = arrayIndex(k);
        if (i >= 0) {
            if (static_cast<size_t>(i) >= kMaxArrayLength)
                return; // past the limit an element is not stored
            if (static_cast<size_t>(i) >= o->elements.size()) {
                if (!charge(static_cast<std::uint64_t>(i) - o->elements.size()))
                    return;
                o->elements.resize(static_cast<size_t>(i) + 1);
            }
            o->elements[static_cast<size_t>(i)] = v;
            return;
        }
    }
    if (o->kind() == ObjectKind::Clip && clipSet(o, k, v))
        return;
    // An accessor anywhere on the chain takes the write.
    Object* p = o;
    for (int hops = 0; p && hops < kMaxProtoChain; ++hops, p = p->proto()) {
        if (Property* prop = p->findOwn(k)) {
            if (prop->setter) {
                Value args[1] = {v};
                call(Value(prop->setter), target, args);
                return;
            }
            if (prop->getter)
                return; // read-only accessor
            if (p == o) {
                if (!(prop->flags & kReadOnly))
                    prop->value = v;
                return;
            }
            break;
        }
    }
    if (o->properties().size() >= kMaxPropertiesPerObject) {
        stop("properties");
        return;
    }
    Property& prop = o->defineOwn(k, name);
    prop.value = v;
}

bool ScriptMachine::deleteMember(Object* obj, std::string_view name) {
    if (!obj)
        return false;
    std::string k = key(name);
    if (obj->kind() == ObjectKind::Array) {
        long long i = arrayIndex(k);
        if (i >= 0 && static_cast<size_t>(i) < obj->elements.size()) {
            obj->elements[static_cast<size_t>(i)] = Value();
            return true;
        }
    }
    Property* p = obj->findOwn(k);
    if (!p || (p->flags & kDontDelete))
        return false;
    return obj->removeOwn(k);
}

std::vector<std::string> ScriptMachine::enumerate(Object* obj) {
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    Object* o = obj;
    for (int hops = 0; o && hops < kMaxProtoChain; ++hops, o = o->proto()) {
        if (!charge(1 + o->properties().size() / 16 + (o == obj ? o->elements.size() / 16 : 0)))
            break;
        if (o == obj && o->kind() == ObjectKind::Array)
            for (size_t i = 0; i < o->elements.size(); ++i)
                names.push_back(std::to_string(i));
        if (o == obj && o->kind() == ObjectKind::Clip && o->clip != kNoClip && roles_.tree.exists(o->clip))
            for (ClipId c : roles_.tree.children(o->clip)) {
                std::string n = roles_.tree.nameOf(c);
                if (!n.empty())
                    names.push_back(n);
            }
        auto& props = o->properties();
        for (auto it = props.rbegin(); it != props.rend(); ++it) {
            if (!seen.insert(it->key).second)
                continue;
            if (!(it->flags & kDontEnum))
                names.push_back(it->name);
        }
    }
    return names;
}

bool ScriptMachine::instanceOf(const Value& v, Object* ctor) {
    Object* o = v.asObject();
    if (!o || !ctor)
        return false;
    Value protoV = getMember(Value(ctor), "prototype");
    Object* proto = protoV.asObject();
    if (!proto)
        return false;
    Object* p = o->proto();
    for (int hops = 0; p && hops < kMaxProtoChain; ++hops, p = p->proto()) {
        if (p == proto)
            return true;
        // Interfaces a class declared with implements.
        if (Property* impl = p->findOwn(key("__implements__"))) {
            if (Object* list = impl->value.asObject())
                for (auto& i : list->elements)
                    if (i.asObject() == ctor)
                        return true;
        }
    }
    return false;
}

} // namespace spoolmar::script
