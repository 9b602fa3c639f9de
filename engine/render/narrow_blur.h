// The box blur in 16-bit lanes (SSE2), for boxes whose sums fit in them (every box up to 125 pixels
// wide). Rows are filtered a few at a time in a buffer of their own, columns in strips of 64 bytes, and
// every pass of one direction is done while those stay in cache; the buffer is never turned about its
// diagonal. The result is the same as the plain box blur's: each pass rounds to whole values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/render/box_blur.h"
#include "engine/render/parallel_for.h"

namespace spoolmar {

// Where the processor has AVX2, the blur uses its wider registers unless told not to (to compare the
// two forms; the results are the same).
void allowWideBlur(bool allowed);

// Unless told not to (to compare the two ways; the results are the same), the blur leaves alone what it
// would not change: runs of equal values farther than its reach from any other value, and columns just
// like the ones before them, which take their result.
void allowBlurShortcuts(bool allowed);

// Whether the narrow blur can take boxes of `k` (false where the machine has no SSE2).
bool narrowBlurTakes(const BoxKernel& k);

// `passes` boxes of `k` along the rows of a buffer of `channels` (1 or 4) bytes a pixel, `width` pixels a
// row, rows packed. Bands of rows are tasks. With `changed`, it is given a byte for each byte column: 0
// where no row was changed by the blur nor differed there from the byte column before it.
void narrowBlurRows(uint8_t* data, int width, int height, int channels, const BoxKernel& k, int passes,
                    const ParallelFor* parallel, std::vector<uint8_t>* changed = nullptr);

// `passes` boxes of `k` down every byte column of a buffer of `rowBytes` a row. Strips of columns are
// tasks. `changed`, from narrowBlurRows() on the same buffer, tells columns that repeat those before.
void narrowBlurColumns(uint8_t* data, size_t rowBytes, int height, const BoxKernel& k, int passes,
                       const ParallelFor* parallel, const std::vector<uint8_t>* changed = nullptr);

} // namespace spoolmar
