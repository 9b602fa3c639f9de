// flash.geom.Matrix as the other flash classes read and make it: the six numbers, tx and ty in
// pixels.
#pragma once

#include <optional>

#include "engine/avm2/machine.h"
#include "engine/model/graphics_types.h"

namespace spoolmar::avm2::flash {

// A Matrix (or any object with a, b, c, d, tx and ty) as numbers; nothing for null or undefined.
std::optional<Matrix> matrixFrom(Machine& m, Value v);
// A new flash.geom.Matrix holding `mx`.
Value newMatrix(Machine& m, const Matrix& mx);

} // namespace spoolmar::avm2::flash
