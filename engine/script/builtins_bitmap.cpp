// flash.display.BitmapData: a script's own pixels (bitmap_pixels.h does the pixel work), shown by
// MovieClip.attachBitmap. Colours cross the script's surface unpremultiplied (0xAARRGGBB) and are
// kept premultiplied, so a translucent colour read back has lost what premultiplying loses.
#include "bitmap_pixels.h"
#include "builtins_geom.h"
#include "filter_objects.h"
#include "script_limits.h"

#include <algorithm>
#include <cmath>

namespace spoolmar::script {

namespace {

constexpr const char* kClass = "flash.display.BitmapData";

PixelBitmap* bitmapOf(const Value& v) {
    const Object* o = v.asObject();
    return o ? o->bitmap.get() : nullptr;
}
double num(ScriptMachine& m, std::span<const Value> args, std::size_t i, double fallback = 0) {
    return i < args.size() && !args[i].isUndefined() ? m.toNumber(args[i]) : fallback;
}
int whole(double v) {
    return std::isfinite(v) ? int(std::clamp(std::floor(v), -1e9, 1e9)) : 0;
}
int intArg(ScriptMachine& m, std::span<const Value> args, std::size_t i, int fallback = 0) {
    return whole(num(m, args, i, fallback));
}
std::uint32_t colorArg(ScriptMachine& m, std::span<const Value> args, std::size_t i, std::uint32_t fallback) {
    return i < args.size() && !args[i].isUndefined() ? toUint32(m.toNumber(args[i])) : fallback;
}
bool flagArg(ScriptMachine& m, std::span<const Value> args, std::size_t i, bool fallback) {
    return i < args.size() && !args[i].isUndefined() ? m.toBoolean(args[i]) : fallback;
}
PixelRect rectOf(ScriptMachine& m, const Value& v) {
    return {whole(numberMember(m, v, "x")), whole(numberMember(m, v, "y")),
            whole(numberMember(m, v, "width")), whole(numberMember(m, v, "height"))};
}
void pointOf(ScriptMachine& m, const Value& v, int& x, int& y) {
    x = v.isObject() ? whole(numberMember(m, v, "x")) : 0;
    y = v.isObject() ? whole(numberMember(m, v, "y")) : 0;
}
// Work on n pixels, charged to the script's budget; false when it ran out.
bool chargePixels(ScriptMachine& m, std::size_t n) {
    return m.charge(1 + (n >> 8));
}

std::shared_ptr<PixelBitmap> makeBitmap(ScriptMachine& m, int w, int h, bool transparent,
                                        std::uint32_t fill) {
    if (w <= 0 || h <= 0 || w > kMaxBitmapDataSide || h > kMaxBitmapDataSide)
        return nullptr;
    const std::size_t n = std::size_t(w) * std::size_t(h);
    if (m.bitmapPixelsAlive() + n > kMaxBitmapDataPixels)
        return nullptr;
    auto b = std::make_shared<PixelBitmap>(w, h, transparent, 0u);
    std::fill(b->pixels.begin(), b->pixels.end(), stored(*b, fill));
    m.trackBitmap(b);
    return b;
}

Value wrap(ScriptMachine& m, std::shared_ptr<PixelBitmap> b) {
    if (!b)
        return Value();
    Object* o = newOf(m, kClass);
    o->bitmap = std::move(b);
    return Value(o);
}

// A bitmap too big or disposed says -1 for its measures, as the reference player's do.
SPOOLMAR_NATIVE(bitmapCtor) {
    Object* o = self.asObject();
    if (!o)
        return Value();
    const double w = num(m, args, 0), h = num(m, args, 1);
    if (std::isfinite(w) && std::isfinite(h))
        o->bitmap =
            makeBitmap(m, whole(w), whole(h), flagArg(m, args, 2, true), colorArg(m, args, 3, 0xFFFFFFFF));
    return Value();
}
SPOOLMAR_NATIVE(bitmapWidth) {
    const PixelBitmap* b = bitmapOf(self);
    return Value(b ? b->width : -1);
}
SPOOLMAR_NATIVE(bitmapHeight) {
    const PixelBitmap* b = bitmapOf(self);
    return Value(b ? b->height : -1);
}
SPOOLMAR_NATIVE(bitmapTransparent) {
    const PixelBitmap* b = bitmapOf(self);
    return b ? Value(b->transparent) : Value(-1);
}
SPOOLMAR_NATIVE(bitmapRectangle) {
    const PixelBitmap* b = bitmapOf(self);
    return b ? Value(newRectangle(m, 0, 0, b->width, b->height)) : Value(-1);
}
SPOOLMAR_NATIVE(bitmapGetPixel) {
    const PixelBitmap* b = bitmapOf(self);
    const int x = intArg(m, args, 0), y = intArg(m, args, 1);
    return Value(b && b->contains(x, y) ? double(unpremultiply(b->at(x, y)) & 0xFFFFFF) : 0.0);
}
SPOOLMAR_NATIVE(bitmapGetPixel32) {
    const PixelBitmap* b = bitmapOf(self);
    const int x = intArg(m, args, 0), y = intArg(m, args, 1);
    // A signed 32-bit number, as the reference player gives it.
    return Value(b && b->contains(x, y) ? double(std::int32_t(unpremultiply(b->at(x, y)))) : 0.0);
}
// setPixel keeps the pixel's alpha.
SPOOLMAR_NATIVE(bitmapSetPixel) {
    PixelBitmap* b = bitmapOf(self);
    const int x = intArg(m, args, 0), y = intArg(m, args, 1);
    if (b && b->contains(x, y)) {
        const std::uint32_t alpha = unpremultiply(b->at(x, y)) & 0xFF000000u;
        b->at(x, y) = stored(*b, alpha | (colorArg(m, args, 2, 0) & 0xFFFFFF));
        ++b->version;
    }
    return Value();
}
SPOOLMAR_NATIVE(bitmapSetPixel32) {
    PixelBitmap* b = bitmapOf(self);
    const int x = intArg(m, args, 0), y = intArg(m, args, 1);
    if (b && b->contains(x, y)) {
        b->at(x, y) = stored(*b, colorArg(m, args, 2, 0));
        ++b->version;
    }
    return Value();
}
SPOOLMAR_NATIVE(bitmapFillRect) {
    PixelBitmap* b = bitmapOf(self);
    if (b && arg(args, 0).isObject() && chargePixels(m, b->pixels.size())) {
        fillRect(*b, rectOf(m, args[0]), colorArg(m, args, 1, 0));
        ++b->version;
    }
    return Value();
}
SPOOLMAR_NATIVE(bitmapCopyPixels) {
    PixelBitmap* b = bitmapOf(self);
    const PixelBitmap* from = bitmapOf(arg(args, 0));
    if (!b || !from || !arg(args, 1).isObject() || !chargePixels(m, b->pixels.size()))
        return Value();
    int dx, dy, ax, ay;
    pointOf(m, arg(args, 2), dx, dy);
    pointOf(m, arg(args, 4), ax, ay);
    copyPixels(*b, *from, rectOf(m, args[1]), dx, dy, bitmapOf(arg(args, 3)), ax, ay,
               flagArg(m, args, 5, false));
    return Value();
}
SPOOLMAR_NATIVE(bitmapClone) {
    const PixelBitmap* b = bitmapOf(self);
    if (!b)
        return Value();
    std::shared_ptr<PixelBitmap> copy = makeBitmap(m, b->width, b->height, b->transparent, 0);
    if (copy)
        copy->pixels = b->pixels;
    return wrap(m, std::move(copy));
}
SPOOLMAR_NATIVE(bitmapDispose) {
    if (Object* o = self.asObject())
        o->bitmap.reset();
    return Value();
}
SPOOLMAR_NATIVE(bitmapColorTransform) {
    PixelBitmap* b = bitmapOf(self);
    if (!b || !arg(args, 0).isObject() || !arg(args, 1).isObject() || !chargePixels(m, b->pixels.size()))
        return Value();
    double mult[4], add[4];
    colorTransformOf(m, args[1], mult, add);
    colorTransformRect(*b, rectOf(m, args[0]), engineColorTransform(mult, add));
    return Value();
}
SPOOLMAR_NATIVE(bitmapFloodFill) {
    if (PixelBitmap* b = bitmapOf(self); b && chargePixels(m, b->pixels.size()))
        floodFill(*b, intArg(m, args, 0), intArg(m, args, 1), colorArg(m, args, 2, 0));
    return Value();
}
SPOOLMAR_NATIVE(bitmapNoise) {
    if (PixelBitmap* b = bitmapOf(self); b && chargePixels(m, b->pixels.size()))
        noise(*b, toUint32(num(m, args, 0)), intArg(m, args, 1, 0), intArg(m, args, 2, 255),
              intArg(m, args, 3, 7), flagArg(m, args, 4, false));
    return Value();
}
SPOOLMAR_NATIVE(bitmapPerlinNoise) {
    PixelBitmap* b = bitmapOf(self);
    if (!b)
        return Value();
    PerlinOptions o;
    o.baseX = num(m, args, 0), o.baseY = num(m, args, 1);
    o.octaves = std::clamp(intArg(m, args, 2, 1), 1, int(o.offsets.size()));
    o.seed = toUint32(num(m, args, 3));
    o.stitch = flagArg(m, args, 4, false);
    o.fractal = flagArg(m, args, 5, false);
    o.channels = intArg(m, args, 6, 7);
    o.gray = flagArg(m, args, 7, false);
    if (const Object* offsets = arg(args, 8).asObject(); offsets && offsets->kind() == ObjectKind::Array)
        for (std::size_t i = 0; i < offsets->elements.size() && i < o.offsets.size(); ++i) {
            const Value& p = offsets->elements[i];
            const double x = numberMember(m, p, "x"), y = numberMember(m, p, "y");
            o.offsets[i] = {std::isfinite(x) ? x : 0, std::isfinite(y) ? y : 0};
        }
    // Each pixel of each octave and channel is a noise sample: dearer than a pixel copied.
    if (m.charge(1 + b->pixels.size() * std::size_t(o.octaves) * 4 / 16))
        perlinNoise(*b, o);
    return Value();
}
SPOOLMAR_NATIVE(bitmapThreshold) {
    PixelBitmap* b = bitmapOf(self);
    const PixelBitmap* from = bitmapOf(arg(args, 0));
    if (!b || !from || !arg(args, 1).isObject() || !chargePixels(m, b->pixels.size()))
        return Value(0);
    int dx, dy;
    pointOf(m, arg(args, 2), dx, dy);
    return Value(threshold(*b, *from, rectOf(m, args[1]), dx, dy, m.toString(arg(args, 3)),
                           colorArg(m, args, 4, 0), colorArg(m, args, 5, 0), colorArg(m, args, 6, 0xFFFFFFFF),
                           flagArg(m, args, 7, false)));
}
SPOOLMAR_NATIVE(bitmapScroll) {
    if (PixelBitmap* b = bitmapOf(self); b && chargePixels(m, b->pixels.size()))
        scroll(*b, intArg(m, args, 0), intArg(m, args, 1));
    return Value();
}
// hitTest(firstPoint, firstAlphaThreshold, secondObject, secondBitmapPoint, secondAlphaThreshold):
// the second object is a Point, a Rectangle or another BitmapData.
SPOOLMAR_NATIVE(bitmapHitTest) {
    const PixelBitmap* b = bitmapOf(self);
    if (!b)
        return Value(false);
    int fx, fy;
    pointOf(m, arg(args, 0), fx, fy);
    const std::uint32_t first = std::uint32_t(std::clamp(intArg(m, args, 1, 0), 0, 255));
    const Value second = arg(args, 2);
    auto solid = [&](int x, int y) { return b->contains(x, y) && (b->at(x, y) >> 24) >= first; };
    if (const PixelBitmap* other = bitmapOf(second)) {
        int sx, sy;
        pointOf(m, arg(args, 3), sx, sy);
        const std::uint32_t limit = std::uint32_t(std::clamp(intArg(m, args, 4, 1), 0, 255));
        if (!chargePixels(m, other->pixels.size()))
            return Value(false);
        for (int y = 0; y < other->height; ++y)
            for (int x = 0; x < other->width; ++x)
                if ((other->at(x, y) >> 24) >= limit && solid(sx + x - fx, sy + y - fy))
                    return Value(true);
        return Value(false);
    }
    if (!second.isObject())
        return Value(false);
    if (!m.getMember(second, "width").isUndefined()) {
        const PixelRect r = clipped(*b, [&] {
            PixelRect asked = rectOf(m, second);
            asked.x -= fx, asked.y -= fy;
            return asked;
        }());
        for (int y = r.y; y < r.y + r.h; ++y)
            for (int x = r.x; x < r.x + r.w; ++x)
                if (solid(x, y))
                    return Value(true);
        return Value(false);
    }
    int px, py;
    pointOf(m, second, px, py);
    return Value(solid(px - fx, py - fy));
}
SPOOLMAR_NATIVE(bitmapCopyChannel) {
    PixelBitmap* b = bitmapOf(self);
    const PixelBitmap* from = bitmapOf(arg(args, 0));
    if (!b || !from || !arg(args, 1).isObject() || !chargePixels(m, b->pixels.size()))
        return Value();
    int dx, dy;
    pointOf(m, arg(args, 2), dx, dy);
    copyChannel(*b, *from, rectOf(m, args[1]), dx, dy, intArg(m, args, 3), intArg(m, args, 4));
    return Value();
}
SPOOLMAR_NATIVE(bitmapMerge) {
    PixelBitmap* b = bitmapOf(self);
    const PixelBitmap* from = bitmapOf(arg(args, 0));
    if (!b || !from || !arg(args, 1).isObject() || !chargePixels(m, b->pixels.size()))
        return Value();
    int dx, dy;
    pointOf(m, arg(args, 2), dx, dy);
    const int mult[4] = {intArg(m, args, 3), intArg(m, args, 4), intArg(m, args, 5), intArg(m, args, 6)};
    merge(*b, *from, rectOf(m, args[1]), dx, dy, mult);
    return Value();
}
SPOOLMAR_NATIVE(bitmapPaletteMap) {
    PixelBitmap* b = bitmapOf(self);
    const PixelBitmap* from = bitmapOf(arg(args, 0));
    if (!b || !from || !arg(args, 1).isObject() || !chargePixels(m, b->pixels.size() + 1024))
        return Value();
    int dx, dy;
    pointOf(m, arg(args, 2), dx, dy);
    std::array<std::array<std::uint32_t, 256>, 4> tables{};
    std::array<const std::array<std::uint32_t, 256>*, 4> given{};
    for (std::size_t c = 0; c < 4; ++c) {
        const Object* a = arg(args, 3 + c).asObject();
        if (!a || a->kind() != ObjectKind::Array)
            continue;
        for (std::size_t i = 0; i < 256; ++i)
            tables[c][i] = i < a->elements.size() ? toUint32(m.toNumber(a->elements[i])) : 0;
        given[c] = &tables[c];
    }
    paletteMap(*b, *from, rectOf(m, args[1]), dx, dy, given);
    return Value();
}
SPOOLMAR_NATIVE(bitmapGetColorBoundsRect) {
    const PixelBitmap* b = bitmapOf(self);
    if (!b || !chargePixels(m, b->pixels.size()))
        return Value();
    const PixelRect r =
        colorBounds(*b, colorArg(m, args, 0, 0), colorArg(m, args, 1, 0), flagArg(m, args, 2, true));
    return Value(newRectangle(m, r.x, r.y, r.w, r.h));
}
// draw(source, matrix, colorTransform, blendMode, clipRect, smooth): a clip as the renderer draws it,
// or another BitmapData.
// applyFilter(source, sourceRect, destPoint, filter): the filter as it draws on the stage, cut to the
// source rectangle's size at the point.
SPOOLMAR_NATIVE(bitmapApplyFilter) {
    PixelBitmap* b = bitmapOf(self);
    const PixelBitmap* from = bitmapOf(arg(args, 0));
    BitmapServices* services = m.bitmapServices();
    Filter filter;
    if (!b || !from || !services || !arg(args, 1).isObject() ||
        filterOfObject(m, arg(args, 3), filter) != FilterObject::Drawn)
        return Value(-1.0);
    // Filtering is dearer than copying: a blur or a shadow passes over each pixel several times.
    if (!m.charge(1 + from->pixels.size() / 16))
        return Value(-1.0);
    const PixelRect r = rectOf(m, args[1]);
    int dx, dy;
    pointOf(m, arg(args, 2), dx, dy);
    return Value(services->applyFilter(*from, r.x, r.y, r.w, r.h, *b, dx, dy, filter) ? 0.0 : -1.0);
}

SPOOLMAR_NATIVE(bitmapDraw) {
    PixelBitmap* b = bitmapOf(self);
    const Value source = arg(args, 0);
    // Drawing a clip renders a frame of the bitmap's size: dearer than a pixel copied.
    if (!b || !m.charge(1 + b->pixels.size() / 16))
        return Value();
    const Matrix mx = arg(args, 1).isObject() ? matrixOf(m, args[1]) : Matrix{};
    ColorTransform cx;
    if (arg(args, 2).isObject()) {
        double mult[4], add[4];
        colorTransformOf(m, args[2], mult, add);
        cx = engineColorTransform(mult, add);
    }
    const PixelRect clip =
        arg(args, 4).isObject() ? rectOf(m, args[4]) : PixelRect{0, 0, b->width, b->height};
    if (const PixelBitmap* from = bitmapOf(source)) {
        drawBitmap(*b, *from, mx, cx, clip);
        return Value();
    }
    const ClipId c = m.clipOf(source);
    BitmapServices* services = m.bitmapServices();
    if (!c || !services)
        return Value();
    PixelBitmap drawn = *b;
    if (!services->drawClipInto(c, mx, cx, drawn))
        return Value();
    const PixelRect area = clipped(*b, clip);
    for (int y = area.y; y < area.y + area.h; ++y)
        std::copy_n(&drawn.at(area.x, y), area.w, &b->at(area.x, y));
    ++b->version;
    return Value();
}
SPOOLMAR_NATIVE(bitmapLoadBitmap) {
    BitmapServices* services = m.bitmapServices();
    if (!services || args.empty())
        return Value();
    std::shared_ptr<PixelBitmap> loaded = services->loadBitmap(m.currentTarget(), m.toString(args[0]));
    if (!loaded || loaded->width > kMaxBitmapDataSide || loaded->height > kMaxBitmapDataSide ||
        m.bitmapPixelsAlive() + loaded->pixels.size() > kMaxBitmapDataPixels)
        return Value();
    m.trackBitmap(loaded);
    return wrap(m, std::move(loaded));
}

// mc.attachBitmap(bmp, depth, pixelSnapping, smoothing)
SPOOLMAR_NATIVE(clipAttachBitmap) {
    const ClipId c = m.clipOf(self);
    const Object* o = arg(args, 0).asObject();
    BitmapServices* services = m.bitmapServices();
    if (c && o && o->bitmap && services)
        services->attachBitmap(c, o->bitmap, intArg(m, args, 1), flagArg(m, args, 3, false));
    return Value();
}

// mc.beginBitmapFill(bmp, matrix, repeat, smoothing)
SPOOLMAR_NATIVE(clipBeginBitmapFill) {
    const ClipId c = m.clipOf(self);
    const Object* o = arg(args, 0).asObject();
    if (!c || !o || !o->bitmap)
        return Value();
    const Matrix mx = arg(args, 1).isObject() ? matrixOf(m, args[1]) : Matrix{};
    m.roles().drawing.drawBeginBitmapFill(c, o->bitmap, mx, flagArg(m, args, 2, true),
                                          flagArg(m, args, 3, false));
    return Value();
}

} // namespace

void installBitmapBuiltins(ScriptMachine& m) {
    Object* proto = m.newObject();
    Object* ctor = makePackageClass(m, "display", "BitmapData", bitmapCtor, proto);
    m.defineMethod(ctor, "loadBitmap", bitmapLoadBitmap);
    defineAccessor(m, proto, "width", bitmapWidth, nullptr);
    defineAccessor(m, proto, "height", bitmapHeight, nullptr);
    defineAccessor(m, proto, "transparent", bitmapTransparent, nullptr);
    defineAccessor(m, proto, "rectangle", bitmapRectangle, nullptr);
    struct {
        const char* name;
        NativeFunction fn;
    } fns[] = {{"getPixel", bitmapGetPixel},
               {"getPixel32", bitmapGetPixel32},
               {"setPixel", bitmapSetPixel},
               {"setPixel32", bitmapSetPixel32},
               {"fillRect", bitmapFillRect},
               {"copyPixels", bitmapCopyPixels},
               {"clone", bitmapClone},
               {"dispose", bitmapDispose},
               {"colorTransform", bitmapColorTransform},
               {"floodFill", bitmapFloodFill},
               {"noise", bitmapNoise},
               {"perlinNoise", bitmapPerlinNoise},
               {"threshold", bitmapThreshold},
               {"scroll", bitmapScroll},
               {"hitTest", bitmapHitTest},
               {"copyChannel", bitmapCopyChannel},
               {"merge", bitmapMerge},
               {"paletteMap", bitmapPaletteMap},
               {"getColorBoundsRect", bitmapGetColorBoundsRect},
               {"draw", bitmapDraw},
               {"applyFilter", bitmapApplyFilter}};
    for (const auto& f : fns)
        m.defineMethod(proto, f.name, f.fn);
    if (Object* clip = m.protoOf("MovieClip")) {
        m.defineMethod(clip, "attachBitmap", clipAttachBitmap);
        m.defineMethod(clip, "beginBitmapFill", clipBeginBitmapFill);
    }
}

} // namespace spoolmar::script
