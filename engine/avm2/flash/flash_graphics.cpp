// Graphics' styles and paths: lineStyle with all its settings, gradient and bitmap fills and lines,
// cubicCurveTo, drawPath, drawTriangles, drawRoundRectComplex and copyFrom, and the constant
// classes they take (GradientType, SpreadMethod, InterpolationMethod, CapsStyle, JointStyle,
// LineScaleMode, GraphicsPathCommand, GraphicsPathWinding, TriangleCulling).
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/avm2/flash/as3_movie.h"
#include "engine/avm2/flash/flash_args.h"
#include "engine/avm2/flash/flash_bitmaps.h"
#include "engine/avm2/flash/flash_matrix.h"
#include "engine/avm2/vector_object.h"

namespace spoolmar::avm2::flash {

namespace {

constexpr double kTwips = 20;
// Numbers read from one list argument (path data, vertices); the rest are ignored. Twice the edges
// a drawing may hold, in x, y pairs, is all a drawing could use.
constexpr size_t kMaxListItems = 4 * GraphicsDrawing::kMaxEdges;
// Colours a gradient holds at most (as a shape's gradients do).
constexpr size_t kMaxGradientStops = 15;

enum PathCommand { kNoOp, kMoveTo, kLineTo, kCurveTo, kWideMoveTo, kWideLineTo, kCubicCurveTo };

GraphicsDrawing& drawingOf(Machine& m, Value self) {
    As3Movie& mv = As3Movie::of(m);
    HostRecord* g = mv.record(self);
    if (!g)
        m.throwError(m.builtins().typeError, "Not a Graphics object.", 1034);
    return g->drawingOf ? mv.recordAt(g->drawingOf - 1).drawing : g->drawing;
}

// The items of an Array or a Vector; empty for anything else.
std::span<const Value> itemsOf(Value v) {
    if (!v.isObject())
        return {};
    if (v.o->kind() == ObjectKind::Array) {
        const auto& e = static_cast<ArrayObject*>(v.o)->elements_;
        return {e.data(), std::min(e.size(), kMaxListItems)};
    }
    if (VectorData* d = vectorOf(v))
        return {d->items_.data(), std::min(d->items_.size(), kMaxListItems)};
    return {};
}

std::vector<double> numbersOf(Machine& m, Value v) {
    std::vector<double> out;
    for (Value x : itemsOf(v))
        out.push_back(m.toNumber(x));
    return out;
}

std::string textOf(Machine& m, std::span<const Value> args, size_t i) {
    return textArg(m, args, i);
}

RGBA colour(uint32_t rgb, double alpha) {
    alpha = std::isnan(alpha) ? 1 : std::clamp(alpha, 0.0, 1.0);
    return {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), uint8_t(std::lround(alpha * 255))};
}

// A gradient from beginGradientFill's or lineGradientStyle's arguments; false when it has no colours
// or an unknown type.
bool gradientFrom(Machine& m, std::span<const Value> args, FillStyle& f) {
    const std::string type = textOf(m, args, 0);
    const std::span<const Value> colors = itemsOf(arg(args, 1)), alphas = itemsOf(arg(args, 2)),
                                 ratios = itemsOf(arg(args, 3));
    const size_t n = std::min({colors.size(), alphas.size(), ratios.size(), kMaxGradientStops});
    if ((type != "linear" && type != "radial") || n == 0)
        return false;
    const double focalArg = numberArg(m, args, 7);
    const double focal = std::isnan(focalArg) ? 0 : std::clamp(focalArg, -1.0, 1.0);
    f.type = type == "linear" ? FillType::LinearGradient
             : focal == 0     ? FillType::RadialGradient
                              : FillType::FocalRadialGradient;
    // The square's pixels and the drawing's are both 20 twips: only the offset changes unit.
    if (std::optional<Matrix> mx = matrixFrom(m, arg(args, 4)))
        f.matrix = {mx->a, mx->b, mx->c, mx->d, mx->tx * kTwips, mx->ty * kTwips};
    for (double v : {f.matrix.a, f.matrix.b, f.matrix.c, f.matrix.d, f.matrix.tx, f.matrix.ty})
        if (!std::isfinite(v))
            f.matrix = Matrix{};
    const std::string spread = textOf(m, args, 5);
    f.gradient.spread = spread == "reflect"  ? SpreadMode::Reflect
                        : spread == "repeat" ? SpreadMode::Repeat
                                             : SpreadMode::Pad;
    f.gradient.interpolation =
        textOf(m, args, 6) == "linearRGB" ? InterpolationMode::Linear : InterpolationMode::Normal;
    f.gradient.focalPoint = f.type == FillType::FocalRadialGradient ? focal : 0;
    int last = 0;
    for (size_t k = 0; k < n; ++k) {
        const double ratio = m.toNumber(ratios[k]);
        // Ratios only go up along a gradient.
        last = std::max(last, std::isnan(ratio) ? 0 : int(std::clamp(std::lround(ratio), 0L, 255L)));
        f.gradient.records.push_back(
            {uint8_t(last), colour(m.toUInt32(colors[k]) & 0xffffff, m.toNumber(alphas[k]))});
    }
    return true;
}

Value beginGradientFill(Machine& m, Value self, std::span<const Value> args) {
    GraphicsDrawing& d = drawingOf(m, self);
    FillStyle f;
    if (gradientFrom(m, args, f))
        d.beginFill(f);
    else
        d.beginNoFill();
    return Value();
}

Value lineGradientStyle(Machine& m, Value self, std::span<const Value> args) {
    GraphicsDrawing& d = drawingOf(m, self);
    FillStyle f;
    if (gradientFrom(m, args, f))
        d.lineFill(f);
    return Value();
}

// A bitmap fill from beginBitmapFill's or lineBitmapStyle's arguments (bitmap, matrix, repeat,
// smooth): the BitmapData's own pixels, so later changes to it show; null when it is none (or
// disposed).
std::shared_ptr<const PixelBitmap> bitmapFillFrom(Machine& m, std::span<const Value> args, FillStyle& f) {
    std::shared_ptr<const PixelBitmap> pixels = bitmapDataPixels(arg(args, 0));
    if (!pixels) {
        if (!arg(args, 0).isObject())
            m.throwError(m.builtins().typeError, "Parameter bitmap must be non-null.", 2007);
        return nullptr;
    }
    const bool repeat = args.size() < 3 || toBoolean(args[2]);
    const bool smooth = args.size() > 3 && toBoolean(args[3]);
    f.type = repeat ? (smooth ? FillType::RepeatingBitmap : FillType::NonSmoothedRepeatingBitmap)
                    : (smooth ? FillType::ClippedBitmap : FillType::NonSmoothedClippedBitmap);
    // Bitmap pixels to the drawing's twips.
    Matrix mx = matrixFrom(m, arg(args, 1)).value_or(Matrix{});
    f.matrix = {mx.a * kTwips, mx.b * kTwips, mx.c * kTwips, mx.d * kTwips, mx.tx * kTwips, mx.ty * kTwips};
    for (double v : {f.matrix.a, f.matrix.b, f.matrix.c, f.matrix.d, f.matrix.tx, f.matrix.ty})
        if (!std::isfinite(v))
            f.matrix = Matrix{kTwips, 0, 0, kTwips, 0, 0};
    return pixels;
}

Value beginBitmapFill(Machine& m, Value self, std::span<const Value> args) {
    GraphicsDrawing& d = drawingOf(m, self);
    FillStyle f;
    std::shared_ptr<const PixelBitmap> pixels = bitmapFillFrom(m, args, f);
    d.beginBitmapFill(f, std::move(pixels));
    return Value();
}

Value lineBitmapStyle(Machine& m, Value self, std::span<const Value> args) {
    GraphicsDrawing& d = drawingOf(m, self);
    FillStyle f;
    if (std::shared_ptr<const PixelBitmap> pixels = bitmapFillFrom(m, args, f))
        d.lineBitmapFill(f, std::move(pixels));
    return Value();
}

// lineStyle(thickness, color, alpha, pixelHinting, scaleMode, caps, joints, miterLimit).
Value lineStyle(Machine& m, Value self, std::span<const Value> args) {
    GraphicsDrawing& d = drawingOf(m, self);
    const double width = numberArg(m, args, 0, NAN);
    LineStyle l;
    const bool on = !std::isnan(width) && width >= 0;
    if (on) {
        l.width = static_cast<uint16_t>(std::clamp(width, 0.0, 255.0) * kTwips);
        l.color = colour(args.size() > 1 ? m.toUInt32(args[1]) & 0xffffff : 0, numberArg(m, args, 2, 1));
        l.pixelHinting = args.size() > 3 && toBoolean(args[3]);
        const std::string scale = args.size() > 4 ? textOf(m, args, 4) : "normal";
        l.noHScale = scale == "none" || scale == "horizontal";
        l.noVScale = scale == "none" || scale == "vertical";
        const std::string caps = textOf(m, args, 5), joints = textOf(m, args, 6);
        l.startCap = l.endCap = caps == "none"     ? CapStyle::None
                                : caps == "square" ? CapStyle::Square
                                                   : CapStyle::Round;
        l.join = joints == "miter"   ? JoinStyle::Miter
                 : joints == "bevel" ? JoinStyle::Bevel
                                     : JoinStyle::Round;
        const double miter = numberArg(m, args, 7, 3);
        l.miterLimit = std::isnan(miter) ? 3 : std::clamp(miter, 1.0, 255.0);
    }
    d.lineStyle(l, on);
    return Value();
}

Value cubicCurveTo(Machine& m, Value self, std::span<const Value> args) {
    drawingOf(m, self).cubicCurveTo(numberArg(m, args, 0), numberArg(m, args, 1), numberArg(m, args, 2),
                                    numberArg(m, args, 3), numberArg(m, args, 4), numberArg(m, args, 5));
    return Value();
}

// drawPath(commands, data, winding): each command takes its points from data in turn; a command
// short of data ends the path.
Value drawPath(Machine& m, Value self, std::span<const Value> args) {
    GraphicsDrawing& d = drawingOf(m, self);
    const std::span<const Value> commands = itemsOf(arg(args, 0));
    const std::vector<double> data = numbersOf(m, arg(args, 1));
    if (textOf(m, args, 2) == "nonZero")
        d.useNonZeroWinding();
    size_t at = 0;
    for (Value c : commands) {
        const int32_t command = m.toInt32(c);
        static constexpr size_t kTakes[] = {0, 2, 2, 4, 4, 4, 6};
        if (command < kNoOp || command > kCubicCurveTo)
            continue;
        if (at + kTakes[command] > data.size())
            break;
        const double* p = data.data() + at;
        at += kTakes[command];
        switch (command) {
        case kMoveTo:
            d.moveTo(p[0], p[1]);
            break;
        case kLineTo:
            d.lineTo(p[0], p[1]);
            break;
        case kCurveTo:
            d.curveTo(p[0], p[1], p[2], p[3]);
            break;
        case kWideMoveTo:
            d.moveTo(p[2], p[3]);
            break;
        case kWideLineTo:
            d.lineTo(p[2], p[3]);
            break;
        case kCubicCurveTo:
            d.cubicCurveTo(p[0], p[1], p[2], p[3], p[4], p[5]);
            break;
        default:
            break;
        }
    }
    return Value();
}

// drawTriangles(vertices, indices, uvtData, culling): in the current fill, a bitmap fill laid over
// each triangle by its u, v (uvtData as long as the vertices: u, v; half as long again: u, v, t).
Value drawTriangles(Machine& m, Value self, std::span<const Value> args) {
    GraphicsDrawing& d = drawingOf(m, self);
    const std::vector<double> vertices = numbersOf(m, arg(args, 0));
    std::vector<int32_t> indices;
    for (Value v : itemsOf(arg(args, 1)))
        indices.push_back(m.toInt32(v));
    const std::vector<double> uvt = numbersOf(m, arg(args, 2));
    const size_t points = vertices.size() / 2;
    const size_t stride = points && uvt.size() >= points * 3 ? 3 : 2;
    const std::string culling = textOf(m, args, 3);
    d.drawTriangles(vertices, indices,
                    culling == "positive"   ? GraphicsDrawing::Culling::Positive
                    : culling == "negative" ? GraphicsDrawing::Culling::Negative
                                            : GraphicsDrawing::Culling::None,
                    uvt, stride);
    return Value();
}

Value drawRoundRectComplex(Machine& m, Value self, std::span<const Value> args) {
    drawingOf(m, self).drawRoundRectComplex(
        numberArg(m, args, 0), numberArg(m, args, 1), numberArg(m, args, 2), numberArg(m, args, 3),
        numberArg(m, args, 4), numberArg(m, args, 5), numberArg(m, args, 6), numberArg(m, args, 7));
    return Value();
}

Value copyFrom(Machine& m, Value self, std::span<const Value> args) {
    GraphicsDrawing& d = drawingOf(m, self);
    if (!arg(args, 0).isObject())
        m.throwError(m.builtins().typeError, "Parameter sourceGraphics must be non-null.", 2007);
    const GraphicsDrawing& source = drawingOf(m, args[0]);
    if (&source != &d)
        d.copyFrom(source);
    return Value();
}

ClassObject* constants(Machine& m, const char* name,
                       std::initializer_list<std::pair<const char16_t*, const char*>> list) {
    ClassObject* c = m.defineClass(name, m.builtins().object, nullptr, nullptr);
    constantsOf(m, c, list);
    return c;
}

} // namespace

void defineGraphicsStyles(Machine& m, FlashClasses& c) {
    Traits* t = c.graphics->instanceTraits_;
    traitMethod(m, t, "lineStyle", lineStyle, 0);
    traitMethod(m, t, "beginGradientFill", beginGradientFill, 4);
    traitMethod(m, t, "lineGradientStyle", lineGradientStyle, 4);
    traitMethod(m, t, "beginBitmapFill", beginBitmapFill, 1);
    traitMethod(m, t, "lineBitmapStyle", lineBitmapStyle, 1);
    traitMethod(m, t, "cubicCurveTo", cubicCurveTo, 6);
    traitMethod(m, t, "drawPath", drawPath, 2);
    traitMethod(m, t, "drawTriangles", drawTriangles, 1);
    traitMethod(m, t, "drawRoundRectComplex", drawRoundRectComplex, 8);
    traitMethod(m, t, "copyFrom", copyFrom, 1);

    constants(m, "flash.display::GradientType", {{u"LINEAR", "linear"}, {u"RADIAL", "radial"}});
    constants(m, "flash.display::SpreadMethod",
              {{u"PAD", "pad"}, {u"REFLECT", "reflect"}, {u"REPEAT", "repeat"}});
    constants(m, "flash.display::InterpolationMethod", {{u"LINEAR_RGB", "linearRGB"}, {u"RGB", "rgb"}});
    constants(m, "flash.display::CapsStyle", {{u"NONE", "none"}, {u"ROUND", "round"}, {u"SQUARE", "square"}});
    constants(m, "flash.display::JointStyle",
              {{u"BEVEL", "bevel"}, {u"MITER", "miter"}, {u"ROUND", "round"}});
    constants(
        m, "flash.display::LineScaleMode",
        {{u"HORIZONTAL", "horizontal"}, {u"NONE", "none"}, {u"NORMAL", "normal"}, {u"VERTICAL", "vertical"}});
    constants(m, "flash.display::GraphicsPathWinding", {{u"EVEN_ODD", "evenOdd"}, {u"NON_ZERO", "nonZero"}});
    constants(m, "flash.display::TriangleCulling",
              {{u"NEGATIVE", "negative"}, {u"NONE", "none"}, {u"POSITIVE", "positive"}});
    ClassObject* commands =
        m.defineClass("flash.display::GraphicsPathCommand", m.builtins().object, nullptr, nullptr);
    const std::pair<const char16_t*, int> kCommands[] = {{u"NO_OP", kNoOp},
                                                         {u"MOVE_TO", kMoveTo},
                                                         {u"LINE_TO", kLineTo},
                                                         {u"CURVE_TO", kCurveTo},
                                                         {u"WIDE_MOVE_TO", kWideMoveTo},
                                                         {u"WIDE_LINE_TO", kWideLineTo},
                                                         {u"CUBIC_CURVE_TO", kCubicCurveTo}};
    for (const auto& [name, value] : kCommands)
        commands->dyn().set(name, Value::integer(value), false);
}

} // namespace spoolmar::avm2::flash
