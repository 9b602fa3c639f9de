// A filter list applied to the layer an instance was drawn into, in the list's order. Each filter may
// grow the layer by its reach; filteredBox() tells beforehand how far, so the painter can allocate
// and place the layer.
#pragma once

#include "engine/model/filter_list.h"
#include "engine/model/graphics_types.h"
#include "engine/render/parallel_for.h"
#include "engine/render/pixel_layer.h"

namespace spoolmar {

// How a filter's numbers turn into device pixels.
struct FilterSpace {
    // Blur sizes: device pixels per stage pixel.
    double sizeScale = 1;
    // Offsets (a shadow's angle and distance, as a vector in stage pixels) into device pixels: the
    // linear part (a, b, c, d) is used.
    Matrix offset;
};

// The box a layer of content in `content` covers once `filters` are applied.
PixelBox filteredBox(const FilterList& filters, const FilterSpace& space, const PixelBox& content);

// What filtering a layer of `content` costs, in passes over a pixel: each blur pass each way, each
// convolution cell, each other step.
uint64_t filterWork(const FilterList& filters, const FilterSpace& space, const PixelBox& content);

// Applies `filters` to `layer`, growing it to filteredBox() of its content. False, with the layer
// untouched, when the grown layer would be too large to make. The content is what lies in `content`
// (the whole layer when null): a layer made as large as filteredBox() of it beforehand is not grown.
// With `within`, the layer never grows past that box (what lies beyond is not wanted).
// The filters' work is split into tasks for `parallel`, when given.
bool applyFilters(PixelLayer& layer, const FilterList& filters, const FilterSpace& space,
                  const ParallelFor* parallel = nullptr, const PixelBox* content = nullptr,
                  const PixelBox* within = nullptr);

} // namespace spoolmar
