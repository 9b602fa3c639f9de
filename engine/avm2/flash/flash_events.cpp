// flash.events: EventDispatcher (listeners by type with priorities; the capture, target and bubbling
// phases), Event and MouseEvent.
#include <algorithm>

#include "engine/avm2/builtins.h"
#include "engine/avm2/conversions.h"
#include "engine/avm2/flash/as3_movie.h"
#include "engine/avm2/flash/flash_args.h"

namespace spoolmar::avm2::flash {

namespace {

// Listeners one object may hold for one type.
constexpr size_t kMaxListeners = 10000;

HostRecord& dispatcherRecord(Machine& m, Value self) {
    As3Movie& movie = As3Movie::of(m);
    if (HostRecord* r = movie.record(self))
        return *r;
    if (!self.isObject())
        m.throwError(m.builtins().typeError, "Not an EventDispatcher.", 1034);
    return movie.recordAt(movie.newRecord(self.o));
}

Value dispatcherConstruct(Machine& m, Value self, std::span<const Value>) {
    dispatcherRecord(m, self);
    return self;
}

Value addEventListener(Machine& m, Value self, std::span<const Value> args) {
    HostRecord& r = dispatcherRecord(m, self);
    Value fn = arg(args, 1);
    if (!fn.isObject() || fn.o->kind() != ObjectKind::Function)
        m.throwError(m.builtins().typeError, "Parameter listener must be non-null.", 2007);
    std::u16string type = m.toString(arg(args, 0))->text_;
    const bool capture = args.size() > 2 && m.toNumber(args[2]) != 0;
    const int priority = args.size() > 3 ? m.toInt32(args[3]) : 0;
    const bool weak = args.size() > 4 && m.toNumber(args[4]) != 0;
    auto& list = r.listeners[type];
    for (const Listener& l : list)
        if (l.capture == capture && l.function(m).o == fn.o)
            return Value();
    if (list.size() >= kMaxListeners)
        return Value();
    Listener l{weak ? 0 : m.keep(fn), priority, capture, weak ? fn.o : nullptr};
    if (weak)
        As3Movie::of(m).noteWeakListener();
    // Higher priorities first; equal ones in the order they were added.
    auto at =
        std::find_if(list.begin(), list.end(), [&](const Listener& o) { return o.priority < priority; });
    list.insert(at, l);
    return Value();
}

Value removeEventListener(Machine& m, Value self, std::span<const Value> args) {
    HostRecord& r = dispatcherRecord(m, self);
    Value fn = arg(args, 1);
    auto it = r.listeners.find(m.toString(arg(args, 0))->text_);
    if (it == r.listeners.end() || !fn.isObject())
        return Value();
    const bool capture = args.size() > 2 && m.toNumber(args[2]) != 0;
    auto& list = it->second;
    for (auto l = list.begin(); l != list.end(); ++l)
        if (l->capture == capture && l->function(m).o == fn.o) {
            if (!l->weak)
                m.release(l->kept);
            list.erase(l);
            break;
        }
    if (list.empty())
        r.listeners.erase(it);
    return Value();
}

Value hasEventListener(Machine& m, Value self, std::span<const Value> args) {
    HostRecord& r = dispatcherRecord(m, self);
    return Value::boolean(r.listeners.count(m.toString(arg(args, 0))->text_) != 0);
}

// This object or any of its parents listens for the type.
Value willTrigger(Machine& m, Value self, std::span<const Value> args) {
    As3Movie& movie = As3Movie::of(m);
    const std::u16string type = m.toString(arg(args, 0))->text_;
    Value at = self;
    for (int guard = 0; at.isObject() && guard < 256; ++guard) {
        HostRecord* r = movie.record(at);
        if (!r)
            break;
        if (r->listeners.count(type))
            return Value::boolean(true);
        at = movie.parentOf(*r);
    }
    return Value::boolean(false);
}

Value dispatchEvent(Machine& m, Value self, std::span<const Value> args) {
    Value event = arg(args, 0);
    As3Movie& movie = As3Movie::of(m);
    if (!m.isType(event, movie.classes().event))
        m.throwError(m.builtins().typeError, "Parameter event must be non-null.", 2007);
    return Value::boolean(movie.dispatch(self, event));
}

bool boolArg(Machine& m, std::span<const Value> args, size_t i, bool fallback = false) {
    return i < args.size() && !args[i].isUndefined() ? m.toNumber(args[i]) != 0 : fallback;
}

Value eventConstruct(Machine& m, Value self, std::span<const Value> args) {
    initEvent(m, self, args, false);
    return self;
}

// MouseEvent(type, bubbles = true, cancelable, localX, localY, relatedObject, ctrlKey, altKey,
// shiftKey, buttonDown, delta)
Value mouseConstruct(Machine& m, Value self, std::span<const Value> args) {
    initEvent(m, self, args, true);
    if (!self.isObject() || self.o->slots_.size() < kMouseSlots)
        return self;
    auto& s = self.o->slots_;
    s[kMouseLocalX] = s[kMouseStageX] = Value::number(numberArg(m, args, 3));
    s[kMouseLocalY] = s[kMouseStageY] = Value::number(numberArg(m, args, 4));
    s[kMouseRelated] = args.size() > 5 && args[5].isObject() ? args[5] : Value::null();
    s[kMouseCtrl] = Value::boolean(boolArg(m, args, 6));
    s[kMouseAlt] = Value::boolean(boolArg(m, args, 7));
    s[kMouseShift] = Value::boolean(boolArg(m, args, 8));
    s[kMouseButtonDown] = Value::boolean(boolArg(m, args, 9));
    s[kMouseDelta] = Value::integer(int32_t(numberArg(m, args, 10)));
    return self;
}

template <uint32_t Slot> Value eventSlot(Machine&, Value self, std::span<const Value>) {
    return self.isObject() && self.o->slots_.size() > Slot ? self.o->slots_[Slot] : Value();
}

Value eventToString(Machine& m, Value self, std::span<const Value>) {
    std::string type =
        self.isObject() && self.o->slots_.size() > kEvType ? m.toUtf8(self.o->slots_[kEvType]) : "";
    return m.str("[Event type=\"" + type + "\"]");
}

template <int How> Value eventStop(Machine&, Value self, std::span<const Value>) {
    if (self.isObject() && self.o->slots_.size() >= kEvSlots) {
        Value& s = self.o->slots_[kEvStopped];
        s = Value::integer(std::max(How, s.tag == Tag::Int ? s.i : 0));
    }
    return Value();
}

Value nothing(Machine&, Value, std::span<const Value>) {
    return Value();
}

Value preventDefault(Machine&, Value self, std::span<const Value>) {
    if (self.isObject() && self.o->slots_.size() >= kEvSlots) {
        const Value c = self.o->slots_[kEvCancelable];
        if (c.tag == Tag::Boolean && c.b)
            self.o->slots_[kEvPrevented] = Value::boolean(true);
    }
    return Value();
}

Value eventClone(Machine& m, Value self, std::span<const Value>) {
    if (!self.isObject() || self.o->slots_.size() < kEvSlots)
        return Value::null();
    const auto& s = self.o->slots_;
    Value made = m.construct(Value::object(self.o->class_),
                             std::vector<Value>{s[kEvType], s[kEvBubbles], s[kEvCancelable]});
    // The subclass's own fields go with it.
    if (made.isObject() && made.o->slots_.size() == s.size())
        for (size_t k = kEvSlots; k < s.size(); ++k)
            made.o->slots_[k] = s[k];
    return made;
}

template <uint32_t Slot> Value setEventSlot(Machine& m, Value self, std::span<const Value> args) {
    if (self.isObject() && self.o->slots_.size() > Slot) {
        Value v = arg(args, 0);
        Value& s = self.o->slots_[Slot];
        s = s.tag == Tag::Boolean           ? Value::boolean(m.toNumber(v) != 0)
            : s.tag == Tag::Int             ? Value::integer(m.toInt32(v))
            : v.isObject() || v.isNullish() ? v
                                            : Value::number(m.toNumber(v));
    }
    return Value();
}

} // namespace

void initEvent(Machine& m, Value self, std::span<const Value> args, bool bubblesByDefault) {
    if (!self.isObject() || self.o->slots_.size() < kEvSlots)
        return;
    auto& s = self.o->slots_;
    s[kEvType] = Value::string(m.toString(arg(args, 0)));
    s[kEvBubbles] = Value::boolean(boolArg(m, args, 1, bubblesByDefault));
    s[kEvCancelable] = Value::boolean(boolArg(m, args, 2));
    s[kEvTarget] = s[kEvCurrentTarget] = Value::null();
    s[kEvPhase] = Value::integer(2);
    s[kEvStopped] = Value::integer(0);
    s[kEvPrevented] = Value::boolean(false);
}

namespace {

// Calls one object's listeners of one phase; false when stopImmediatePropagation ended the event.
bool callListeners(As3Movie& movie, Value at, const std::u16string& type, bool capture, int phase,
                   Value event) {
    Machine& m = movie.machine();
    HostRecord* r = movie.record(at);
    if (!r)
        return true;
    auto it = r->listeners.find(type);
    if (it == r->listeners.end())
        return true;
    // The listeners as they were when the object's turn came: one added or removed meanwhile
    // neither runs nor is skipped this time.
    std::vector<Value> fns;
    for (const Listener& l : it->second)
        if (l.capture == capture)
            fns.push_back(l.function(m));
    if (fns.empty())
        return true;
    // Weak ones among them stay until their turn, whatever the earlier ones let go.
    struct RootAll {
        Machine& m;
        size_t count;
        RootAll(Machine& machine, const std::vector<Value>& values) : m(machine), count(values.size()) {
            m.tempRoots_.insert(m.tempRoots_.end(), values.begin(), values.end());
        }
        ~RootAll() { m.tempRoots_.resize(m.tempRoots_.size() - count); }
    } rooted(m, fns);
    auto& slots = event.o->slots_;
    slots[kEvCurrentTarget] = at;
    slots[kEvPhase] = Value::integer(phase);
    for (Value fn : fns) {
        m.call(fn, Value(), std::span<const Value>(&event, 1));
        if (slots[kEvStopped].tag == Tag::Int && slots[kEvStopped].i >= 2)
            return false;
    }
    return true;
}

bool stopped(const Object* e) {
    const Value s = e->slots_[kEvStopped];
    return s.tag == Tag::Int && s.i != 0;
}

} // namespace

bool As3Movie::dispatch(Value target, Value event, bool flow) {
    Machine& m = *machine_;
    Object* e = event.o;
    if (!e || e->slots_.size() < kEvSlots)
        return true;
    Machine::TempRoot keepEvent(m, event), keepTarget(m, target);
    e->slots_[kEvTarget] = target;
    e->slots_[kEvStopped] = Value::integer(0);
    e->slots_[kEvPrevented] = Value::boolean(false);
    const std::u16string type = m.toString(e->slots_[kEvType])->text_;
    const bool bubbles = e->slots_[kEvBubbles].tag == Tag::Boolean && e->slots_[kEvBubbles].b;
    // The target's parents, nearest first, as they are when the event starts.
    std::vector<Value> parents;
    if (flow)
        for (Value at = target; parents.size() < 256;) {
            HostRecord* r = record(at);
            if (!r)
                break;
            at = parentOf(*r);
            if (!at.isObject())
                break;
            parents.push_back(at);
        }
    // Capture: from the stage down to the target's parent.
    for (size_t k = parents.size(); k-- > 0 && !stopped(e);)
        if (!callListeners(*this, parents[k], type, true, 1, event))
            break;
    if (!stopped(e))
        callListeners(*this, target, type, false, 2, event);
    if (bubbles)
        for (size_t k = 0; k < parents.size() && !stopped(e); ++k)
            if (!callListeners(*this, parents[k], type, false, 3, event))
                break;
    e->slots_[kEvCurrentTarget] = Value::null();
    e->slots_[kEvPhase] = Value::integer(2);
    return !(e->slots_[kEvPrevented].tag == Tag::Boolean && e->slots_[kEvPrevented].b);
}

void defineEventClasses(Machine& m, FlashClasses& c) {
    c.eventDispatcher =
        m.defineClass("flash.events::EventDispatcher", m.builtins().object, dispatcherConstruct, nullptr);
    Traits* p = c.eventDispatcher->instanceTraits_;
    traitMethod(m, p, "addEventListener", addEventListener, 2);
    traitMethod(m, p, "removeEventListener", removeEventListener, 2);
    traitMethod(m, p, "hasEventListener", hasEventListener, 1);
    traitMethod(m, p, "willTrigger", willTrigger, 1);
    traitMethod(m, p, "dispatchEvent", dispatchEvent, 1);

    c.event = m.defineClass("flash.events::Event", m.builtins().object, eventConstruct, nullptr);
    Traits* t = c.event->instanceTraits_;
    addSlotsOf(m, t,
               {"$type", "$bubbles", "$cancelable", "$target", "$currentTarget", "$phase", "$stopped",
                "$prevented"});
    m.defineGetter(t, "type", eventSlot<kEvType>);
    m.defineGetter(t, "bubbles", eventSlot<kEvBubbles>);
    m.defineGetter(t, "cancelable", eventSlot<kEvCancelable>);
    m.defineGetter(t, "target", eventSlot<kEvTarget>);
    m.defineGetter(t, "currentTarget", eventSlot<kEvCurrentTarget>);
    m.defineGetter(t, "eventPhase", eventSlot<kEvPhase>);
    traitMethod(m, c.event->instanceTraits_, "toString", eventToString, 0);
    traitMethod(m, t, "stopPropagation", eventStop<1>, 0);
    traitMethod(m, t, "stopImmediatePropagation", eventStop<2>, 0);
    traitMethod(m, t, "preventDefault", preventDefault, 0);
    traitMethod(m, t, "isDefaultPrevented", eventSlot<kEvPrevented>, 0);
    traitMethod(m, t, "clone", eventClone, 0);
    static const std::pair<const char16_t*, const char*> kTypes[] = {
        {u"ENTER_FRAME", "enterFrame"},
        {u"EXIT_FRAME", "exitFrame"},
        {u"ADDED_TO_STAGE", "addedToStage"},
        {u"REMOVED_FROM_STAGE", "removedFromStage"},
        {u"ADDED", "added"},
        {u"REMOVED", "removed"},
        {u"COMPLETE", "complete"},
        {u"INIT", "init"},
        {u"UNLOAD", "unload"},
        {u"RESIZE", "resize"},
        {u"MOUSE_LEAVE", "mouseLeave"},
        {u"FULLSCREEN", "fullScreen"},
        {u"CHANGE", "change"},
        {u"SCROLL", "scroll"},
        {u"FRAME_CONSTRUCTED", "frameConstructed"},
        {u"ACTIVATE", "activate"},
        {u"DEACTIVATE", "deactivate"}};
    for (const auto& [name, value] : kTypes)
        c.event->dyn().set(name, m.str(value), false);

    c.mouseEvent = m.defineClass("flash.events::MouseEvent", c.event, mouseConstruct, nullptr);
    t = c.mouseEvent->instanceTraits_;
    addSlotsOf(m, t,
               {"$localX", "$localY", "$stageX", "$stageY", "$related", "$ctrl", "$alt", "$shift",
                "$buttonDown", "$delta"});
    m.defineGetter(t, "localX", eventSlot<kMouseLocalX>);
    m.defineSetter(t, "localX", setEventSlot<kMouseLocalX>);
    m.defineGetter(t, "localY", eventSlot<kMouseLocalY>);
    m.defineSetter(t, "localY", setEventSlot<kMouseLocalY>);
    m.defineGetter(t, "stageX", eventSlot<kMouseStageX>);
    m.defineGetter(t, "stageY", eventSlot<kMouseStageY>);
    m.defineGetter(t, "relatedObject", eventSlot<kMouseRelated>);
    m.defineSetter(t, "relatedObject", setEventSlot<kMouseRelated>);
    m.defineGetter(t, "ctrlKey", eventSlot<kMouseCtrl>);
    m.defineSetter(t, "ctrlKey", setEventSlot<kMouseCtrl>);
    m.defineGetter(t, "altKey", eventSlot<kMouseAlt>);
    m.defineSetter(t, "altKey", setEventSlot<kMouseAlt>);
    m.defineGetter(t, "shiftKey", eventSlot<kMouseShift>);
    m.defineSetter(t, "shiftKey", setEventSlot<kMouseShift>);
    m.defineGetter(t, "buttonDown", eventSlot<kMouseButtonDown>);
    m.defineSetter(t, "buttonDown", setEventSlot<kMouseButtonDown>);
    m.defineGetter(t, "delta", eventSlot<kMouseDelta>);
    m.defineSetter(t, "delta", setEventSlot<kMouseDelta>);
    traitMethod(m, t, "updateAfterEvent", nothing, 0);
    static const std::pair<const char16_t*, const char*> kMouse[] = {
        {u"CLICK", "click"},           {u"MOUSE_DOWN", "mouseDown"}, {u"MOUSE_UP", "mouseUp"},
        {u"MOUSE_MOVE", "mouseMove"},  {u"MOUSE_OVER", "mouseOver"}, {u"MOUSE_OUT", "mouseOut"},
        {u"ROLL_OVER", "rollOver"},    {u"ROLL_OUT", "rollOut"},     {u"DOUBLE_CLICK", "doubleClick"},
        {u"MOUSE_WHEEL", "mouseWheel"}};
    for (const auto& [name, value] : kMouse)
        c.mouseEvent->dyn().set(name, m.str(value), false);
}

} // namespace spoolmar::avm2::flash
