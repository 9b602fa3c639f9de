// A shape as the format defines it: fill and line styles, and paths whose edges carry a fill style on
// each side (fill0 on the left, fill1 on the right) and a line style. Read once, never changed.
#pragma once

#include <cstdint>
#include <vector>

#include "edge_list.h"
#include "graphics_types.h"

namespace spoolmar {

struct GradientRecord {
    uint8_t ratio = 0; // 0..255 along the gradient square
    RGBA color;
    bool operator==(const GradientRecord&) const = default;
};

enum class SpreadMode : uint8_t { Pad = 0, Reflect = 1, Repeat = 2 };
enum class InterpolationMode : uint8_t { Normal = 0, Linear = 1 }; // Linear: in linear RGB

struct Gradient {
    SpreadMode spread = SpreadMode::Pad;
    InterpolationMode interpolation = InterpolationMode::Normal;
    double focalPoint = 0; // -1..1, focal radial gradients only
    std::vector<GradientRecord> records;
    bool operator==(const Gradient&) const = default;
};

enum class FillType : uint8_t {
    Solid = 0x00,
    LinearGradient = 0x10,
    RadialGradient = 0x12,
    FocalRadialGradient = 0x13,
    RepeatingBitmap = 0x40,
    ClippedBitmap = 0x41,
    NonSmoothedRepeatingBitmap = 0x42,
    NonSmoothedClippedBitmap = 0x43,
};

inline bool isGradient(FillType t) {
    return t >= FillType::LinearGradient && t <= FillType::FocalRadialGradient;
}
inline bool isBitmap(FillType t) {
    return t >= FillType::RepeatingBitmap;
}

struct FillStyle {
    FillType type = FillType::Solid;
    RGBA color;    // Solid
    Matrix matrix; // gradient square (-16384..16384 twips) or bitmap pixels (twips per pixel = 20) to shape
    Gradient gradient;     // gradients
    uint16_t bitmapId = 0; // bitmaps; 0xFFFF means none
    bool operator==(const FillStyle&) const = default;
};

enum class CapStyle : uint8_t { Round = 0, None = 1, Square = 2 };
enum class JoinStyle : uint8_t { Round = 0, Bevel = 1, Miter = 2 };

struct LineStyle {
    uint16_t width = 0; // twips; 0 is a hairline (one pixel whatever the scale)
    RGBA color;
    // LineStyle2 (DefineShape4) only; LineStyle 1 gives round caps and joins.
    CapStyle startCap = CapStyle::Round, endCap = CapStyle::Round;
    JoinStyle join = JoinStyle::Round;
    double miterLimit = 3; // factor of the half width
    bool noHScale = false, noVScale = false, pixelHinting = false, noClose = false;
    bool hasFill = false;
    FillStyle fill; // when hasFill
    bool operator==(const LineStyle&) const = default;
};

// A run of connected edges sharing the same styles. Style indices are 1-based into the shape's
// fills and lines arrays (0 = none), already offset for new-styles records, so one shape has one
// flat style table.
struct Path {
    uint32_t fill0 = 0, fill1 = 0, line = 0;
    TwipPoint start;
    EdgeList edges;
    bool operator==(const Path&) const = default;
};

struct ShapeData {
    Rect bounds;     // shape bounds
    Rect edgeBounds; // DefineShape4 only; else equal to bounds
    bool usesNonScalingStrokes = false, usesScalingStrokes = false, usesFillWindingRule = false;
    std::vector<FillStyle> fills;
    std::vector<LineStyle> lines;
    std::vector<Path> paths;
    bool operator==(const ShapeData&) const = default;
};

// A morph: start and end shapes with the same structure, edge for edge, and styles pair for pair.
// Rendering interpolates at ratio/65535 between them.
struct MorphShapeData {
    Rect startBounds, endBounds;
    ShapeData start, end; // same number of paths, edges and styles; end's styles are the end styles
};

} // namespace spoolmar
