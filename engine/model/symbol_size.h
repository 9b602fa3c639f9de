// How large the symbol a movie exports under a name stands: a shape's bounds, a bitmap's pixels (where
// the file gives them), a clip's first frame of shapes. For <img> tags that give no width or height.
#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include "engine/model/movie.h"

namespace spoolmar {

// Width and height in pixels; none when nothing is exported (or linked to a class) under `name` or its
// size is unknown.
std::optional<std::pair<double, double>> exportedSymbolSize(const Movie& movie, std::string_view name);

} // namespace spoolmar
