// The flash.filters classes both script machines make: each class's fields in its constructor's
// order with the reference's defaults, and the conversion between a filter object's fields (read
// and written by the machine that holds it) and the model's filters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/model/filter_list.h"

namespace spoolmar {

enum class FilterClass : uint8_t {
    DropShadow,
    Blur,
    Glow,
    Bevel,
    GradientGlow,
    GradientBevel,
    Convolution,
    ColorMatrix,
    DisplacementMap,
};

struct FilterField {
    const char* name;
    // Int and UInt are typed in ActionScript 3 and plain numbers in ActionScript 1/2; an Object
    // field holds any value.
    enum Kind : uint8_t { Number, Int, UInt, Boolean, String, Array, Object } kind;
    double number = 0;          // a number's default, or a flag's (0 or 1)
    const char* text = nullptr; // a string's default
};

struct FilterClassInfo {
    FilterClass which;
    const char* name; // "DropShadowFilter"
    std::vector<FilterField> fields;
};

// Every class, in FilterClass order.
const std::vector<FilterClassInfo>& filterClasses();
inline const FilterClassInfo& filterClassInfo(FilterClass which) {
    return filterClasses()[size_t(which)];
}
// The field's place in its class's list; the list's size when the class has no such field.
size_t filterFieldIndex(const FilterClassInfo& c, const char* name);

// A filter object's fields, as the machine holding it reads them.
class FilterFieldSource {
public:
    virtual double number(const char* name) const = 0; // NaN when it is none
    virtual bool flag(const char* name) const = 0;
    virtual std::string text(const char* name) const = 0;
    // An array field's first `most` elements as numbers; empty when it is not an array.
    virtual std::vector<double> numbers(const char* name, size_t most) const = 0;

protected:
    ~FilterFieldSource() = default;
};

// The model's filter an object of `which` describes; nothing for a displacement map (kept by its
// owner, not drawn).
std::optional<Filter> filterFromFields(FilterClass which, const FilterFieldSource& fields);

// A new filter object's fields, as the machine making it writes them.
class FilterFieldSink {
public:
    virtual void number(const char* name, double v) = 0;
    virtual void flag(const char* name, bool v) = 0;
    virtual void text(const char* name, const std::string& v) = 0;
    virtual void numbers(const char* name, const std::vector<double>& v) = 0;

protected:
    ~FilterFieldSink() = default;
};

// The class whose object stands for a model's filter, and that object's fields.
FilterClass filterClassOf(const Filter& filter);
void filterToFields(const Filter& filter, FilterFieldSink& fields);

} // namespace spoolmar
