// Where the bands of a frame start: cut so each band holds about the same drawing work, not the same
// rows, since a frame's shapes are rarely spread evenly down it and the slowest band ends the frame.
#pragma once

#include <vector>

#include "engine/render/prepared_frame.h"

namespace spoolmar {

// The first row of each of (about) `bands` bands of the frame's rows 0..frame.height-1, in order,
// then frame.height: bands.size() - 1 bands, each at least minRows high (but for a frame of fewer
// rows). A row's work is guessed from the boxes of the shapes and layers crossing it, plus its
// background fill.
std::vector<int> balancedBands(const PreparedFrame& frame, int bands, int minRows);

} // namespace spoolmar
