// The mouse of an ActionScript 3 movie: which interactive object is under the pointer (with
// mouseEnabled, mouseChildren and hitArea), and the MouseEvents it hears as the pointer moves, the
// button goes down and up and the wheel turns.
#include <algorithm>
#include <cmath>

#include "engine/avm2/flash/as3_movie.h"
#include "engine/avm2/flash/as3_text_fields.h"
#include "engine/player/instance_geometry.h"

namespace spoolmar::avm2::flash {

namespace {

constexpr int kMaxNesting = 64;
// Masks one question of the pointer looks at, at most (see passesMasks).
constexpr int kMaxMaskTests = 4096;

// Whether an instance counts for the pointer: shown, and not a mask (what masks shows nothing).
bool takesPointer(const Instance& i) {
    return i.visible && !i.clipDepth && !i.masking;
}

// Points reach scripts in whole twips, as the player's own coordinates are.
Point inTwips(Point p) {
    return {std::round(p.x), std::round(p.y)};
}

} // namespace

InteractiveFlags As3Movie::flagsOf(const Instance& i) const {
    auto it = byInstance_.find(i.id);
    return it == byInstance_.end() ? InteractiveFlags{} : records_[it->second].interactive;
}

bool As3Movie::showsAt(Instance& i, Point stage) {
    const Matrix placed = stageMatrixOf(i);
    if (!insideScrollWindow(i, placed, stage))
        return false;
    if (i.opaqueBackground) {
        const Rect* window = scrollWindowOf(i);
        const Rect b = window ? Rect{0, window->width(), 0, window->height()} : localBounds(i);
        const Point local = placed.inverted().apply(stage);
        if (b.xmin < b.xmax && b.ymin < b.ymax && local.x >= b.xmin && local.x < b.xmax &&
            local.y >= b.ymin && local.y < b.ymax)
            return true;
    }
    if ((!i.timeline || i.isButton()) && shapeHit_ && shapeHit_(i, stage))
        return true;
    auto it = byInstance_.find(i.id);
    if (it == byInstance_.end())
        return false;
    auto shape = records_[it->second].drawing.shape();
    if (!shape)
        return false;
    const Matrix m = contentMatrix(i, placed);
    if (drawingHit_)
        return drawingHit_(*shape, m, stage);
    const Point local = m.inverted().apply(stage);
    const Rect& b = shape->bounds;
    return local.x >= b.xmin && local.x <= b.xmax && local.y >= b.ymin && local.y <= b.ymax;
}

bool As3Movie::passesMasks(const Instance& i, Point stage, int nesting) {
    if (nesting > kMaxNesting)
        return false;
    // A mask's own script masks are not asked (they may lead back), and past kMaxMaskTests masks in one
    // question masks cover everything: masks over masks are asked again for each object they mask.
    auto covers = [&](Instance& mask) {
        if (++maskTests_ > kMaxMaskTests)
            return true;
        ++insideMask_;
        const bool shown = coversAt(mask, stage, nesting + 1);
        --insideMask_;
        return shown;
    };
    if (const Instance* clip = clipMaskOf(i))
        if (Instance* mask = player_.find(clip->id); mask && !covers(*mask))
            return false;
    if (i.maskedBy && insideMask_ == 0)
        if (Instance* mask = player_.find(i.maskedBy); mask && mask != &i && !covers(*mask))
            return false;
    return true;
}

bool As3Movie::reachableAt(const Instance& i, Point stage) {
    maskTests_ = 0;
    int guard = 0;
    for (const Instance* c = &i; c->parent && guard < 256; c = c->parent, ++guard)
        if (!insideScrollWindow(*c->parent, stageMatrixOf(*c->parent), stage) || !passesMasks(*c, stage, 0))
            return false;
    return true;
}

bool As3Movie::coversAt(Instance& i, Point stage, int nesting) {
    if (nesting == 0 && insideMask_ == 0)
        maskTests_ = 0;
    if (nesting > kMaxNesting || !insideScrollWindow(i, stageMatrixOf(i), stage))
        return false;
    if (showsAt(i, stage))
        return true;
    if (!i.timeline || i.isButton())
        return false;
    for (const auto& child : i.timeline->displayList)
        if (takesPointer(*child) && passesMasks(*child, stage, nesting + 1) &&
            coversAt(*child, stage, nesting + 1))
            return true;
    return false;
}

// The topmost interactive object within a container that takes the mouse at the point. A hit on
// what an object that takes no mouse shows (mouseEnabled false) falls through to what lies below.
Instance* As3Movie::resolveTarget(Instance& owner, Point stage, int nesting) {
    if (!owner.visible || !owner.timeline || nesting > kMaxNesting ||
        !insideScrollWindow(owner, stageMatrixOf(owner), stage))
        return nullptr;
    const InteractiveFlags flags = flagsOf(owner);
    if (flags.hitAreaOf)
        return nullptr;
    Instance* area = nullptr;
    if (flags.hitArea)
        area = instanceOf(records_[flags.hitArea - 1]);
    if (!flags.mouseChildren && !area)
        return flags.mouseEnabled && coversAt(owner, stage) ? &owner : nullptr;
    if (flags.mouseChildren) {
        auto& list = owner.timeline->displayList;
        for (size_t k = list.size(); k-- > 0;) {
            Instance& c = *list[k];
            if (!takesPointer(c) || !passesMasks(c, stage, nesting + 1))
                continue;
            if (isScriptButton(c)) {
                if (flagsOf(c).mouseEnabled && scriptButtonHit(c, stage))
                    return &c;
            } else if (c.isButton() || c.kind() == CharacterKind::EditText) {
                // A hitTestState a script gave a timeline button takes the mouse instead of its own.
                const bool hit = hasHitState(c) ? scriptButtonHit(c, stage) : showsAt(c, stage);
                if (flagsOf(c).mouseEnabled && hit)
                    return &c;
            } else if (c.timeline) {
                if (Instance* inner = resolveTarget(c, stage, nesting + 1))
                    return inner;
            } else if (!area && flags.mouseEnabled && showsAt(c, stage)) {
                return &owner;
            }
        }
    }
    if (area)
        return flags.mouseEnabled && coversAt(*area, stage) ? &owner : nullptr;
    // The document class's own drawing takes no mouse: the stage does.
    if (!flags.mouseChildren || &owner == &player_.root())
        return nullptr;
    return flags.mouseEnabled && showsAt(owner, stage) ? &owner : nullptr;
}

Instance* As3Movie::targetAt(Point stage) {
    maskTests_ = 0;
    return resolveTarget(player_.root(), stage, 0);
}

void As3Movie::sendMouse(const char* type, InstanceId target, Point stage, bool bubbles, InstanceId related,
                         int delta) {
    Instance* t = target ? player_.find(target) : nullptr;
    if (target && !t)
        return; // gone meanwhile
    Value to = t ? objectFor(*t) : stageObject();
    if (to.isNullish())
        return;
    Machine::TempRoot keepTarget(*machine_, to);
    Instance* r = related ? player_.find(related) : nullptr;
    Value relatedObject = r ? objectFor(*r) : Value::null();
    Machine::TempRoot keepRelated(*machine_, relatedObject);
    Value event = machine_->construct(Value::object(classes_.mouseEvent),
                                      std::vector<Value>{machine_->str(type), Value::boolean(bubbles)});
    Machine::TempRoot keep(*machine_, event);
    auto& slots = event.o->slots_;
    if (slots.size() < kMouseSlots)
        return;
    t = target ? player_.find(target) : nullptr;
    const Point local = inTwips(t ? stageMatrixOf(*t).inverted().apply(stage) : stage);
    slots[kMouseLocalX] = Value::number(local.x / 20);
    slots[kMouseLocalY] = Value::number(local.y / 20);
    slots[kMouseStageX] = Value::number(stage.x / 20);
    slots[kMouseStageY] = Value::number(stage.y / 20);
    slots[kMouseRelated] = relatedObject;
    slots[kMouseCtrl] = Value::boolean(input_.ctrl);
    slots[kMouseAlt] = Value::boolean(input_.alt);
    slots[kMouseShift] = Value::boolean(input_.shift);
    slots[kMouseButtonDown] = Value::boolean(input_.buttonDown);
    slots[kMouseDelta] = Value::integer(delta);
    dispatch(to, event);
}

// The pointer left one object for another: MOUSE_OUT to the old one, ROLL_OUT to it and each parent
// the pointer left (nearest first), ROLL_OVER to each parent it entered and the new one (outermost
// first), MOUSE_OVER to the new one.
void As3Movie::overChanged(InstanceId now, Point stage) {
    const InstanceId old = input_.over;
    if (old == now)
        return;
    input_.over = now;
    auto chain = [&](InstanceId id) {
        std::vector<InstanceId> out;
        for (const Instance* i = id ? player_.find(id) : nullptr; i && out.size() < 256; i = i->parent)
            out.push_back(i->id);
        return out;
    };
    const std::vector<InstanceId> left = chain(old), entered = chain(now);
    auto in = [](const std::vector<InstanceId>& v, InstanceId id) {
        return std::find(v.begin(), v.end(), id) != v.end();
    };
    if (old)
        sendMouse("mouseOut", old, stage, true, now);
    for (InstanceId id : left)
        if (!in(entered, id))
            sendMouse("rollOut", id, stage, false, now);
    for (auto it = entered.rbegin(); it != entered.rend(); ++it)
        if (!in(left, *it))
            sendMouse("rollOver", *it, stage, false, old);
    if (now)
        sendMouse("mouseOver", now, stage, true, old);
}

void As3Movie::pointerMoved(Point at) {
    const Point stage = inTwips(at);
    RunningMovie r(this);
    machine_->beginTick();
    input_.pointer = stage;
    input_.pointerKnown = true;
    runOutcome(inEntry([&] {
                   Instance* hit = targetAt(stage);
                   const InstanceId id = hit ? hit->id : 0;
                   overChanged(id, stage);
                   followScriptButtons();
                   sendMouse("mouseMove", id, stage, true, 0);
               }),
               "A mouse event");
}

void As3Movie::pointerWheel(int delta, Point at) {
    const Point stage = inTwips(at);
    RunningMovie r(this);
    machine_->beginTick();
    uint32_t field = As3TextFields::kNone;
    runOutcome(inEntry([&] {
                   Instance* hit = targetAt(stage);
                   sendMouse("mouseWheel", hit ? hit->id : 0, stage, true, 0, delta);
                   // A text field under the pointer scrolls a line a step, up for a positive delta.
                   if (hit = targetAt(stage); hit)
                       if (auto it = byInstance_.find(hit->id); it != byInstance_.end())
                           field = it->second;
               }),
               "A mouse event");
    if (field != As3TextFields::kNone && text_->scrollBy(field, -delta))
        fieldScrolled(field);
}

void As3Movie::pointerButton(bool down, Point at) {
    const Point stage = inTwips(at);
    RunningMovie r(this);
    machine_->beginTick();
    input_.pointer = stage;
    input_.pointerKnown = true;
    runOutcome(inEntry([&] {
                   Instance* hit = targetAt(stage);
                   const InstanceId id = hit ? hit->id : 0;
                   overChanged(id, stage);
                   input_.buttonDown = down;
                   if (down)
                       input_.pressed = id;
                   followScriptButtons();
                   if (down) {
                       input_.pressed = id;
                       focusByMouse(id);
                       sendMouse("mouseDown", id, stage, true, 0);
                       return;
                   }
                   sendMouse("mouseUp", id, stage, true, 0);
                   const bool same = input_.pressed == id;
                   input_.pressed = 0;
                   if (!same)
                       return;
                   const Instance* t = id ? player_.find(id) : nullptr;
                   const bool twice = input_.doubleClickNext && t && flagsOf(*t).doubleClickEnabled;
                   input_.doubleClickNext = false;
                   sendMouse(twice ? "doubleClick" : "click", id, stage, true, 0);
               }),
               "A mouse event");
}

// A press on an interactive object gives it the focus: MOUSE_FOCUS_CHANGE to the object that has it
// (or the stage), which may prevent it, then FOCUS_OUT and FOCUS_IN. A press on the stage leaves the
// focus where it is.
void As3Movie::focusByMouse(InstanceId pressed) {
    Instance* i = pressed ? player_.find(pressed) : nullptr;
    if (!i)
        return;
    Value to = objectFor(*i);
    HostRecord* r = record(to);
    if (!r)
        return;
    const uint32_t number = uint32_t(r - records_.data()) + 1;
    if (number == input_.focus)
        return;
    Machine::TempRoot keep(*machine_, to);
    Value from = input_.focus ? Value::object(objectOf(records_[input_.focus - 1])) : stageObject();
    if (from.isObject()) {
        Value event = machine_->construct(Value::object(classes_.focusEvent),
                                          std::vector<Value>{machine_->str("mouseFocusChange"),
                                                             Value::boolean(true), Value::boolean(true), to});
        if (!dispatch(from, event)) {
            keyboardToFocus(); // a field pressed does not keep the keyboard either
            return;
        }
    }
    setFocus(number);
}

void As3Movie::pointerLeft() {
    RunningMovie r(this);
    machine_->beginTick();
    input_.pointerKnown = false;
    runOutcome(inEntry([&] {
                   overChanged(0, input_.pointer);
                   followScriptButtons();
                   if (!stage_)
                       return;
                   Value event = machine_->construct(Value::object(classes_.event),
                                                     std::vector<Value>{machine_->str("mouseLeave")});
                   dispatch(Value::object(stage_), event, false);
               }),
               "MOUSE_LEAVE");
}

bool As3Movie::handAt(Point stage) {
    Instance* hit = targetAt(stage);
    for (const Instance* i = hit; i; i = i->parent) {
        const InteractiveFlags f = flagsOf(*i);
        if (i->isButton() || isScriptButton(*i))
            return f.useHandCursor && f.enabled;
        if (f.buttonMode && f.useHandCursor)
            return true;
    }
    return false;
}

bool As3Movie::buttonFollowsMouse(InstanceId button) {
    const Instance* i = player_.find(button);
    return i && flagsOf(*i).enabled && flagsOf(*i).mouseEnabled;
}

} // namespace spoolmar::avm2::flash
