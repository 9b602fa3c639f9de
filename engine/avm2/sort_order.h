// The order Array's and Vector's sort put elements in: by a comparing function, or by the flags Array
// defines (as text unless NUMERIC, case folded, descending), and the two flags that change what sort
// gives back (UNIQUESORT, RETURNINDEXEDARRAY).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/avm2/machine.h"

namespace spoolmar::avm2 {

namespace sort_flags {
inline constexpr int32_t kCaseInsensitive = 1;
inline constexpr int32_t kDescending = 2;
inline constexpr int32_t kUniqueSort = 4;
inline constexpr int32_t kReturnIndexedArray = 8;
inline constexpr int32_t kNumeric = 16;
} // namespace sort_flags

// The indices of `items` in sorted order (stable), or nothing when UNIQUESORT is asked and two
// elements compare equal. `compare` is a function or undefined; it may run script, so `items` must
// be a copy the caller keeps rooted.
std::optional<std::vector<uint32_t>> sortOrder(Machine& m, const std::vector<Value>& items, Value compare,
                                               int32_t flags);

// sortOn's order: the items compared by the named fields in turn, each with its own flags (NUMERIC,
// CASEINSENSITIVE, DESCENDING); `flags` gives UNIQUESORT. An item that is not an object, or lacks a
// field, sorts after those that have it. Nothing when UNIQUESORT is asked and two items tie.
std::optional<std::vector<uint32_t>> sortOrderOn(Machine& m, const std::vector<Value>& items,
                                                 const std::vector<String*>& fields,
                                                 const std::vector<int32_t>& fieldFlags, int32_t flags);

// sort's arguments: (compare), (flags) or (compare, flags).
struct SortRequest {
    Value compare;
    int32_t flags = 0;
};
SortRequest sortRequestOf(Machine& m, std::span<const Value> args);

// Registers Array.CASEINSENSITIVE, DESCENDING, UNIQUESORT, RETURNINDEXEDARRAY and NUMERIC.
void defineSortConstants(Machine& m, ClassObject* array);

} // namespace spoolmar::avm2
