// Target paths: a clip's path written with dots or slashes, the clip a path names from a
// timeline, and the variables text fields are bound to by path.
#include "builtins.h"
#include "machine.h"
#include "script_limits.h"
#include "script_strings.h"

namespace spoolmar::script {

// The names from the clip up to (not including) its level's root, innermost first; the root in *root.
std::vector<std::string> ScriptMachine::namesToRoot(ClipId clip, ClipId* root) {
    std::vector<std::string> names;
    ClipId c = clip;
    for (int guard = 0; c != kNoClip && guard < 1000; ++guard) {
        ClipId p = roles_.tree.parentOf(c);
        if (p == kNoClip)
            break;
        names.push_back(roles_.tree.nameOf(c));
        c = p;
    }
    *root = c;
    return names;
}

std::string ScriptMachine::targetPath(ClipId clip) {
    ClipId c = kNoClip;
    const std::vector<std::string> names = namesToRoot(clip, &c);
    std::string r = "_level" + std::to_string(c == kNoClip ? 0 : roles_.tree.levelOf(c));
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        r += "." + *it;
    return r;
}

std::string ScriptMachine::slashPath(ClipId clip) {
    ClipId c = kNoClip;
    const std::vector<std::string> names = namesToRoot(clip, &c);
    int level = c == kNoClip ? 0 : roles_.tree.levelOf(c);
    std::string r = level == 0 ? "" : "_level" + std::to_string(level);
    if (names.empty())
        return r.empty() ? "/" : r;
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        r += "/" + *it;
    return r;
}

ClipId ScriptMachine::clipOf(const Value& v) {
    if (Object* o = v.asObject())
        return o->kind() == ObjectKind::Clip && o->clip != kNoClip && roles_.tree.exists(o->clip) ? o->clip
                                                                                                  : kNoClip;
    if (v.isString())
        return resolveTarget(currentTarget(), v.asString());
    return kNoClip;
}

// Follows a target path written with slashes ("/a/b", "../c", "_level1/d") or dots ("_root.a.b",
// "_parent.c", "a.b") from a timeline.
ClipId ScriptMachine::resolveTarget(ClipId from, std::string_view path) {
    if (path.empty())
        return from;
    ClipId c = from;
    size_t i = 0;
    if (path[0] == '/') {
        c = roles_.tree.rootOf(c);
        i = 1;
    }
    while (i <= path.size() && c != kNoClip) {
        size_t j = path.find_first_of("/.:", i);
        if (j == std::string_view::npos)
            j = path.size();
        std::string_view seg = path.substr(i, j - i);
        // ".." as a segment of a slash path means the parent.
        if (seg.empty() && j < path.size() && path[j] == '.' && j + 1 < path.size() && path[j + 1] == '.') {
            c = roles_.tree.parentOf(c);
            j += 2;
            i = j + 1;
            continue;
        }
        if (!seg.empty()) {
            if (equalsNoCaseAscii(seg, "_root"))
                c = roles_.tree.rootOf(c);
            else if (equalsNoCaseAscii(seg, "_parent"))
                c = roles_.tree.parentOf(c);
            else if (int level = levelOfName(seg); level >= 0)
                c = roles_.tree.levelClip(level);
            else if (seg == "this" && i == 0)
                ;
            else {
                ClipId child = roles_.tree.childNamed(c, seg, version_ >= 7);
                if (child == kNoClip) {
                    // A variable holding a clip ("a.b" where b is a variable referring to an instance).
                    Object* obj = clipObject(c);
                    Property* p = obj ? obj->findOwn(key(seg)) : nullptr;
                    child = p ? clipOf(p->value) : kNoClip;
                    if (p && p->value.isString())
                        child = kNoClip;
                }
                c = child;
            }
        }
        if (j >= path.size())
            break;
        i = j + 1;
    }
    return c;
}

Value ScriptMachine::variable(ClipId timeline, std::string_view path) {
    std::string_view p = path;
    size_t colon = p.rfind(':');
    ClipId c = timeline;
    std::string_view name = p;
    if (colon != std::string_view::npos) {
        c = resolveTarget(timeline, p.substr(0, colon));
        name = p.substr(colon + 1);
    } else if (p.find('/') == std::string_view::npos) {
        // A dot path: members from the timeline on (clips, objects, _root, _parent alike).
        if (timeline == kNoClip || !roles_.tree.exists(timeline))
            return Value();
        Value v(clipObject(timeline));
        size_t i = 0;
        while (i <= p.size()) {
            size_t j = p.find('.', i);
            if (j == std::string_view::npos)
                j = p.size();
            v = getMember(v, p.substr(i, j - i));
            i = j + 1;
        }
        return v;
    } else {
        c = resolveTarget(timeline, p);
        return c == kNoClip ? Value() : Value(clipObject(c));
    }
    if (c == kNoClip || !roles_.tree.exists(c))
        return Value();
    return getMember(Value(clipObject(c)), name);
}

std::optional<std::string> ScriptMachine::variableText(ClipId timeline, std::string_view path) {
    Value v = variable(timeline, path);
    if (v.isUndefined())
        return std::nullopt;
    entrySteps_ = 0;
    std::string s = toString(v);
    throwing_ = false;
    stopped_ = false;
    return s;
}

void ScriptMachine::setVariableText(ClipId timeline, std::string_view path, std::string_view text) {
    size_t colon = path.rfind(':');
    ClipId c = timeline;
    std::string_view name = path;
    if (colon != std::string_view::npos) {
        c = resolveTarget(timeline, path.substr(0, colon));
        name = path.substr(colon + 1);
    } else if (size_t dot = path.rfind('.'); dot != std::string_view::npos) {
        c = resolveTarget(timeline, path.substr(0, dot));
        name = path.substr(dot + 1);
    }
    if (c != kNoClip && roles_.tree.exists(c))
        setMember(Value(clipObject(c)), name, Value(text));
}

// ---------------------------------------------------------------- intervals

int ScriptMachine::addInterval(Value fn, Value self, std::string method, double ms, std::vector<Value> args) {
    if (intervals_.size() >= kMaxIntervals)
        return 0;
    if (!(ms >= 1))
        ms = 1;
    int id = nextInterval_++;
    intervals_.push_back(Interval{id, std::move(fn), std::move(self), std::move(method), ms,
                                  roles_.world.milliseconds() + ms, std::move(args)});
    return id;
}

void ScriptMachine::clearInterval(int id) {
    std::erase_if(intervals_, [&](const Interval& iv) { return iv.id == id; });
}

std::size_t ScriptMachine::bitmapPixelsAlive() {
    std::erase_if(bitmaps_, [](const std::weak_ptr<PixelBitmap>& b) { return b.expired(); });
    std::size_t total = 0;
    for (const auto& weak : bitmaps_)
        if (auto b = weak.lock())
            total += b->pixels.size();
    return total;
}

} // namespace spoolmar::script
