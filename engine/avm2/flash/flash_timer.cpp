// flash.utils.Timer and TimerEvent: timers run on the movie's own time (ticks at its frame rate),
// each firing at most once a tick, from the TimerSchedule the movie keeps.
#include <cmath>

#include "engine/avm2/builtins.h"
#include "engine/avm2/flash/as3_movie.h"
#include "engine/avm2/flash/flash_args.h"

namespace spoolmar::avm2::flash {

namespace {

// A Timer's slots.
enum TimerSlot : uint32_t { kTimerDelay, kTimerRepeat, kTimerCount, kTimerSlots };

Object* timerObject(Machine& m, Value self) {
    if (!self.isObject() || self.o->slots_.size() < kTimerSlots)
        m.throwError(m.builtins().typeError, "Not a Timer.", 1034);
    return self.o;
}

uint32_t timerRecord(Machine& m, Value self) {
    As3Movie& movie = As3Movie::of(m);
    timerObject(m, self);
    if (HostRecord* r = movie.record(self))
        return uint32_t(r - &movie.recordAt(0));
    return movie.newRecord(self.o);
}

double delayArg(Machine& m, Value v) {
    const double d = m.toNumber(v);
    if (!std::isfinite(d) || d < 0)
        m.throwError(m.builtins().rangeError, "The Timer delay specified is out of range.", 2066);
    return d;
}

Value timerConstruct(Machine& m, Value self, std::span<const Value> args) {
    Object* o = timerObject(m, self);
    timerRecord(m, self);
    o->slots_[kTimerDelay] = Value::number(delayArg(m, arg(args, 0)));
    o->slots_[kTimerRepeat] = Value::integer(args.size() > 1 ? std::max(0, m.toInt32(args[1])) : 0);
    o->slots_[kTimerCount] = Value::integer(0);
    return self;
}

void startTimer(Machine& m, Value self) {
    As3Movie& movie = As3Movie::of(m);
    const uint32_t r = timerRecord(m, self);
    const double delay = m.toNumber(timerObject(m, self)->slots_[kTimerDelay]);
    if (!movie.timers().start(r, movie.clock() + delay))
        movie.lacks("more than " + std::to_string(TimerSchedule::kMaxRunning) + " running Timers");
}

Value timerStart(Machine& m, Value self, std::span<const Value>) {
    As3Movie& movie = As3Movie::of(m);
    if (!movie.timers().running(timerRecord(m, self)))
        startTimer(m, self);
    return Value();
}

Value timerStop(Machine& m, Value self, std::span<const Value>) {
    As3Movie::of(m).timers().stop(timerRecord(m, self));
    return Value();
}

Value timerReset(Machine& m, Value self, std::span<const Value>) {
    timerStop(m, self, {});
    timerObject(m, self)->slots_[kTimerCount] = Value::integer(0);
    return Value();
}

Value timerRunning(Machine& m, Value self, std::span<const Value>) {
    return Value::boolean(As3Movie::of(m).timers().running(timerRecord(m, self)));
}

template <uint32_t Slot> Value timerSlot(Machine& m, Value self, std::span<const Value>) {
    return timerObject(m, self)->slots_[Slot];
}

Value setDelay(Machine& m, Value self, std::span<const Value> args) {
    timerObject(m, self)->slots_[kTimerDelay] = Value::number(delayArg(m, arg(args, 0)));
    // A running timer starts its wait again with the new delay.
    if (As3Movie::of(m).timers().running(timerRecord(m, self)))
        startTimer(m, self);
    return Value();
}

Value setRepeatCount(Machine& m, Value self, std::span<const Value> args) {
    Object* o = timerObject(m, self);
    o->slots_[kTimerRepeat] = Value::integer(std::max(0, m.toInt32(arg(args, 0))));
    const int repeat = o->slots_[kTimerRepeat].i;
    if (repeat > 0 && o->slots_[kTimerCount].i >= repeat)
        timerStop(m, self, {});
    return Value();
}

Value timerEventConstruct(Machine& m, Value self, std::span<const Value> args) {
    initEvent(m, self, args, false);
    return self;
}

Value nothing(Machine&, Value, std::span<const Value>) {
    return Value();
}

} // namespace

double As3Movie::clock() const {
    return clockMs_;
}

// Each timer due now fires once: currentCount goes up, TIMER goes to it, and TIMER_COMPLETE after
// its last repeat.
void As3Movie::runTimers() {
    for (uint32_t t : timers_.due(clock())) {
        if (!timers_.running(t))
            continue; // an earlier one's listener stopped it
        Object* o = objectOf(records_[t]);
        if (o->slots_.size() < kTimerSlots) {
            timers_.stop(t);
            continue;
        }
        const int count = o->slots_[kTimerCount].i + 1;
        const int repeat = o->slots_[kTimerRepeat].i;
        o->slots_[kTimerCount] = Value::integer(count);
        timers_.reschedule(t, machine_->toNumber(o->slots_[kTimerDelay]));
        const bool done = repeat > 0 && count >= repeat;
        if (done)
            timers_.stop(t);
        runOutcome(inEntry([&] {
                       Value target = Value::object(o);
                       auto send = [&](const char* type) {
                           Value event = machine_->construct(Value::object(classes_.timerEvent),
                                                             std::vector<Value>{machine_->str(type)});
                           dispatch(target, event, false);
                       };
                       send("timer");
                       if (done)
                           send("timerComplete");
                   }),
                   "A Timer");
    }
}

void defineTimerClasses(Machine& m, FlashClasses& c) {
    c.timer = m.defineClass("flash.utils::Timer", c.eventDispatcher, timerConstruct, nullptr);
    Traits* t = c.timer->instanceTraits_;
    addSlotsOf(m, t, {"$delay", "$repeatCount", "$currentCount"});
    m.defineGetter(t, "delay", timerSlot<kTimerDelay>);
    m.defineSetter(t, "delay", setDelay);
    m.defineGetter(t, "repeatCount", timerSlot<kTimerRepeat>);
    m.defineSetter(t, "repeatCount", setRepeatCount);
    m.defineGetter(t, "currentCount", timerSlot<kTimerCount>);
    m.defineGetter(t, "running", timerRunning);
    traitMethod(m, t, "start", timerStart, 0);
    traitMethod(m, t, "stop", timerStop, 0);
    traitMethod(m, t, "reset", timerReset, 0);

    c.timerEvent = m.defineClass("flash.events::TimerEvent", c.event, timerEventConstruct, nullptr);
    traitMethod(m, c.timerEvent->instanceTraits_, "updateAfterEvent", nothing, 0);
    c.timerEvent->dyn().set(u"TIMER", m.str("timer"), false);
    c.timerEvent->dyn().set(u"TIMER_COMPLETE", m.str("timerComplete"), false);
}

} // namespace spoolmar::avm2::flash
