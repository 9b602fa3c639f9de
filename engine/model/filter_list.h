// The filters a placed instance (or a button record) carries, as its FILTERLIST states them. Sizes are
// in stage pixels, angles in radians; 16.16 and 8.8 fixed-point fields are kept as doubles.
#pragma once

#include <array>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/model/graphics_types.h"

namespace spoolmar {

// The flags shadow-like filters share. `compositeSource` false hides the object, leaving the effect.
struct FilterFlags {
    bool inner = false;
    bool knockout = false;
    bool compositeSource = true;
    bool onTop = false; // bevels and gradient filters: drawn inside and outside ("full")
    uint8_t passes = 1; // blur passes (the quality), 0..31
    bool operator==(const FilterFlags&) const = default;
};

struct DropShadowFilter {
    RGBA color{0, 0, 0, 255};
    double blurX = 4, blurY = 4;
    double angle = 0.785398, distance = 4;
    double strength = 1;
    FilterFlags flags;
    bool operator==(const DropShadowFilter&) const = default;
};

struct BlurFilter {
    double blurX = 4, blurY = 4;
    uint8_t passes = 1;
    bool operator==(const BlurFilter&) const = default;
};

struct GlowFilter {
    RGBA color{255, 0, 0, 255};
    double blurX = 6, blurY = 6;
    double strength = 2;
    FilterFlags flags;
    bool operator==(const GlowFilter&) const = default;
};

struct BevelFilter {
    RGBA shadowColor{0, 0, 0, 255};
    RGBA highlightColor{255, 255, 255, 255};
    double blurX = 4, blurY = 4;
    double angle = 0.785398, distance = 4;
    double strength = 1;
    FilterFlags flags;
    bool operator==(const BevelFilter&) const = default;
};

struct GradientStop {
    RGBA color;
    uint8_t ratio = 0;
    bool operator==(const GradientStop&) const = default;
};

// A gradient glow or a gradient bevel: the effect's colour is looked up in the gradient by the effect's
// strength at each pixel.
struct GradientFilter {
    bool bevel = false;
    std::vector<GradientStop> stops;
    double blurX = 4, blurY = 4;
    double angle = 0.785398, distance = 4;
    double strength = 1;
    FilterFlags flags;
    bool operator==(const GradientFilter&) const = default;
};

struct ConvolutionFilter {
    uint8_t matrixX = 0, matrixY = 0;
    float divisor = 1, bias = 0;
    std::vector<float> matrix; // matrixY rows of matrixX
    RGBA defaultColor{0, 0, 0, 0};
    bool clamp = true;
    bool preserveAlpha = true;
    bool operator==(const ConvolutionFilter&) const = default;
};

// Rows for red, green, blue, alpha: five numbers each (the four channels' weights, then an offset in
// 0..255 units), applied to unpremultiplied colours.
struct ColorMatrixFilter {
    std::array<float, 20> matrix{1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
    bool operator==(const ColorMatrixFilter&) const = default;
};

using Filter = std::variant<DropShadowFilter, BlurFilter, GlowFilter, BevelFilter, GradientFilter,
                            ConvolutionFilter, ColorMatrixFilter>;
using FilterList = std::vector<Filter>;

// Blend modes as PlaceObject3 and button records number them (0 is normal too).
enum class BlendMode : uint8_t {
    Normal = 1,
    Layer,
    Multiply,
    Screen,
    Lighten,
    Darken,
    Difference,
    Add,
    Subtract,
    Invert,
    Alpha,
    Erase,
    Overlay,
    HardLight,
};

// A file's blend mode byte as a mode: 0 and values past the last mode draw normally.
inline BlendMode blendModeFromByte(uint8_t v) {
    return v >= 1 && v <= uint8_t(BlendMode::HardLight) ? BlendMode(v) : BlendMode::Normal;
}

// The names scripts give the modes ("normal", "layer", ... "hardlight"), in the modes' order.
inline constexpr const char* kBlendModeNames[] = {"normal", "layer",      "multiply", "screen",   "lighten",
                                                  "darken", "difference", "add",      "subtract", "invert",
                                                  "alpha",  "erase",      "overlay",  "hardlight"};

inline const char* blendModeName(BlendMode mode) {
    return kBlendModeNames[size_t(mode) - 1];
}

// The mode a script's name stands for; 0 for a name that is none.
inline uint8_t blendModeByName(std::string_view name) {
    for (size_t k = 0; k < std::size(kBlendModeNames); ++k)
        if (name == kBlendModeNames[k])
            return uint8_t(k + 1);
    return 0;
}

} // namespace spoolmar
