// The flash.filters classes of ActionScript 3 movies, and how their objects become the model's
// filters (which an instance's scripted filter list holds) and back.
#pragma once

#include <cstdint>

#include "engine/avm2/builtins.h"
#include "engine/model/filter_list.h"

namespace spoolmar::avm2::flash {

struct FlashClasses;

enum class FilterValue : uint8_t {
    None,   // not a filter object
    Drawn,  // a filter the renderer draws
    Stored, // a filter kept as it is, not drawn (DisplacementMapFilter)
};

// The filter `v` describes, in `out` when it is one the renderer draws.
FilterValue filterOfValue(Machine& m, Value v, Filter& out);
// A new filter object of the model's filter.
Value valueOfFilter(Machine& m, const Filter& filter);
// A copy of a filter object (its arrays copied too); null when `v` is none.
Value cloneFilterValue(Machine& m, Value v);

// BitmapFilter and its subclasses, BitmapFilterQuality, BitmapFilterType, DisplacementMapFilterMode.
void defineFilterClasses(Machine& m, FlashClasses& c);
// DisplayObject.filters, blendMode and cacheAsBitmap, and BlendMode.
void defineDisplayEffects(Machine& m, FlashClasses& c);

} // namespace spoolmar::avm2::flash
