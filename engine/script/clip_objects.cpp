// The objects that stand for a movie's clips: made on first use, and their built-in properties
// (_x, _alpha, _currentframe...) read and written through the movie.
#include "builtins.h"
#include "builtins_text.h"
#include "machine.h"
#include "script_strings.h"

#include <cmath>

namespace spoolmar::script {

namespace {

const char* const kPropertyNames[kClipPropertyCount] = {
    "_x",          "_y",     "_xscale",      "_yscale",    "_currentframe", "_totalframes",  "_alpha",
    "_visible",    "_width", "_height",      "_rotation",  "_target",       "_framesloaded", "_name",
    "_droptarget", "_url",   "_highquality", "_focusrect", "_soundbuftime", "_quality",      "_xmouse",
    "_ymouse",
};

int propertyIndex(std::string_view name) {
    if (name.size() < 2 || name[0] != '_')
        return -1;
    for (int i = 0; i < kClipPropertyCount; ++i)
        if (equalsNoCaseAscii(name, kPropertyNames[i]))
            return i;
    return -1;
}

} // namespace

const char* clipPropertyName(int index) {
    return index >= 0 && index < kClipPropertyCount ? kPropertyNames[index] : "";
}

Object* ScriptMachine::clipObject(ClipId clip) {
    if (clip == kNoClip)
        return nullptr;
    auto it = clips_.find(clip);
    if (it != clips_.end())
        return it->second;
    const char* proto = "MovieClip";
    switch (roles_.tree.kindOf(clip)) {
    case ClipKind::Button:
        proto = "Button";
        break;
    case ClipKind::TextField:
        proto = "TextField";
        break;
    case ClipKind::Video:
        proto = "Video";
        break;
    default:
        break;
    }
    Object* o = heap_.make(ObjectKind::Clip, protoOf(proto));
    o->clip = clip;
    clips_[clip] = o;
    return o;
}

void ScriptMachine::forgetClip(ClipId clip) {
    auto it = clips_.find(clip);
    if (it == clips_.end())
        return;
    it->second->clip = kNoClip;
    clips_.erase(it);
}

bool ScriptMachine::clipGet(Object* obj, std::string_view name, Value& out) {
    ClipId c = obj->clip;
    if (c == kNoClip || !roles_.tree.exists(c))
        return false;
    if (!name.empty() && name[0] == '_') {
        int idx = propertyIndex(name);
        if (idx >= 0) {
            out = getProperty(c, idx);
            return true;
        }
        if (equalsNoCaseAscii(name, "_parent")) {
            ClipId p = roles_.tree.parentOf(c);
            out = p == kNoClip ? Value() : Value(clipObject(p));
            return true;
        }
        if (equalsNoCaseAscii(name, "_root")) {
            out = Value(clipObject(roles_.tree.rootOf(c)));
            return true;
        }
        int level = levelOfName(name);
        if (level >= 0) {
            ClipId l = roles_.tree.levelClip(level);
            out = l == kNoClip ? Value() : Value(clipObject(l));
            return true;
        }
        if (equalsNoCaseAscii(name, "_global") && version_ >= 6) {
            out = Value(global_);
            return true;
        }
    }
    if (roles_.tree.kindOf(c) == ClipKind::TextField && textFieldGet(*this, c, name, out))
        return true;
    return false;
}

bool ScriptMachine::clipSet(Object* obj, std::string_view name, const Value& v) {
    ClipId c = obj->clip;
    if (c == kNoClip || !roles_.tree.exists(c))
        return false;
    int idx = propertyIndex(name);
    if (idx >= 0) {
        setProperty(c, idx, v);
        return true;
    }
    if (roles_.tree.kindOf(c) == ClipKind::TextField && textFieldSet(*this, c, name, v))
        return true;
    return false;
}

Value ScriptMachine::getProperty(ClipId clip, int index) {
    if (clip == kNoClip || !roles_.tree.exists(clip))
        return Value();
    switch (static_cast<ClipProperty>(index)) {
    case ClipProperty::Target:
        return Value(slashPath(clip));
    case ClipProperty::Name:
        return Value(roles_.tree.nameOf(clip));
    case ClipProperty::CurrentFrame:
        return Value(static_cast<double>(roles_.timelines.currentFrame(clip) + 1));
    case ClipProperty::TotalFrames:
    case ClipProperty::FramesLoaded:
        return Value(static_cast<double>(roles_.timelines.totalFrames(clip)));
    case ClipProperty::Url:
        return Value(roles_.loads.clipUrl(clip));
    case ClipProperty::DropTarget: {
        ClipId d = roles_.input.dropTarget(clip);
        return Value(d == kNoClip ? std::string() : slashPath(d));
    }
    case ClipProperty::Quality:
        return Value("HIGH");
    case ClipProperty::Visible:
        if (version_ >= 5)
            return Value(roles_.tree.property(clip, ClipProperty::Visible) != 0);
        return Value(roles_.tree.property(clip, ClipProperty::Visible) != 0 ? 1 : 0);
    default:
        if (index < 0 || index >= kClipPropertyCount)
            return Value();
        return Value(roles_.tree.property(clip, static_cast<ClipProperty>(index)));
    }
}

void ScriptMachine::setProperty(ClipId clip, int index, const Value& v) {
    if (clip == kNoClip || !roles_.tree.exists(clip) || index < 0 || index >= kClipPropertyCount)
        return;
    switch (static_cast<ClipProperty>(index)) {
    case ClipProperty::Target:
    case ClipProperty::CurrentFrame:
    case ClipProperty::TotalFrames:
    case ClipProperty::FramesLoaded:
    case ClipProperty::Name:
    case ClipProperty::DropTarget:
    case ClipProperty::Url:
    case ClipProperty::XMouse:
    case ClipProperty::YMouse:
    case ClipProperty::Quality:
        return;
    case ClipProperty::Visible:
        roles_.tree.setProperty(clip, ClipProperty::Visible, toBoolean(v) ? 1 : 0);
        return;
    default: {
        double n = toNumber(v);
        if (std::isnan(n))
            return;
        roles_.tree.setProperty(clip, static_cast<ClipProperty>(index), n);
    }
    }
}

} // namespace spoolmar::script
