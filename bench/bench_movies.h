// Movies the benchmarks generate with the SWF writer.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/swfwriter/swf_writer.h"

namespace bench {

// Stage 1280 x 720; `shapes` quad-curved blobs 20-120 px a side at random places, a third of them
// gradients (linear and radial), a third translucent; every blob moves on each of `frames` frames.
swf::MovieWriter movingBlobs(int shapes, int frames, unsigned seed = 1);

// A long timeline: 20 shapes, one moved each frame, one replaced every hundred frames.
swf::MovieWriter longTimeline(int frames);

// Many definitions: `shapes` shapes of `edges` curved edges each, placed once and shown one a frame.
swf::MovieWriter manyShapes(int shapes, int edges);

} // namespace bench
