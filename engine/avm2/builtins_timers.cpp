// flash.utils setTimeout, setInterval, clearTimeout and clearInterval over the machine's timer queue.
#include "engine/avm2/builtins.h"
#include "engine/avm2/timer_queue.h"

namespace spoolmar::avm2 {
namespace {

Value start(Machine& m, std::span<const Value> args, bool repeat) {
    Value fn = arg(args, 0);
    if (!fn.isObject() || (fn.o->kind() != ObjectKind::Function && fn.o->kind() != ObjectKind::Class))
        m.throwError(m.builtins().typeError, "The closure given to a timer is not a function.", 1034);
    double delay = m.toNumber(arg(args, 1));
    uint32_t id =
        timersOf(m).add(m, fn, args.size() > 2 ? args.subspan(2) : std::span<const Value>(), delay, repeat);
    if (!id)
        m.stop("it started more than " + std::to_string(kMaxTimers) + " timers");
    return Value::uinteger(id);
}

Value setTimeoutFn(Machine& m, Value, std::span<const Value> args) {
    return start(m, args, false);
}
Value setIntervalFn(Machine& m, Value, std::span<const Value> args) {
    return start(m, args, true);
}
Value clearFn(Machine& m, Value, std::span<const Value> args) {
    timersOf(m).clear(m, m.toUInt32(arg(args, 0)));
    return Value();
}

} // namespace

void registerTimerBuiltins(Machine& m) {
    m.defineGlobal("flash.utils::setTimeout", Value::object(m.newNative("setTimeout", setTimeoutFn, 2)));
    m.defineGlobal("flash.utils::setInterval", Value::object(m.newNative("setInterval", setIntervalFn, 2)));
    m.defineGlobal("flash.utils::clearTimeout", Value::object(m.newNative("clearTimeout", clearFn, 1)));
    m.defineGlobal("flash.utils::clearInterval", Value::object(m.newNative("clearInterval", clearFn, 1)));
}

} // namespace spoolmar::avm2
