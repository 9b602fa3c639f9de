// A frame made ready for the rasterizer: every shape instance with its matrix to output pixels and
// its styles prepared, in drawing order, with the mask commands between them. Built once per frame
// on the calling thread; the bands then only read it.
#pragma once

#include <QImage>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/model/filter_list.h"
#include "engine/model/graphics_types.h"
#include "engine/render/coverage_curve.h"
#include "engine/render/flat_outline.h"
#include "engine/render/paint_style.h"
#include "engine/render/pixel_layer.h"
#include "engine/render/shape_mesh.h"

namespace spoolmar {

struct PreparedLine {
    double widthPixels = 1;
    CapStyle cap = CapStyle::Round, endCap = CapStyle::Round;
    JoinStyle join = JoinStyle::Round;
    double miterLimit = 3;
    bool noClose = false; // a path that ends where it starts still gets caps, not a join
    PaintStyle paint;
};

struct PreparedShape {
    std::shared_ptr<const ShapeMesh> mesh;
    Matrix toPixels; // twips of the shape -> output pixels
    std::vector<PaintStyle> fills;
    std::vector<PreparedLine> lines;
    Bounds pixelBounds; // lines' widths included
    bool evenOdd = true;
    // Text drawn with its edges thickened or sharpened: each pixel's coverage goes through this first.
    std::shared_ptr<const CoverageCurve> coverage;
    // The fills flattened in frame pixels, when the frame is drawn in bands: by the first band that
    // reaches the shape (PreparedFrame::flattened), then read by the bands after it.
    mutable FlatOutline outline;
};

enum class CommandKind : uint8_t {
    Shape,          // draw shapes[index]
    BeginMask,      // the commands up to EndMaskContent draw the coverage of a new mask
    EndMaskContent, // the mask is complete: what follows is clipped by it (and by the masks around it)
    PopMask,        // the mask's depths are over
    Layer,          // composite layers[index]: an instance drawn apart, filtered, with its blend mode
};

struct RenderCommand {
    CommandKind kind = CommandKind::Shape;
    uint32_t index = 0;
};

// Whole output pixels, right and bottom exclusive.
struct PixelRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// An instance drawn into pixels of its own (its filters applied), composited where the command stands.
struct PreparedLayer {
    std::shared_ptr<const PixelLayer> pixels; // frame pixel positions
    BlendMode mode = BlendMode::Normal;
};

struct PreparedFrame {
    int width = 0, height = 0;
    PixelRect clip; // nothing is drawn outside
    RGBA background{255, 255, 255, 255};
    bool antiAliased = true;
    std::vector<PreparedShape> shapes;
    std::vector<PreparedLayer> layers;
    std::vector<RenderCommand> commands;
    // Set while the frame is drawn in several bands: per shape, whether its outline is not begun (0),
    // being built (1: a band that meets it then draws from the mesh, never waits) or ready (2).
    std::unique_ptr<std::atomic<uint8_t>[]> flattened;
};

} // namespace spoolmar
