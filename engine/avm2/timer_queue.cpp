#include "engine/avm2/timer_queue.h"

#include <algorithm>
#include <cmath>

#include "engine/avm2/object.h"

namespace spoolmar::avm2 {

TimerQueue& timersOf(Machine& m) {
    if (!m.timers_)
        m.timers_ = std::make_unique<TimerQueue>();
    return *m.timers_;
}

uint32_t TimerQueue::add(Machine& m, Value fn, std::span<const Value> args, double delayMs, bool repeat) {
    if (timers_.size() >= kMaxTimers)
        return 0;
    if (!(delayMs >= 0) || std::isinf(delayMs))
        delayMs = 0;
    ArrayObject* list = m.newArray(args.size());
    list->elements_.assign(args.begin(), args.end());
    Timer t{nextId_++, now_ + delayMs, delayMs, repeat, m.keep(fn), m.keep(Value::object(list))};
    timers_.push_back(t);
    return t.id;
}

void TimerQueue::clear(Machine& m, uint32_t id) {
    auto it = std::find_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.id == id; });
    if (it == timers_.end())
        return;
    m.release(it->fn);
    m.release(it->args);
    timers_.erase(it);
}

void TimerQueue::runDue(Machine& m, double nowMs, const std::function<void(const Outcome&)>& report) {
    now_ = std::max(now_, nowMs);
    std::vector<Timer> due;
    for (const Timer& t : timers_)
        if (t.due <= now_)
            due.push_back(t);
    // Earliest first; the same time in the order they were made.
    std::stable_sort(due.begin(), due.end(), [](const Timer& a, const Timer& b) { return a.due < b.due; });
    for (const Timer& d : due) {
        // An earlier callback may have cleared this one.
        auto it = std::find_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.id == d.id; });
        if (it == timers_.end())
            continue;
        Value fn = m.kept(d.fn), list = m.kept(d.args);
        std::vector<Value> args;
        if (list.isObject() && list.o->kind() == ObjectKind::Array)
            args = static_cast<ArrayObject*>(list.o)->elements_;
        if (d.repeat) {
            it->due = std::max(now_, it->due + it->period);
        } else {
            // A one-shot timer ends before its callback runs, which may set a new one.
            m.release(d.fn);
            m.release(d.args);
            timers_.erase(it);
        }
        uint32_t keepFn = m.keep(fn), keepArgs = m.keep(list);
        Outcome o = m.callFunction(fn, Value::null(), args);
        m.release(keepFn);
        m.release(keepArgs);
        if (report)
            report(o);
    }
}

} // namespace spoolmar::avm2
