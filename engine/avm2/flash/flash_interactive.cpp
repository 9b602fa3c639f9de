// How display objects take the mouse, as scripts set it: InteractiveObject's mouseEnabled and
// doubleClickEnabled, DisplayObjectContainer's mouseChildren, Sprite's buttonMode, useHandCursor and
// hitArea, and SimpleButton's enabled, useHandCursor and its state objects.
#include <algorithm>

#include "engine/avm2/builtins.h"
#include "engine/avm2/flash/as3_movie.h"

namespace spoolmar::avm2::flash {

namespace {

HostRecord& recordOf(Machine& m, Value self) {
    HostRecord* r = As3Movie::of(m).record(self);
    if (!r)
        m.throwError(m.builtins().typeError, "Not a display object.", 1034);
    return *r;
}

template <bool InteractiveFlags::*Flag> Value getFlag(Machine& m, Value self, std::span<const Value>) {
    return Value::boolean(recordOf(m, self).interactive.*Flag);
}
template <bool InteractiveFlags::*Flag> Value setFlag(Machine& m, Value self, std::span<const Value> args) {
    recordOf(m, self).interactive.*Flag = m.toNumber(arg(args, 0)) != 0;
    return Value();
}

Value getHitArea(Machine& m, Value self, std::span<const Value>) {
    As3Movie& movie = As3Movie::of(m);
    const uint32_t h = recordOf(m, self).interactive.hitArea;
    return h ? Value::object(movie.objectOf(movie.recordAt(h - 1))) : Value::null();
}

Value setHitArea(Machine& m, Value self, std::span<const Value> args) {
    As3Movie& movie = As3Movie::of(m);
    HostRecord& owner = recordOf(m, self);
    const uint32_t ownerNumber = uint32_t(&owner - &movie.recordAt(0)) + 1;
    if (owner.interactive.hitArea)
        movie.recordAt(owner.interactive.hitArea - 1).interactive.hitAreaOf = 0;
    owner.interactive.hitArea = 0;
    Value v = arg(args, 0);
    if (v.isNullish())
        return Value();
    HostRecord* area = movie.record(v);
    if (!area || !m.isType(v, movie.classes().sprite))
        m.throwError(m.builtins().typeError, "Type Coercion failed: hitArea must be a Sprite.", 1034);
    if (area == &owner)
        return Value();
    owner.interactive.hitArea = uint32_t(area - &movie.recordAt(0)) + 1;
    area->interactive.hitAreaOf = ownerNumber;
    return Value();
}

Value getTabEnabled(Machine& m, Value self, std::span<const Value>) {
    return Value::boolean(As3Movie::of(m).tabEnabled(recordOf(m, self)));
}
Value setTabEnabled(Machine& m, Value self, std::span<const Value> args) {
    recordOf(m, self).interactive.tabEnabled = m.toNumber(arg(args, 0)) != 0 ? 1 : 0;
    return Value();
}
Value getTabIndex(Machine& m, Value self, std::span<const Value>) {
    return Value::integer(recordOf(m, self).interactive.tabIndex);
}
Value setTabIndex(Machine& m, Value self, std::span<const Value> args) {
    recordOf(m, self).interactive.tabIndex = std::max(-1, m.toInt32(arg(args, 0)));
    return Value();
}

Value getTrue(Machine&, Value, std::span<const Value>) {
    return Value::boolean(true);
}
Value getFalse(Machine&, Value, std::span<const Value>) {
    return Value::boolean(false);
}
Value ignoreSet(Machine&, Value, std::span<const Value>) {
    return Value();
}

Value nullState(Machine&, Value, std::span<const Value>) {
    return Value::null();
}

} // namespace

std::vector<Traits*> displayTraitsFrom(const FlashClasses& c, ClassObject* base) {
    std::vector<Traits*> out;
    for (ClassObject* k : {c.displayObject, c.interactiveObject, c.container, c.sprite, c.movieClip, c.shape,
                           c.stage, c.simpleButton, c.textField, c.video})
        if (k && base && (k == base || k->isSubclassOf(base)))
            out.push_back(k->instanceTraits_);
    return out;
}

void defineAccessor(Machine& m, const std::vector<Traits*>& on, const char* name, NativeFn get,
                    NativeFn set) {
    for (Traits* t : on) {
        m.defineGetter(t, name, get);
        if (set)
            m.defineSetter(t, name, set);
    }
}

void defineTraitMethod(Machine& m, const std::vector<Traits*>& on, const char* name, NativeFn fn, int arity) {
    for (Traits* t : on)
        traitMethod(m, t, name, fn, arity);
}

void defineInteractiveProperties(Machine& m, FlashClasses& c) {
    const auto interactive = displayTraitsFrom(c, c.interactiveObject);
    defineAccessor(m, interactive, "mouseEnabled", getFlag<&InteractiveFlags::mouseEnabled>,
                   setFlag<&InteractiveFlags::mouseEnabled>);
    defineAccessor(m, interactive, "doubleClickEnabled", getFlag<&InteractiveFlags::doubleClickEnabled>,
                   setFlag<&InteractiveFlags::doubleClickEnabled>);
    defineAccessor(m, interactive, "tabEnabled", getTabEnabled, setTabEnabled);
    defineAccessor(m, interactive, "tabIndex", getTabIndex, setTabIndex);
    defineAccessor(m, interactive, "focusRect", nullState, ignoreSet);

    const auto containers = displayTraitsFrom(c, c.container);
    defineAccessor(m, containers, "mouseChildren", getFlag<&InteractiveFlags::mouseChildren>,
                   setFlag<&InteractiveFlags::mouseChildren>);
    defineAccessor(m, containers, "tabChildren", getTrue, ignoreSet);

    const auto sprites = displayTraitsFrom(c, c.sprite);
    defineAccessor(m, sprites, "buttonMode", getFlag<&InteractiveFlags::buttonMode>,
                   setFlag<&InteractiveFlags::buttonMode>);
    defineAccessor(m, sprites, "useHandCursor", getFlag<&InteractiveFlags::useHandCursor>,
                   setFlag<&InteractiveFlags::useHandCursor>);
    defineAccessor(m, sprites, "hitArea", getHitArea, setHitArea);
}

void defineButtonProperties(Machine& m, FlashClasses& c) {
    Traits* t = c.simpleButton->instanceTraits_;
    m.defineGetter(t, "enabled", getFlag<&InteractiveFlags::enabled>);
    m.defineSetter(t, "enabled", setFlag<&InteractiveFlags::enabled>);
    m.defineGetter(t, "useHandCursor", getFlag<&InteractiveFlags::useHandCursor>);
    m.defineSetter(t, "useHandCursor", setFlag<&InteractiveFlags::useHandCursor>);
    m.defineGetter(t, "trackAsMenu", getFalse);
    m.defineSetter(t, "trackAsMenu", ignoreSet);
}

} // namespace spoolmar::avm2::flash
