#include "engine/avm2/sort_order.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace spoolmar::avm2 {
namespace {

std::u16string folded(std::u16string s) {
    for (char16_t& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char16_t(c + 32);
    return s;
}

bool isFunction(Value v) {
    return v.isObject() && (v.o->kind() == ObjectKind::Function || v.o->kind() == ObjectKind::Class);
}

} // namespace

SortRequest sortRequestOf(Machine& m, std::span<const Value> args) {
    SortRequest r;
    if (!args.empty() && isFunction(args[0])) {
        r.compare = args[0];
        if (args.size() > 1)
            r.flags = m.toInt32(args[1]);
    } else if (!args.empty() && args[0].isNumeric()) {
        r.flags = m.toInt32(args[0]);
    }
    return r;
}

std::optional<std::vector<uint32_t>> sortOrder(Machine& m, const std::vector<Value>& items, Value compare,
                                               int32_t flags) {
    using namespace sort_flags;
    std::vector<uint32_t> order(items.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = uint32_t(i);
    // -1, 0 or 1 for a against b, ascending.
    std::function<int(uint32_t, uint32_t)> cmp;
    std::vector<double> numbers;
    std::vector<std::u16string> texts;
    if (isFunction(compare)) {
        cmp = [&](uint32_t a, uint32_t b) {
            Value pair[2] = {items[a], items[b]};
            double r = m.toNumber(m.call(compare, Value::null(), pair));
            return r < 0 ? -1 : r > 0 ? 1 : 0;
        };
    } else if (flags & kNumeric) {
        for (Value v : items)
            numbers.push_back(m.toNumber(v));
        cmp = [&](uint32_t a, uint32_t b) {
            double x = numbers[a], y = numbers[b];
            if (std::isnan(x) || std::isnan(y)) // NaN after every number
                return std::isnan(x) == std::isnan(y) ? 0 : std::isnan(x) ? 1 : -1;
            return x < y ? -1 : x > y ? 1 : 0;
        };
    } else {
        // As text; undefined after everything (it has no text to compare).
        for (Value v : items) {
            std::u16string t = v.isUndefined() ? std::u16string() : m.toString(v)->text_;
            texts.push_back(flags & kCaseInsensitive ? folded(std::move(t)) : std::move(t));
        }
        cmp = [&](uint32_t a, uint32_t b) {
            bool ua = items[a].isUndefined(), ub = items[b].isUndefined();
            if (ua || ub)
                return ua == ub ? 0 : ua ? 1 : -1;
            int c = texts[a].compare(texts[b]);
            return c < 0 ? -1 : c > 0 ? 1 : 0;
        };
    }
    const bool descending = flags & kDescending;
    bool duplicate = false;
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        int c = cmp(a, b);
        if (c == 0)
            duplicate = true;
        return descending ? c > 0 : c < 0;
    });
    // The sort may not have compared every equal pair: neighbours in the result tell for sure.
    if (flags & kUniqueSort) {
        for (size_t i = 1; i < order.size() && !duplicate; ++i)
            duplicate = cmp(order[i - 1], order[i]) == 0;
        if (duplicate)
            return std::nullopt;
    }
    return order;
}

std::optional<std::vector<uint32_t>> sortOrderOn(Machine& m, const std::vector<Value>& items,
                                                 const std::vector<String*>& fields,
                                                 const std::vector<int32_t>& fieldFlags, int32_t flags) {
    using namespace sort_flags;
    // One key a field an item, read once before sorting (reading may run script).
    struct Key {
        bool present = false;
        double number = 0;
        std::u16string text;
    };
    const size_t nf = fields.size();
    std::vector<Key> keys(items.size() * nf);
    for (size_t i = 0; i < items.size(); ++i) {
        if (!items[i].isObject())
            continue;
        for (size_t f = 0; f < nf; ++f) {
            Value v = m.getProperty(items[i], m.publicName(fields[f]));
            if (v.isUndefined())
                continue;
            Key& k = keys[i * nf + f];
            k.present = true;
            if (fieldFlags[f] & kNumeric)
                k.number = m.toNumber(v);
            else
                k.text =
                    fieldFlags[f] & kCaseInsensitive ? folded(m.toString(v)->text_) : m.toString(v)->text_;
        }
    }
    auto cmp = [&](uint32_t a, uint32_t b) {
        for (size_t f = 0; f < nf; ++f) {
            const Key &x = keys[a * nf + f], &y = keys[b * nf + f];
            int c = 0;
            if (!x.present || !y.present) {
                c = x.present == y.present ? 0 : x.present ? -1 : 1;
            } else if (fieldFlags[f] & kNumeric) {
                if (std::isnan(x.number) || std::isnan(y.number))
                    c = std::isnan(x.number) == std::isnan(y.number) ? 0 : std::isnan(x.number) ? 1 : -1;
                else
                    c = x.number < y.number ? -1 : x.number > y.number ? 1 : 0;
            } else {
                int t = x.text.compare(y.text);
                c = t < 0 ? -1 : t > 0 ? 1 : 0;
            }
            if (c != 0)
                return fieldFlags[f] & kDescending ? -c : c;
        }
        return 0;
    };
    std::vector<uint32_t> order(items.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = uint32_t(i);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return cmp(a, b) < 0; });
    if (flags & kUniqueSort)
        for (size_t i = 1; i < order.size(); ++i)
            if (cmp(order[i - 1], order[i]) == 0)
                return std::nullopt;
    return order;
}

void defineSortConstants(Machine& m, ClassObject* array) {
    using namespace sort_flags;
    const struct {
        const char* name;
        int32_t value;
    } flags[] = {{"CASEINSENSITIVE", kCaseInsensitive},
                 {"DESCENDING", kDescending},
                 {"UNIQUESORT", kUniqueSort},
                 {"RETURNINDEXEDARRAY", kReturnIndexedArray},
                 {"NUMERIC", kNumeric}};
    for (const auto& f : flags) {
        SlotInfo s;
        s.name_ = m.intern(f.name);
        s.init_ = Value::integer(f.value);
        Binding b;
        b.kind_ = BindingKind::Const;
        b.index_ = uint32_t(array->traits_->slots_.size());
        array->traits_->slots_.push_back(s);
        array->traits_->bindings_[NameKey{m.publicNs(), s.name_}] = b;
        array->slots_.push_back(s.init_);
    }
}

} // namespace spoolmar::avm2
