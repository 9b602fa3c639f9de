// TimerQueue: callbacks due at a time of the movie (setTimeout, setInterval, and whatever else a
// class schedules by time), run by the frame cycle. Time is what the embedder says it is
// (milliseconds of the movie, which a paused or stepped movie does not advance); a repeating entry
// runs at most once a tick and is then due again a period later.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "engine/avm2/machine.h"

namespace spoolmar::avm2 {

// Timers alive at once (an interval made every frame and never cleared stops at this many).
inline constexpr size_t kMaxTimers = 1000;

class TimerQueue {
public:
    // Schedules `fn(args...)` `delayMs` after now, again each `delayMs` when `repeat`. Returns the
    // timer's id (from 1), or 0 when too many are alive. The function and arguments are kept alive
    // by the machine until the timer ends.
    uint32_t add(Machine& m, Value fn, std::span<const Value> args, double delayMs, bool repeat);
    // Ends a timer; ids not alive are ignored.
    void clear(Machine& m, uint32_t id);
    // Runs every timer due at `nowMs`, each as an entry of its own; `report` hears each outcome.
    void runDue(Machine& m, double nowMs, const std::function<void(const Outcome&)>& report = {});
    double now() const { return now_; }
    size_t size() const { return timers_.size(); }

private:
    struct Timer {
        uint32_t id;
        double due, period;
        bool repeat;
        uint32_t fn, args; // kept values: the function and an Array of its arguments
    };
    std::vector<Timer> timers_;
    double now_ = 0;
    uint32_t nextId_ = 1;
};

// The machine's queue, made on first use.
TimerQueue& timersOf(Machine& m);

} // namespace spoolmar::avm2
