// Variables and paths: a name through the activation's scope chain, and the slash, colon and dot
// paths that name clips and their variables.
#include "activation.h"
#include "machine.h"

namespace spoolmar::script {

Object* ScriptMachine::timelineScope(Activation& a) {
    if (!a.isFunction)
        return a.timelineSlot < a.scope.size() ? a.scope[a.timelineSlot] : clipObject(a.target);
    for (auto it = a.scope.rbegin(); it != a.scope.rend(); ++it)
        if ((*it)->kind() == ObjectKind::Clip)
            return *it;
    return clipObject(a.target);
}

Value ScriptMachine::resolvePathValue(Activation& a, std::string_view path, bool& found) {
    found = false;
    size_t colon = path.rfind(':');
    if (colon != std::string_view::npos) {
        ClipId c = resolveTarget(a.target, path.substr(0, colon));
        if (c == kNoClip || !roles_.tree.exists(c))
            return Value();
        found = true;
        return getMember(Value(clipObject(c)), path.substr(colon + 1));
    }
    if (path.find('/') != std::string_view::npos) {
        ClipId c = resolveTarget(a.target, path);
        found = c != kNoClip;
        return found ? Value(clipObject(c)) : Value();
    }
    // Dot path: the first name through the scope chain, the rest as members.
    size_t dot = path.find('.');
    Value v = lookupVariable(a, path.substr(0, dot));
    size_t i = dot + 1;
    while (i <= path.size()) {
        size_t j = path.find('.', i);
        if (j == std::string_view::npos)
            j = path.size();
        v = getMember(v, path.substr(i, j - i));
        i = j + 1;
    }
    found = true;
    return v;
}

Value ScriptMachine::lookupVariable(Activation& a, std::string_view name, Object** holder) {
    if (name.find_first_of(":/.") != std::string_view::npos && name != "." && name != "..") {
        bool found = false;
        return resolvePathValue(a, name, found);
    }
    std::string k = key(name);
    if (k == "this")
        return a.thisValue.isUndefined() && !a.isFunction ? Value(clipObject(a.target)) : a.thisValue;
    if (k == "_global" && version_ >= 6)
        return Value(global_);
    if (k == "_root")
        return Value(clipObject(roles_.tree.rootOf(a.target)));
    for (auto it = a.scope.rbegin(); it != a.scope.rend(); ++it) {
        Object* s = *it;
        if (!s)
            continue;
        if (hasMember(s, k)) {
            if (holder)
                *holder = s;
            return getMember(Value(s), k);
        }
    }
    return Value();
}

void ScriptMachine::assignVariable(Activation& a, std::string_view name, const Value& v) {
    size_t colon = name.rfind(':');
    if (colon != std::string_view::npos || name.find('/') != std::string_view::npos) {
        std::string_view path = colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
        std::string_view var = colon == std::string_view::npos ? name : name.substr(colon + 1);
        if (colon == std::string_view::npos) {
            size_t slash = name.rfind('/');
            path = name.substr(0, slash == 0 ? 1 : slash);
            var = name.substr(slash + 1);
        }
        ClipId c = resolveTarget(a.target, path);
        if (c != kNoClip && roles_.tree.exists(c))
            setMember(Value(clipObject(c)), var, v);
        return;
    }
    size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && dot > 0) {
        bool found = false;
        Value obj = resolvePathValue(a, name.substr(0, dot), found);
        setMember(obj, name.substr(dot + 1), v);
        return;
    }
    std::string k = key(name);
    // The innermost scope that already has the name takes it; else the timeline.
    for (auto it = a.scope.rbegin(); it != a.scope.rend(); ++it) {
        Object* s = *it;
        if (!s || s == global_)
            continue;
        if (s->findOwn(k) || (s->kind() != ObjectKind::Plain && hasMember(s, k) &&
                              s->kind() == ObjectKind::Clip && !s->findOwn(k) && false)) {
            setMember(Value(s), name, v);
            return;
        }
    }
    if (Object* t = timelineScope(a))
        setMember(Value(t), name, v);
}

} // namespace spoolmar::script
