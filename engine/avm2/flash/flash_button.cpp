// SimpleButton's state objects: upState, overState, downState and hitTestState. A button a script
// makes (new SimpleButton(up, over, down, hit)) shows the state object the pointer puts it in as its
// one child and takes the mouse where its hitTestState covers the point; a timeline button's
// getters give what its records show in the state it is in, and a state object a script sets on it
// shows instead of its records in that state.
#include <algorithm>

#include "engine/avm2/builtins.h"
#include "engine/avm2/flash/as3_movie.h"

namespace spoolmar::avm2::flash {

namespace {

uint32_t numberOf(Machine& m, Value self) {
    As3Movie& mv = As3Movie::of(m);
    HostRecord* r = mv.record(self);
    if (!r)
        m.throwError(m.builtins().typeError, "Not a display object.", 1034);
    return uint32_t(r - &mv.recordAt(0));
}

// A state object: null, or a display object's record number + 1.
uint32_t stateArg(Machine& m, Value v) {
    As3Movie& mv = As3Movie::of(m);
    if (v.isNullish())
        return 0;
    if (!mv.record(v) || !m.isType(v, mv.classes().displayObject))
        m.throwError(m.builtins().typeError, "Type Coercion failed: a button state must be a DisplayObject.",
                     1034);
    return numberOf(m, v) + 1;
}

Value buttonConstruct(Machine& m, Value self, std::span<const Value> args) {
    As3Movie& mv = As3Movie::of(m);
    if (!self.isObject())
        return self;
    const uint32_t index = mv.record(self) ? numberOf(m, self) : mv.newRecord(self.o);
    if (InstanceId bound = mv.takeBinding(self)) {
        mv.bind(index, bound); // a timeline button: its records show its states
        return self;
    }
    uint32_t states[4];
    for (size_t k = 0; k < 4; ++k)
        states[k] = stateArg(m, arg(args, k));
    HostRecord& r = mv.recordAt(index);
    r.scriptButton = true;
    std::copy(std::begin(states), std::end(states), r.buttonStates);
    mv.addScriptButton(index);
    r.shownState = -1;
    mv.showButtonState(index, kButtonStateUp);
    return self;
}

template <int State> Value getState(Machine& m, Value self, std::span<const Value>) {
    As3Movie& mv = As3Movie::of(m);
    HostRecord& r = mv.recordAt(numberOf(m, self));
    if (r.scriptButton || r.buttonStates[State]) {
        const uint32_t s = r.buttonStates[State];
        return s ? Value::object(mv.objectOf(mv.recordAt(s - 1))) : Value::null();
    }
    // A timeline button shows its records for the state it is in as its children.
    Instance* i = mv.instanceOf(r);
    constexpr ButtonState kShown[] = {ButtonState::Up, ButtonState::Over, ButtonState::Down, ButtonState::Up};
    if (State == kButtonStateHit || !i || !i->timeline || i->buttonState != kShown[State] ||
        i->timeline->displayList.empty())
        return Value::null();
    return mv.objectFor(*i->timeline->displayList.front());
}

template <int State> Value setState(Machine& m, Value self, std::span<const Value> args) {
    As3Movie& mv = As3Movie::of(m);
    const uint32_t index = numberOf(m, self);
    const uint32_t state = stateArg(m, arg(args, 0));
    HostRecord& r = mv.recordAt(index);
    if (!r.scriptButton) {
        r.buttonStates[State] = state == index + 1 ? 0 : state;
        mv.addTimelineButton(index);
        mv.showTimelineButtonStates();
        return Value();
    }
    r.buttonStates[State] = state;
    if (State == r.shownState) {
        r.shownState = -1; // shown again
        mv.showButtonState(index, State);
    }
    return Value();
}

} // namespace

void As3Movie::showButtonState(uint32_t record, int state) {
    HostRecord& b = records_[record];
    if (state == b.shownState || state < 0 || state >= kButtonStateHit)
        return;
    const uint32_t before = b.shownState >= 0 ? b.buttonStates[b.shownState] : 0;
    const uint32_t after = b.buttonStates[state];
    b.shownState = state;
    if (before == after && before)
        return;
    if (before) {
        HostRecord& old = records_[before - 1];
        const bool mine = old.offParent == record + 1 ||
                          (instanceOf(old) && instanceOf(b) && instanceOf(old)->parent == instanceOf(b));
        if (mine)
            detach(before - 1);
    }
    if (after && after - 1 != record)
        attach(records_[record], after - 1, -1);
}

void As3Movie::addTimelineButton(uint32_t record) {
    if (std::find(timelineButtons_.begin(), timelineButtons_.end(), record) == timelineButtons_.end())
        timelineButtons_.push_back(record);
}

void As3Movie::followTimelineButtons() {
    if (timelineButtons_.empty())
        return;
    RunningMovie r(this);
    runOutcome(inEntry([this] { showTimelineButtonStates(); }), "A button's state");
}

void As3Movie::showTimelineButtonStates() {
    for (size_t n = 0; n < timelineButtons_.size(); ++n) {
        const uint32_t k = timelineButtons_[n];
        Instance* b = instanceOf(records_[k]);
        if (!b || !b->timeline)
            continue;
        const int state = b->buttonState == ButtonState::Over   ? kButtonStateOver
                          : b->buttonState == ButtonState::Down ? kButtonStateDown
                                                                : kButtonStateUp;
        const uint32_t want = records_[k].buttonStates[state];
        // A change of state rebuilds the button's children: the object shown before may be gone.
        const uint32_t shown = records_[k].shownOverride;
        Instance* standing = shown ? instanceOf(records_[shown - 1]) : nullptr;
        const bool held = standing && standing->parent == b;
        if (shown != want || !held) {
            if (held)
                detach(shown - 1);
            records_[k].shownOverride = 0;
            if (want) {
                attach(records_[k], want - 1, -1);
                records_[k].shownOverride = want;
            }
        }
        if (Instance* button = instanceOf(records_[k]))
            for (const auto& child : button->timeline->displayList)
                if (!child->dynamic)
                    child->visible = want == 0;
    }
}

bool As3Movie::hasHitState(const Instance& button) const {
    auto it = byInstance_.find(button.id);
    return it != byInstance_.end() && records_[it->second].buttonStates[kButtonStateHit] != 0;
}

InstanceId As3Movie::buttonUnderMouse(InstanceId byOwnHitArea) {
    if (timelineButtons_.empty())
        return byOwnHitArea;
    if (const Instance* over = input_.over ? player_.find(input_.over) : nullptr;
        over && over->isButton() && hasHitState(*over))
        return over->id;
    const Instance* own = byOwnHitArea ? player_.find(byOwnHitArea) : nullptr;
    return own && hasHitState(*own) ? 0 : byOwnHitArea;
}

bool As3Movie::isScriptButton(const Instance& i) const {
    auto it = byInstance_.find(i.id);
    return it != byInstance_.end() && records_[it->second].scriptButton;
}

bool As3Movie::scriptButtonHit(Instance& button, Point stage) {
    auto it = byInstance_.find(button.id);
    if (it == byInstance_.end())
        return false;
    const uint32_t h = records_[it->second].buttonStates[kButtonStateHit];
    if (!h || h - 1 == it->second)
        return false;
    HostRecord& hit = records_[h - 1];
    if (Instance* shown = instanceOf(hit))
        return coversAt(*shown, stage);
    // Off the list, as a hit state usually is: its drawing, placed in the button.
    auto shape = hit.drawing.shape();
    if (!shape)
        return false;
    const Matrix m = stageMatrixOf(button) * hit.offStage.matrix;
    if (drawingHit_)
        return drawingHit_(*shape, m, stage);
    const Point local = m.inverted().apply(stage);
    const Rect& r = shape->bounds;
    return local.x >= r.xmin && local.x <= r.xmax && local.y >= r.ymin && local.y <= r.ymax;
}

// Each script-made button on the list shows over while the pointer is on it, down while the button
// went down on it and is held there, up otherwise (and always, disabled).
void As3Movie::followScriptButtons() {
    for (uint32_t k : scriptButtons_) {
        Instance* i = instanceOf(records_[k]);
        if (!i)
            continue;
        const InteractiveFlags& f = records_[k].interactive;
        int state = kButtonStateUp;
        if (f.enabled && f.mouseEnabled && input_.over == i->id)
            state = input_.buttonDown && input_.pressed == i->id ? kButtonStateDown : kButtonStateOver;
        showButtonState(k, state);
    }
}

void defineButtonStates(Machine& m, FlashClasses& c) {
    c.simpleButton->construct_ = buttonConstruct;
    Traits* t = c.simpleButton->instanceTraits_;
    m.defineGetter(t, "upState", getState<kButtonStateUp>);
    m.defineSetter(t, "upState", setState<kButtonStateUp>);
    m.defineGetter(t, "overState", getState<kButtonStateOver>);
    m.defineSetter(t, "overState", setState<kButtonStateOver>);
    m.defineGetter(t, "downState", getState<kButtonStateDown>);
    m.defineSetter(t, "downState", setState<kButtonStateDown>);
    m.defineGetter(t, "hitTestState", getState<kButtonStateHit>);
    m.defineSetter(t, "hitTestState", setState<kButtonStateHit>);
}

} // namespace spoolmar::avm2::flash
