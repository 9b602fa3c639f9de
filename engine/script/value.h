// A script value: undefined, null, boolean, number, string or a reference to an object.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace spoolmar::script {

class Object;

struct Undefined {
    bool operator==(const Undefined&) const = default;
};
struct Null {
    bool operator==(const Null&) const = default;
};

class Value {
public:
    enum class Type : std::uint8_t { Undefined, Null, Boolean, Number, String, Object };

    Value() = default;
    Value(Null) : v_(Null{}) {}
    Value(bool b) : v_(b) {}
    Value(double n) : v_(n) {}
    Value(int n) : v_(static_cast<double>(n)) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(Object* o) : v_(o ? Storage(o) : Storage(Null{})) {}

    Type type() const { return static_cast<Type>(v_.index()); }
    bool isUndefined() const { return type() == Type::Undefined; }
    bool isNull() const { return type() == Type::Null; }
    bool isNullish() const { return isUndefined() || isNull(); }
    bool isBoolean() const { return type() == Type::Boolean; }
    bool isNumber() const { return type() == Type::Number; }
    bool isString() const { return type() == Type::String; }
    bool isObject() const { return type() == Type::Object; }

    bool asBoolean() const { return std::get<bool>(v_); }
    double asNumber() const { return std::get<double>(v_); }
    const std::string& asString() const { return std::get<std::string>(v_); }
    Object* asObject() const { return isObject() ? std::get<Object*>(v_) : nullptr; }

    bool operator==(const Value&) const = default;

private:
    using Storage = std::variant<Undefined, Null, bool, double, std::string, Object*>;
    Storage v_;
};

// The number formatting of the reference player: integers plainly, others with up to 15 digits.
std::string numberToString(double n);
// Number with a radix from 2 to 36 (Number.prototype.toString(radix)).
std::string numberToStringRadix(double n, int radix);
// The string-to-number rule of the object model: whitespace around, decimal or 0x hex, else NaN.
double stringToNumber(std::string_view s);
// ECMAScript ToInt32 / ToUint32.
std::int32_t toInt32(double n);
std::uint32_t toUint32(double n);
// Integer part toward zero; NaN gives 0.
double toIntegerValue(double n);

} // namespace spoolmar::script
