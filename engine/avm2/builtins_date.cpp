// Date: a time value (milliseconds since 1970 UTC, NaN for an invalid date) with the calendar fields
// in local time and UTC as methods and as properties, the constructor's forms, Date.UTC and
// Date.parse. The calendar, zone and text algorithms are the shared ones in engine/ecma.
#include <chrono>
#include <cmath>

#include "engine/avm2/builtins.h"
#include "engine/avm2/conversions.h"
#include "engine/ecma/date_format.h"
#include "engine/ecma/date_local.h"
#include "engine/ecma/date_math.h"
#include "engine/ecma/date_parse.h"

namespace spoolmar::avm2 {
namespace {

struct DateData final : HostData {
    double time_ = NAN;
};

double now() {
    using namespace std::chrono;
    return double(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

DateData& thisDate(Machine& m, Value self) {
    if (self.isObject() && self.o->kind() == ObjectKind::Host) {
        auto* h = static_cast<HostObject*>(self.o);
        if (auto* d = dynamic_cast<DateData*>(h->data_.get()))
            return *d;
    }
    m.throwError(m.builtins().typeError, "Date methods need a Date.", 1034);
}

Value text(Machine& m, const std::string& s) {
    return Value::string(m.newString(utf8ToUtf16(s)));
}

// The seven fields of new Date(year, month, ...) from the arguments.
ecma::DateFields fieldsOf(Machine& m, std::span<const Value> args) {
    ecma::DateFields f;
    double* slots[] = {&f.year, &f.month, &f.date, &f.hours, &f.minutes, &f.seconds, &f.ms};
    for (size_t i = 0; i < args.size() && i < 7; ++i)
        *slots[i] = m.toNumber(args[i]);
    return f;
}

Value dateConstruct(Machine& m, Value self, std::span<const Value> args) {
    double t = now();
    if (args.size() == 1) {
        Value v = args[0];
        if (v.isObject() && v.o->class_ == m.builtins().date)
            t = thisDate(m, v).time_;
        else {
            v = m.toPrimitive(v, false);
            t = v.isString() ? ecma::parseDate(utf16ToUtf8(v.s->text_)) : ecma::timeClip(m.toNumber(v));
        }
    } else if (args.size() > 1) {
        t = ecma::dateFromFields(fieldsOf(m, args), false);
    }
    if (self.isObject() && self.o->kind() == ObjectKind::Host) {
        auto data = std::make_unique<DateData>();
        data->time_ = t;
        static_cast<HostObject*>(self.o)->data_ = std::move(data);
    }
    return self;
}

Value dateCall(Machine& m, Value, std::span<const Value>) {
    return text(m, ecma::toDateStringFull(now()));
}

Value dateUtc(Machine& m, Value, std::span<const Value> args) {
    return Value::number(ecma::dateFromFields(fieldsOf(m, args), true));
}

Value dateParse(Machine& m, Value, std::span<const Value> args) {
    return Value::number(ecma::parseDate(m.toUtf8(arg(args, 0))));
}

// Fields: 0 year, 1 month, 2 date, 3 hours, 4 minutes, 5 seconds, 6 milliseconds, 7 day of the week.
double fieldOf(double t, int field) {
    switch (field) {
    case 0:
        return ecma::yearFromTime(t);
    case 1:
        return ecma::monthFromTime(t);
    case 2:
        return ecma::dateFromTime(t);
    case 3:
        return ecma::hourFromTime(t);
    case 4:
        return ecma::minFromTime(t);
    case 5:
        return ecma::secFromTime(t);
    case 6:
        return ecma::msFromTime(t);
    default:
        return ecma::weekDay(t);
    }
}

template <int field, bool utc> Value getField(Machine& m, Value self, std::span<const Value>) {
    double t = thisDate(m, self).time_;
    if (std::isnan(t))
        return Value::number(NAN);
    return Value::number(fieldOf(utc ? t : ecma::localTime(t), field));
}

// setFullYear, setMonth... : `count` fields from `first` on, from the arguments (at least one).
template <int first, int count, bool utc>
Value setFields(Machine& m, Value self, std::span<const Value> args) {
    DateData& d = thisDate(m, self);
    double t = d.time_;
    if (std::isnan(t)) {
        if (first != 0) {
            return Value::number(NAN);
        }
        t = 0; // setFullYear on an invalid date starts from +0
    }
    double base = utc ? t : ecma::localTime(t);
    double f[7];
    for (int i = 0; i < 7; ++i)
        f[i] = fieldOf(base, i);
    size_t given = std::max<size_t>(1, std::min<size_t>(args.size(), count));
    for (size_t i = 0; i < given; ++i)
        f[first + i] = m.toNumber(arg(args, i));
    double local = ecma::makeDate(ecma::makeDay(f[0], f[1], f[2]), ecma::makeTime(f[3], f[4], f[5], f[6]));
    d.time_ = ecma::timeClip(utc ? local : ecma::utcTime(local));
    return Value::number(d.time_);
}

Value getTime(Machine& m, Value self, std::span<const Value>) {
    return Value::number(thisDate(m, self).time_);
}
Value setTime(Machine& m, Value self, std::span<const Value> args) {
    DateData& d = thisDate(m, self);
    d.time_ = ecma::timeClip(m.toNumber(arg(args, 0)));
    return Value::number(d.time_);
}
Value getTimezoneOffset(Machine& m, Value self, std::span<const Value>) {
    double t = thisDate(m, self).time_;
    if (std::isnan(t))
        return Value::number(NAN);
    return Value::number(-ecma::localOffsetAt(t) / ecma::kMsPerMinute);
}

template <std::string (*form)(double)> Value toText(Machine& m, Value self, std::span<const Value>) {
    return text(m, form(thisDate(m, self).time_));
}

struct Field {
    const char* getter; // getFullYear; its UTC twin adds "UTC" after "get"
    const char* property;
    NativeFn local;
    NativeFn utc;
};

struct Setter {
    const char* name; // setFullYear; its UTC twin adds "UTC" after "set"
    const char* property;
    NativeFn local;
    NativeFn utc;
    int arity;
};

std::string utcName(const char* name, const char* prefix) {
    // "getFullYear" -> "getUTCFullYear"; "fullYear" -> "fullYearUTC".
    std::string n(name);
    return prefix ? std::string(prefix) + "UTC" + n.substr(3) : n + "UTC";
}

} // namespace

void registerDateBuiltins(Machine& m) {
    Builtins& b = m.editBuiltins();
    b.date = m.defineClass("Date", b.object, dateConstruct, dateCall, ObjectKind::Host, false);
    b.date->final_ = true;
    ClassObject* c = b.date;
    m.defineMethod(c, "UTC", dateUtc, 7);
    m.defineMethod(c, "parse", dateParse, 1);

    const Field fields[] = {
        {"getFullYear", "fullYear", getField<0, false>, getField<0, true>},
        {"getMonth", "month", getField<1, false>, getField<1, true>},
        {"getDate", "date", getField<2, false>, getField<2, true>},
        {"getHours", "hours", getField<3, false>, getField<3, true>},
        {"getMinutes", "minutes", getField<4, false>, getField<4, true>},
        {"getSeconds", "seconds", getField<5, false>, getField<5, true>},
        {"getMilliseconds", "milliseconds", getField<6, false>, getField<6, true>},
        {"getDay", "day", getField<7, false>, getField<7, true>},
    };
    const Setter setters[] = {
        {"setFullYear", "fullYear", setFields<0, 3, false>, setFields<0, 3, true>, 3},
        {"setMonth", "month", setFields<1, 2, false>, setFields<1, 2, true>, 2},
        {"setDate", "date", setFields<2, 1, false>, setFields<2, 1, true>, 1},
        {"setHours", "hours", setFields<3, 4, false>, setFields<3, 4, true>, 4},
        {"setMinutes", "minutes", setFields<4, 3, false>, setFields<4, 3, true>, 3},
        {"setSeconds", "seconds", setFields<5, 2, false>, setFields<5, 2, true>, 2},
        {"setMilliseconds", "milliseconds", setFields<6, 1, false>, setFields<6, 1, true>, 1},
    };
    Traits* it = c->instanceTraits_;
    Object* proto = c->prototype_;
    for (const Field& f : fields) {
        m.defineMethod(proto, f.getter, f.local, 0);
        m.defineMethod(proto, utcName(f.getter, "get").c_str(), f.utc, 0);
        m.defineGetter(it, f.property, f.local);
        m.defineGetter(it, utcName(f.property, nullptr).c_str(), f.utc);
    }
    for (const Setter& s : setters) {
        m.defineMethod(proto, s.name, s.local, s.arity);
        m.defineMethod(proto, utcName(s.name, "set").c_str(), s.utc, s.arity);
        m.defineSetter(it, s.property, s.local);
        m.defineSetter(it, utcName(s.property, nullptr).c_str(), s.utc);
    }
    m.defineMethod(proto, "getTime", getTime, 0);
    m.defineMethod(proto, "valueOf", getTime, 0);
    m.defineMethod(proto, "setTime", setTime, 1);
    m.defineMethod(proto, "getTimezoneOffset", getTimezoneOffset, 0);
    m.defineGetter(it, "time", getTime);
    m.defineSetter(it, "time", setTime);
    m.defineGetter(it, "timezoneOffset", getTimezoneOffset);
    m.defineMethod(proto, "toString", toText<ecma::toDateStringFull>, 0);
    m.defineMethod(proto, "toJSON", toText<ecma::toDateStringFull>, 1); // JSON.stringify writes its text
    m.defineMethod(proto, "toDateString", toText<ecma::toDateOnlyString>, 0);
    m.defineMethod(proto, "toTimeString", toText<ecma::toTimeOnlyString>, 0);
    m.defineMethod(proto, "toUTCString", toText<ecma::toUtcDateString>, 0);
    m.defineMethod(proto, "toLocaleString", toText<ecma::toLocaleFullString>, 0);
    m.defineMethod(proto, "toLocaleDateString", toText<ecma::toLocaleDateString>, 0);
    m.defineMethod(proto, "toLocaleTimeString", toText<ecma::toLocaleTimeString>, 0);
}

} // namespace spoolmar::avm2
