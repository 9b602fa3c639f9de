// The built-in Date, in the local time of the machine.
#include "builtins.h"
#include "script_strings.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>

namespace spoolmar::script {

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

double num(ScriptMachine& m, std::span<const Value> args, std::size_t i) {
    return m.toNumber(arg(args, i));
}

// ------------------------------------------------------------------ Date (local time of the machine)

double nowMs() {
    using namespace std::chrono;
    return static_cast<double>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}
Object* thisDate(const Value& self) {
    Object* o = self.asObject();
    return o && o->kind() == ObjectKind::Date ? o : nullptr;
}
double dateValue(const Value& self) {
    Object* d = thisDate(self);
    return d && d->primitive.isNumber() ? d->primitive.asNumber() : kNaN;
}
struct Fields {
    double year, month, day, hours, minutes, seconds, ms, weekday;
};
bool breakDown(double t, bool utc, Fields& f) {
    if (!std::isfinite(t) || std::fabs(t) > 8.64e15)
        return false;
    double secs = std::floor(t / 1000);
    std::time_t tt = static_cast<std::time_t>(secs);
    std::tm tm{};
    if (utc ? !gmtime_r(&tt, &tm) : !localtime_r(&tt, &tm))
        return false;
    f = {static_cast<double>(tm.tm_year + 1900),
         static_cast<double>(tm.tm_mon),
         static_cast<double>(tm.tm_mday),
         static_cast<double>(tm.tm_hour),
         static_cast<double>(tm.tm_min),
         static_cast<double>(tm.tm_sec),
         t - secs * 1000,
         static_cast<double>(tm.tm_wday)};
    return true;
}
double compose(const Fields& f, bool utc) {
    for (double v : {f.year, f.month, f.day, f.hours, f.minutes, f.seconds, f.ms})
        if (!std::isfinite(v) || std::fabs(v) > 1e9)
            return kNaN;
    std::tm tm{};
    double months = f.year * 12 + f.month;
    double y = std::floor(months / 12);
    tm.tm_year = static_cast<int>(y) - 1900;
    tm.tm_mon = static_cast<int>(months - y * 12);
    tm.tm_mday = 1;
    tm.tm_isdst = -1;
    std::time_t base = utc ? timegm(&tm) : std::mktime(&tm);
    return static_cast<double>(base) * 1000 +
           ((f.day - 1) * 86400 + f.hours * 3600 + f.minutes * 60 + f.seconds) * 1000 + f.ms;
}
SPOOLMAR_NATIVE(dateCtor) {
    Object* d = m.makeObject(ObjectKind::Date, m.protoOf("Date"));
    if (args.empty()) {
        d->primitive = Value(nowMs());
    } else if (args.size() == 1) {
        d->primitive = Value(num(m, args, 0));
    } else {
        Fields f{num(m, args, 0),
                 num(m, args, 1),
                 args.size() > 2 ? num(m, args, 2) : 1,
                 args.size() > 3 ? num(m, args, 3) : 0,
                 args.size() > 4 ? num(m, args, 4) : 0,
                 args.size() > 5 ? num(m, args, 5) : 0,
                 args.size() > 6 ? num(m, args, 6) : 0,
                 0};
        if (f.year >= 0 && f.year < 100)
            f.year += 1900;
        d->primitive = Value(compose(f, false));
    }
    if (!self.isObject() || self.asObject()->proto() != m.protoOf("Date"))
        return Value(m.toString(Value(d)));
    return Value(d);
}
#define SPOOLMAR_DATE_GET(name, field, utc)                                                                  \
    SPOOLMAR_NATIVE(name) {                                                                                  \
        Fields f;                                                                                            \
        if (!breakDown(dateValue(self), utc, f))                                                             \
            return Value(kNaN);                                                                              \
        return Value(f.field);                                                                               \
    }
SPOOLMAR_DATE_GET(dateGetFullYear, year, false)
SPOOLMAR_DATE_GET(dateGetMonth, month, false)
SPOOLMAR_DATE_GET(dateGetDate, day, false)
SPOOLMAR_DATE_GET(dateGetDay, weekday, false)
SPOOLMAR_DATE_GET(dateGetHours, hours, false)
SPOOLMAR_DATE_GET(dateGetMinutes, minutes, false)
SPOOLMAR_DATE_GET(dateGetSeconds, seconds, false)
SPOOLMAR_DATE_GET(dateGetMilliseconds, ms, false)
SPOOLMAR_DATE_GET(dateGetUTCFullYear, year, true)
SPOOLMAR_DATE_GET(dateGetUTCMonth, month, true)
SPOOLMAR_DATE_GET(dateGetUTCDate, day, true)
SPOOLMAR_DATE_GET(dateGetUTCDay, weekday, true)
SPOOLMAR_DATE_GET(dateGetUTCHours, hours, true)
SPOOLMAR_DATE_GET(dateGetUTCMinutes, minutes, true)
SPOOLMAR_DATE_GET(dateGetUTCSeconds, seconds, true)
SPOOLMAR_NATIVE(dateGetYear) {
    Fields f;
    return breakDown(dateValue(self), false, f) ? Value(f.year - 1900) : Value(kNaN);
}
SPOOLMAR_NATIVE(dateGetTime) {
    return Value(dateValue(self));
}
SPOOLMAR_NATIVE(dateSetTime) {
    if (Object* d = thisDate(self))
        d->primitive = Value(num(m, args, 0));
    return Value(dateValue(self));
}
SPOOLMAR_NATIVE(dateGetTimezoneOffset) {
    Fields local, utc;
    double t = dateValue(self);
    if (!breakDown(t, false, local) || !breakDown(t, true, utc))
        return Value(kNaN);
    return Value((compose(utc, true) - compose(local, true)) / 60000);
}
// Setters share one shape: replace some fields, compose again.
template <int First>
Value setFields(ScriptMachine& m, const Value& self, std::span<const Value> args, bool utc) {
    Object* d = thisDate(self);
    Fields f;
    if (!d || !breakDown(dateValue(self), utc, f))
        return Value(kNaN);
    double* slots[7] = {&f.year, &f.month, &f.day, &f.hours, &f.minutes, &f.seconds, &f.ms};
    for (std::size_t i = 0; i < args.size() && First + i < 7; ++i)
        *slots[First + i] = m.toNumber(args[i]);
    d->primitive = Value(compose(f, utc));
    return d->primitive;
}
SPOOLMAR_NATIVE(dateSetFullYear) {
    return setFields<0>(m, self, args, false);
}
SPOOLMAR_NATIVE(dateSetMonth) {
    return setFields<1>(m, self, args, false);
}
SPOOLMAR_NATIVE(dateSetDate) {
    return setFields<2>(m, self, args, false);
}
SPOOLMAR_NATIVE(dateSetHours) {
    return setFields<3>(m, self, args, false);
}
SPOOLMAR_NATIVE(dateSetMinutes) {
    return setFields<4>(m, self, args, false);
}
SPOOLMAR_NATIVE(dateSetSeconds) {
    return setFields<5>(m, self, args, false);
}
SPOOLMAR_NATIVE(dateSetMilliseconds) {
    return setFields<6>(m, self, args, false);
}
SPOOLMAR_NATIVE(dateToString) {
    Fields f;
    if (!breakDown(dateValue(self), false, f))
        return Value("Invalid Date");
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s %s %d %02d:%02d:%02d %d", days[static_cast<int>(f.weekday) % 7],
                  months[static_cast<int>(f.month) % 12], static_cast<int>(f.day), static_cast<int>(f.hours),
                  static_cast<int>(f.minutes), static_cast<int>(f.seconds), static_cast<int>(f.year));
    return Value(buf);
}
SPOOLMAR_NATIVE(dateUTC) {
    Fields f{num(m, args, 0),
             num(m, args, 1),
             args.size() > 2 ? num(m, args, 2) : 1,
             num(m, args, 3),
             num(m, args, 4),
             num(m, args, 5),
             num(m, args, 6),
             0};
    for (double* v : {&f.hours, &f.minutes, &f.seconds, &f.ms})
        if (std::isnan(*v))
            *v = 0;
    return Value(compose(f, true));
}

} // namespace

void installDateBuiltins(ScriptMachine& m) {
    Object* dateProto = m.newObject();
    Object* dateCtorFn = makeClass(m, "Date", dateCtor, dateProto);
    m.defineMethod(dateCtorFn, "UTC", dateUTC);
    struct {
        const char* name;
        NativeFunction fn;
    } dateFns[] = {{"getFullYear", dateGetFullYear},
                   {"getYear", dateGetYear},
                   {"getMonth", dateGetMonth},
                   {"getDate", dateGetDate},
                   {"getDay", dateGetDay},
                   {"getHours", dateGetHours},
                   {"getMinutes", dateGetMinutes},
                   {"getSeconds", dateGetSeconds},
                   {"getMilliseconds", dateGetMilliseconds},
                   {"getUTCFullYear", dateGetUTCFullYear},
                   {"getUTCMonth", dateGetUTCMonth},
                   {"getUTCDate", dateGetUTCDate},
                   {"getUTCDay", dateGetUTCDay},
                   {"getUTCHours", dateGetUTCHours},
                   {"getUTCMinutes", dateGetUTCMinutes},
                   {"getUTCSeconds", dateGetUTCSeconds},
                   {"getTime", dateGetTime},
                   {"valueOf", dateGetTime},
                   {"setTime", dateSetTime},
                   {"getTimezoneOffset", dateGetTimezoneOffset},
                   {"setFullYear", dateSetFullYear},
                   {"setMonth", dateSetMonth},
                   {"setDate", dateSetDate},
                   {"setHours", dateSetHours},
                   {"setMinutes", dateSetMinutes},
                   {"setSeconds", dateSetSeconds},
                   {"setMilliseconds", dateSetMilliseconds},
                   {"toString", dateToString}};
    for (auto& f : dateFns)
        m.defineMethod(dateProto, f.name, f.fn);
}

} // namespace spoolmar::script
