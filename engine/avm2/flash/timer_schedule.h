// TimerSchedule: the running flash.utils.Timer objects of a movie and when each falls due, in the
// movie's own milliseconds. A timer fires at most once a tick (a delay shorter than a frame fires
// each frame), so what is due is asked once a tick.
//
//   schedule.start(timer, now + delay);
//   for (uint32_t t : schedule.due(now)) { fire(t); schedule.reschedule(t, delay); }
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace spoolmar::avm2::flash {

class TimerSchedule {
public:
    // Timers that may run at once; starting one more is refused.
    static constexpr size_t kMaxRunning = 10000;

    // (Re)starts a timer to fall due at `due`; false when too many run.
    bool start(uint32_t timer, double due);
    void stop(uint32_t timer);
    bool running(uint32_t timer) const;
    // The running timers due at `now`, earliest first (equal times in the order they were started).
    std::vector<uint32_t> due(double now) const;
    // A timer that fired falls due again `delay` after it last fell due.
    void reschedule(uint32_t timer, double delay);
    size_t size() const { return entries_.size(); }

private:
    struct Entry {
        uint32_t timer = 0;
        double due = 0;
        uint64_t order = 0;
    };
    std::vector<Entry> entries_;
    uint64_t started_ = 0;
};

} // namespace spoolmar::avm2::flash
