#include "timer_schedule.h"

#include <algorithm>

namespace spoolmar::avm2::flash {

namespace {
// Times are sums of frame lengths: a timer due within this of now is due.
constexpr double kSlackMs = 1e-6;
} // namespace

bool TimerSchedule::start(uint32_t timer, double due) {
    stop(timer);
    if (entries_.size() >= kMaxRunning)
        return false;
    entries_.push_back({timer, due, started_++});
    return true;
}

void TimerSchedule::stop(uint32_t timer) {
    std::erase_if(entries_, [&](const Entry& e) { return e.timer == timer; });
}

bool TimerSchedule::running(uint32_t timer) const {
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.timer == timer; });
}

std::vector<uint32_t> TimerSchedule::due(double now) const {
    std::vector<Entry> ready;
    for (const Entry& e : entries_)
        if (e.due <= now + kSlackMs)
            ready.push_back(e);
    std::sort(ready.begin(), ready.end(), [](const Entry& a, const Entry& b) {
        return a.due != b.due ? a.due < b.due : a.order < b.order;
    });
    std::vector<uint32_t> out;
    out.reserve(ready.size());
    for (const Entry& e : ready)
        out.push_back(e.timer);
    return out;
}

void TimerSchedule::reschedule(uint32_t timer, double delay) {
    for (Entry& e : entries_)
        if (e.timer == timer)
            e.due += std::max(0.0, delay);
}

} // namespace spoolmar::avm2::flash
