#include "engine/model/filter_classes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace spoolmar {

const std::vector<FilterClassInfo>& filterClasses() {
    using K = FilterField;
    static const std::vector<FilterClassInfo> all = {
        {FilterClass::DropShadow,
         "DropShadowFilter",
         {{"distance", K::Number, 4},
          {"angle", K::Number, 45},
          {"color", K::UInt, 0},
          {"alpha", K::Number, 1},
          {"blurX", K::Number, 4},
          {"blurY", K::Number, 4},
          {"strength", K::Number, 1},
          {"quality", K::Int, 1},
          {"inner", K::Boolean, 0},
          {"knockout", K::Boolean, 0},
          {"hideObject", K::Boolean, 0}}},
        {FilterClass::Blur,
         "BlurFilter",
         {{"blurX", K::Number, 4}, {"blurY", K::Number, 4}, {"quality", K::Int, 1}}},
        {FilterClass::Glow,
         "GlowFilter",
         {{"color", K::UInt, 0xFF0000},
          {"alpha", K::Number, 1},
          {"blurX", K::Number, 6},
          {"blurY", K::Number, 6},
          {"strength", K::Number, 2},
          {"quality", K::Int, 1},
          {"inner", K::Boolean, 0},
          {"knockout", K::Boolean, 0}}},
        {FilterClass::Bevel,
         "BevelFilter",
         {{"distance", K::Number, 4},
          {"angle", K::Number, 45},
          {"highlightColor", K::UInt, 0xFFFFFF},
          {"highlightAlpha", K::Number, 1},
          {"shadowColor", K::UInt, 0},
          {"shadowAlpha", K::Number, 1},
          {"blurX", K::Number, 4},
          {"blurY", K::Number, 4},
          {"strength", K::Number, 1},
          {"quality", K::Int, 1},
          {"type", K::String, 0, "inner"},
          {"knockout", K::Boolean, 0}}},
        {FilterClass::GradientGlow,
         "GradientGlowFilter",
         {{"distance", K::Number, 4},
          {"angle", K::Number, 45},
          {"colors", K::Array},
          {"alphas", K::Array},
          {"ratios", K::Array},
          {"blurX", K::Number, 4},
          {"blurY", K::Number, 4},
          {"strength", K::Number, 1},
          {"quality", K::Int, 1},
          {"type", K::String, 0, "inner"},
          {"knockout", K::Boolean, 0}}},
        {FilterClass::GradientBevel,
         "GradientBevelFilter",
         {{"distance", K::Number, 4},
          {"angle", K::Number, 45},
          {"colors", K::Array},
          {"alphas", K::Array},
          {"ratios", K::Array},
          {"blurX", K::Number, 4},
          {"blurY", K::Number, 4},
          {"strength", K::Number, 1},
          {"quality", K::Int, 1},
          {"type", K::String, 0, "inner"},
          {"knockout", K::Boolean, 0}}},
        {FilterClass::Convolution,
         "ConvolutionFilter",
         {{"matrixX", K::Number, 0},
          {"matrixY", K::Number, 0},
          {"matrix", K::Array},
          {"divisor", K::Number, 1},
          {"bias", K::Number, 0},
          {"preserveAlpha", K::Boolean, 1},
          {"clamp", K::Boolean, 1},
          {"color", K::UInt, 0},
          {"alpha", K::Number, 0}}},
        {FilterClass::ColorMatrix, "ColorMatrixFilter", {{"matrix", K::Array}}},
        {FilterClass::DisplacementMap,
         "DisplacementMapFilter",
         {{"mapBitmap", K::Object},
          {"mapPoint", K::Object},
          {"componentX", K::UInt, 0},
          {"componentY", K::UInt, 0},
          {"scaleX", K::Number, 0},
          {"scaleY", K::Number, 0},
          {"mode", K::String, 0, "wrap"},
          {"color", K::UInt, 0},
          {"alpha", K::Number, 0}}},
    };
    return all;
}

size_t filterFieldIndex(const FilterClassInfo& c, const char* name) {
    for (size_t k = 0; k < c.fields.size(); ++k)
        if (std::strcmp(c.fields[k].name, name) == 0)
            return k;
    return c.fields.size();
}

namespace {

double held(double v, double lo, double hi) {
    return std::isnan(v) ? lo : std::clamp(v, lo, hi);
}

// ECMAScript's ToUint32 of a number.
uint32_t toUint32(double v) {
    if (!std::isfinite(v))
        return 0;
    double m = std::fmod(std::trunc(v), 4294967296.0);
    if (m < 0)
        m += 4294967296.0;
    return uint32_t(m);
}

RGBA rgbaOf(double rgb, double alpha) {
    const uint32_t c = toUint32(rgb);
    return {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), uint8_t(std::lround(held(alpha, 0, 1) * 255))};
}

// The largest array a drawn filter reads: a gradient's stops, a 15 x 15 convolution matrix.
constexpr size_t kMostStops = 16;
constexpr size_t kColorMatrixSize = 20;

struct Reader {
    const FilterFieldSource& s;
    double number(const char* name, double lo, double hi) const { return held(s.number(name), lo, hi); }
    RGBA color(const char* rgbName, const char* alphaName) const {
        return rgbaOf(s.number(rgbName), s.number(alphaName));
    }
    double radians(const char* name) const {
        const double deg = s.number(name);
        return std::isfinite(deg) ? std::fmod(deg, 360.0) * std::numbers::pi / 180 : 0;
    }
    FilterFlags flags(bool typed) const {
        FilterFlags f;
        f.passes = uint8_t(number("quality", 0, 15));
        f.knockout = s.flag("knockout");
        if (typed) {
            const std::string type = s.text("type");
            f.inner = type == "inner";
            f.onTop = type == "full";
        } else {
            f.inner = s.flag("inner");
            f.compositeSource = !s.flag("hideObject");
        }
        return f;
    }
};

} // namespace

std::optional<Filter> filterFromFields(FilterClass which, const FilterFieldSource& fields) {
    const Reader r{fields};
    switch (which) {
    case FilterClass::DropShadow: {
        DropShadowFilter f;
        f.color = r.color("color", "alpha");
        f.blurX = r.number("blurX", 0, 255), f.blurY = r.number("blurY", 0, 255);
        f.angle = r.radians("angle");
        f.distance = r.number("distance", -32768, 32767);
        f.strength = r.number("strength", 0, 255);
        f.flags = r.flags(false);
        return f;
    }
    case FilterClass::Blur: {
        BlurFilter f;
        f.blurX = r.number("blurX", 0, 255), f.blurY = r.number("blurY", 0, 255);
        f.passes = uint8_t(r.number("quality", 0, 15));
        return f;
    }
    case FilterClass::Glow: {
        GlowFilter f;
        f.color = r.color("color", "alpha");
        f.blurX = r.number("blurX", 0, 255), f.blurY = r.number("blurY", 0, 255);
        f.strength = r.number("strength", 0, 255);
        f.flags = r.flags(false);
        f.flags.compositeSource = true; // a glow has no hideObject
        return f;
    }
    case FilterClass::Bevel: {
        BevelFilter f;
        f.shadowColor = r.color("shadowColor", "shadowAlpha");
        f.highlightColor = r.color("highlightColor", "highlightAlpha");
        f.blurX = r.number("blurX", 0, 255), f.blurY = r.number("blurY", 0, 255);
        f.angle = r.radians("angle");
        f.distance = r.number("distance", -32768, 32767);
        f.strength = r.number("strength", 0, 255);
        f.flags = r.flags(true);
        return f;
    }
    case FilterClass::GradientGlow:
    case FilterClass::GradientBevel: {
        GradientFilter f;
        f.bevel = which == FilterClass::GradientBevel;
        const std::vector<double> colors = fields.numbers("colors", kMostStops),
                                  alphas = fields.numbers("alphas", kMostStops),
                                  ratios = fields.numbers("ratios", kMostStops);
        const size_t n = std::min({colors.size(), alphas.size(), ratios.size()});
        for (size_t i = 0; i < n; ++i) {
            GradientStop s;
            s.color = rgbaOf(colors[i], alphas[i]);
            s.ratio = uint8_t(held(ratios[i], 0, 255));
            f.stops.push_back(s);
        }
        f.blurX = r.number("blurX", 0, 255), f.blurY = r.number("blurY", 0, 255);
        f.angle = r.radians("angle");
        f.distance = r.number("distance", -32768, 32767);
        f.strength = r.number("strength", 0, 255);
        f.flags = r.flags(true);
        return f;
    }
    case FilterClass::Convolution: {
        ConvolutionFilter f;
        f.matrixX = uint8_t(r.number("matrixX", 0, 15));
        f.matrixY = uint8_t(r.number("matrixY", 0, 15));
        f.matrix.assign(size_t(f.matrixX) * f.matrixY, 0.0f);
        const std::vector<double> values = fields.numbers("matrix", f.matrix.size());
        for (size_t i = 0; i < f.matrix.size() && i < values.size(); ++i)
            f.matrix[i] = float(held(values[i], -1e6, 1e6));
        f.divisor = float(r.number("divisor", -1e6, 1e6));
        f.bias = float(r.number("bias", -1e6, 1e6));
        f.defaultColor = r.color("color", "alpha");
        f.clamp = fields.flag("clamp");
        f.preserveAlpha = fields.flag("preserveAlpha");
        return f;
    }
    case FilterClass::ColorMatrix: {
        ColorMatrixFilter f;
        const std::vector<double> values = fields.numbers("matrix", kColorMatrixSize);
        for (size_t i = 0; i < kColorMatrixSize && i < values.size(); ++i)
            f.matrix[i] = float(held(values[i], -1e6, 1e6));
        return f;
    }
    case FilterClass::DisplacementMap:
        return std::nullopt;
    }
    return std::nullopt;
}

FilterClass filterClassOf(const Filter& filter) {
    if (const auto* g = std::get_if<GradientFilter>(&filter))
        return g->bevel ? FilterClass::GradientBevel : FilterClass::GradientGlow;
    constexpr FilterClass order[] = {
        FilterClass::DropShadow,   FilterClass::Blur,        FilterClass::Glow,       FilterClass::Bevel,
        FilterClass::GradientGlow, FilterClass::Convolution, FilterClass::ColorMatrix};
    return order[filter.index()];
}

namespace {

struct Writer {
    FilterFieldSink& s;
    void color(const char* rgbName, const char* alphaName, RGBA v) const {
        s.number(rgbName, double(uint32_t(v.r) << 16 | uint32_t(v.g) << 8 | v.b));
        s.number(alphaName, v.a / 255.0);
    }
    void degrees(const char* name, double rad) const { s.number(name, rad * 180 / std::numbers::pi); }
    void common(double blurX, double blurY, double strength, const FilterFlags& f) const {
        s.number("blurX", blurX), s.number("blurY", blurY), s.number("strength", strength);
        s.number("quality", f.passes), s.flag("knockout", f.knockout);
    }
    void type(const FilterFlags& f) const { s.text("type", f.onTop ? "full" : f.inner ? "inner" : "outer"); }
};

} // namespace

void filterToFields(const Filter& filter, FilterFieldSink& fields) {
    const Writer w{fields};
    if (const auto* f = std::get_if<DropShadowFilter>(&filter)) {
        fields.number("distance", f->distance), w.degrees("angle", f->angle);
        w.color("color", "alpha", f->color);
        w.common(f->blurX, f->blurY, f->strength, f->flags);
        fields.flag("inner", f->flags.inner), fields.flag("hideObject", !f->flags.compositeSource);
    } else if (const auto* f = std::get_if<BlurFilter>(&filter)) {
        fields.number("blurX", f->blurX), fields.number("blurY", f->blurY);
        fields.number("quality", f->passes);
    } else if (const auto* f = std::get_if<GlowFilter>(&filter)) {
        w.color("color", "alpha", f->color);
        w.common(f->blurX, f->blurY, f->strength, f->flags);
        fields.flag("inner", f->flags.inner);
    } else if (const auto* f = std::get_if<BevelFilter>(&filter)) {
        fields.number("distance", f->distance), w.degrees("angle", f->angle);
        w.color("highlightColor", "highlightAlpha", f->highlightColor);
        w.color("shadowColor", "shadowAlpha", f->shadowColor);
        w.common(f->blurX, f->blurY, f->strength, f->flags);
        w.type(f->flags);
    } else if (const auto* f = std::get_if<GradientFilter>(&filter)) {
        std::vector<double> colors, alphas, ratios;
        for (const GradientStop& s : f->stops) {
            colors.push_back(double(uint32_t(s.color.r) << 16 | uint32_t(s.color.g) << 8 | s.color.b));
            alphas.push_back(s.color.a / 255.0), ratios.push_back(s.ratio);
        }
        fields.number("distance", f->distance), w.degrees("angle", f->angle);
        fields.numbers("colors", colors), fields.numbers("alphas", alphas), fields.numbers("ratios", ratios);
        w.common(f->blurX, f->blurY, f->strength, f->flags);
        w.type(f->flags);
    } else if (const auto* f = std::get_if<ConvolutionFilter>(&filter)) {
        fields.number("matrixX", f->matrixX), fields.number("matrixY", f->matrixY);
        fields.numbers("matrix", std::vector<double>(f->matrix.begin(), f->matrix.end()));
        fields.number("divisor", f->divisor), fields.number("bias", f->bias);
        fields.flag("preserveAlpha", f->preserveAlpha), fields.flag("clamp", f->clamp);
        w.color("color", "alpha", f->defaultColor);
    } else if (const auto* f = std::get_if<ColorMatrixFilter>(&filter)) {
        fields.numbers("matrix", std::vector<double>(f->matrix.begin(), f->matrix.end()));
    }
}

} // namespace spoolmar
