// A fill or line style made ready for one instance: colours premultiplied and colour-transformed,
// gradients as a 256-entry colour table, and the matrix from output pixels back into the gradient
// square or the bitmap. Spans of gradients and bitmaps are generated from it.
#pragma once

#include <QImage>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/model/shape.h"

namespace spoolmar {

// Premultiplied colour, laid out as AGG's rgba8.
struct PremulColor {
    uint8_t r = 0, g = 0, b = 0, a = 0;
};

PremulColor premultiply(RGBA c);

using GradientTable = std::array<PremulColor, 256>;

// The colour table of a gradient: stops interpolated (in linear RGB when the gradient asks for it),
// each colour transformed by `cx`, premultiplied.
void buildGradientTable(const Gradient& gradient, const ColorTransform& cx, GradientTable* table);

enum class PaintKind : uint8_t { Solid, Linear, Radial, Focal, Bitmap };

struct PaintStyle {
    PaintKind kind = PaintKind::Solid;
    PremulColor color; // Solid
    // Gradients: output pixel centre -> gradient square; bitmaps: -> bitmap pixels.
    Matrix inverse;
    SpreadMode spread = SpreadMode::Pad;
    double focal = 0;
    std::shared_ptr<const GradientTable> table; // gradients
    std::shared_ptr<const QImage> bitmap;       // bitmaps, Format_ARGB32_Premultiplied
    bool repeat = false, smooth = false;
    bool transformColors = false; // bitmaps: apply cx per pixel
    ColorTransform cx;

    bool isSolid() const { return kind == PaintKind::Solid; }
    // Colours of `len` pixels of row y from x on.
    void generate(PremulColor* out, int x, int y, unsigned len) const;
};

// Prepares `fill` for drawing through `toPixels` (shape twips -> output pixels) with colour transform `cx`.
// `bitmap` is the decoded bitmap of a bitmap fill (null: the fill is drawn as nothing, transparent);
// `smoothAllowed` is false at qualities that never smooth bitmaps.
// The colour table of a gradient under a colour transform, from a cache (built when missing).
using TableLookup =
    std::function<std::shared_ptr<const GradientTable>(const Gradient& gradient, const ColorTransform& cx)>;

PaintStyle preparePaint(const FillStyle& fill, const Matrix& toPixels, const ColorTransform& cx,
                        std::shared_ptr<const QImage> bitmap, bool smoothAllowed,
                        const TableLookup& tables = {});

} // namespace spoolmar
