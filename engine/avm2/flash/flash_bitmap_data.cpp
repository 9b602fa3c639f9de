// flash.display.BitmapData: pixels a script makes, reads and changes. Colours cross the script's
// surface unpremultiplied (0xAARRGGBB) and are kept premultiplied; rectangles are clipped to the
// bitmap. A class linked by SymbolClass to a bitmap character starts with that character's pixels.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/avm2/byte_array.h"
#include "engine/avm2/flash/as3_services.h"
#include "engine/avm2/flash/flash_args.h"
#include "engine/avm2/flash/flash_bitmaps.h"
#include "engine/avm2/flash/flash_filters.h"
#include "engine/model/movie.h"
#include "engine/script/bitmap_pixels.h"

namespace spoolmar::avm2::flash {

namespace {

using script::PixelRect;

struct BitmapDataState final : HostData {
    size_t bytes() const override {
        return sizeof(*this) + (pixels ? pixels->pixels.capacity() * sizeof(uint32_t) : 0);
    }
    std::shared_ptr<PixelBitmap> pixels;
};

// Gives a BitmapData its pixels, their bytes counted toward the next collection (which stops a
// movie keeping more than the machine's heap allows).
void holdPixels(Machine& m, BitmapDataState& s, std::shared_ptr<PixelBitmap> pixels) {
    if (pixels)
        m.heap().noteGrowth(pixels->pixels.size() * sizeof(uint32_t));
    s.pixels = std::move(pixels);
}

BitmapDataState* stateOf(Value v) {
    if (!v.isObject() || v.o->kind() != ObjectKind::Host)
        return nullptr;
    return dynamic_cast<BitmapDataState*>(static_cast<HostObject*>(v.o)->data_.get());
}

[[noreturn]] void invalid(Machine& m) {
    m.throwError(m.builtins().argumentError, "Invalid BitmapData.", 2015);
}

// The pixels of `self`; ArgumentError once disposed.
PixelBitmap& pixelsOf(Machine& m, Value self) {
    BitmapDataState* s = stateOf(self);
    if (!s || !s->pixels)
        invalid(m);
    return *s->pixels;
}

// The pixels of a BitmapData argument; TypeError when null.
PixelBitmap& sourceArg(Machine& m, std::span<const Value> args, size_t i, const char* name) {
    Value v = arg(args, i);
    if (v.isNullish())
        m.throwError(m.builtins().typeError, std::string("Parameter ") + name + " must be non-null.", 2007);
    return pixelsOf(m, v);
}

int whole(double v) {
    return std::isfinite(v) ? int(std::clamp(std::floor(v), -1e9, 1e9)) : 0;
}
int intArg(Machine& m, std::span<const Value> args, size_t i, int fallback = 0) {
    return whole(numberArg(m, args, i, fallback));
}
uint32_t colorArg(Machine& m, std::span<const Value> args, size_t i, uint32_t fallback) {
    return i < args.size() && !args[i].isUndefined() ? m.toUInt32(args[i]) : fallback;
}
bool flagArg(Machine&, std::span<const Value> args, size_t i, bool fallback) {
    return i < args.size() && !args[i].isUndefined() ? toBoolean(args[i]) : fallback;
}
double member(Machine& m, Value v, const char* name) {
    return m.toNumber(m.getPublic(v, name));
}
PixelRect rectArg(Machine& m, std::span<const Value> args, size_t i) {
    Value v = arg(args, i);
    if (!v.isObject())
        m.throwError(m.builtins().typeError, "Parameter rect must be non-null.", 2007);
    return {whole(member(m, v, "x")), whole(member(m, v, "y")), whole(member(m, v, "width")),
            whole(member(m, v, "height"))};
}
void pointArg(Machine& m, std::span<const Value> args, size_t i, int& x, int& y) {
    Value v = arg(args, i);
    x = v.isObject() ? whole(member(m, v, "x")) : 0;
    y = v.isObject() ? whole(member(m, v, "y")) : 0;
}
Value rectangle(Machine& m, const PixelRect& r) {
    std::vector<Value> a{Value::integer(r.x), Value::integer(r.y), Value::integer(r.w), Value::integer(r.h)};
    return m.construct(Value::object(As3Movie::of(m).classes().rectangle), a);
}

// A flash.geom.Matrix (or anything with a..ty) as the engine's; identity for null.
Matrix matrixArg(Machine& m, Value v) {
    if (!v.isObject())
        return {};
    // A part the object lacks is the identity's.
    auto part = [&](const char* name, double fallback) {
        Value p = m.getPublic(v, name);
        const double d = p.isUndefined() ? fallback : m.toNumber(p);
        return std::isfinite(d) ? d : 0.0;
    };
    const Matrix out{part("a", 1), part("b", 0), part("c", 0), part("d", 1), part("tx", 0), part("ty", 0)};
    return out;
}
// A flash.geom.ColorTransform as the engine's (multipliers in 1/256ths); identity for null.
ColorTransform colorTransformArg(Machine& m, Value v) {
    ColorTransform c;
    if (!v.isObject())
        return c;
    auto mul = [&](const char* n) { return int32_t(std::clamp(member(m, v, n) * 256, -1e6, 1e6)); };
    auto add = [&](const char* n) { return int32_t(std::clamp(member(m, v, n), -1e6, 1e6)); };
    c.rMul = mul("redMultiplier");
    c.gMul = mul("greenMultiplier");
    c.bMul = mul("blueMultiplier");
    c.aMul = mul("alphaMultiplier");
    c.rAdd = add("redOffset");
    c.gAdd = add("greenOffset");
    c.bAdd = add("blueOffset");
    c.aAdd = add("alphaOffset");
    return c;
}

std::shared_ptr<PixelBitmap> makePixels(Machine& m, int w, int h, bool transparent, uint32_t fill) {
    if (w <= 0 || h <= 0 || w > kMaxBitmapDataSide || h > kMaxBitmapDataSide ||
        size_t(w) * size_t(h) > kMaxBitmapDataPixels)
        invalid(m);
    auto b = std::make_shared<PixelBitmap>(w, h, transparent, 0u);
    std::fill(b->pixels.begin(), b->pixels.end(), script::stored(*b, fill));
    return b;
}

Value construct(Machine& m, Value self, std::span<const Value> args) {
    BitmapDataState* s = stateOf(self);
    if (!self.isObject() || self.o->kind() != ObjectKind::Host)
        return self;
    if (!s) {
        static_cast<HostObject*>(self.o)->data_ = std::make_unique<BitmapDataState>();
        s = stateOf(self);
    }
    As3Movie& mv = As3Movie::of(m);
    if (uint16_t id = linkedBitmap(mv.player().movie(), self.o->class_))
        if (auto linked = mv.services().characterPixels(mv.player().movie(), id)) {
            holdPixels(m, *s, std::move(linked));
            return self;
        }
    const double w = numberArg(m, args, 0), h = numberArg(m, args, 1);
    if (!std::isfinite(w) || !std::isfinite(h))
        invalid(m);
    holdPixels(
        m, *s,
        makePixels(m, whole(w), whole(h), flagArg(m, args, 2, true), colorArg(m, args, 3, 0xFFFFFFFF)));
    return self;
}

Value getWidth(Machine& m, Value self, std::span<const Value>) {
    return Value::integer(pixelsOf(m, self).width);
}
Value getHeight(Machine& m, Value self, std::span<const Value>) {
    return Value::integer(pixelsOf(m, self).height);
}
Value getTransparent(Machine& m, Value self, std::span<const Value>) {
    return Value::boolean(pixelsOf(m, self).transparent);
}
Value getRect(Machine& m, Value self, std::span<const Value>) {
    const PixelBitmap& b = pixelsOf(m, self);
    return rectangle(m, {0, 0, b.width, b.height});
}

Value getPixel(Machine& m, Value self, std::span<const Value> args) {
    const PixelBitmap& b = pixelsOf(m, self);
    const int x = intArg(m, args, 0), y = intArg(m, args, 1);
    return Value::number(b.contains(x, y) ? double(script::unpremultiply(b.at(x, y)) & 0xFFFFFF) : 0.0);
}
Value getPixel32(Machine& m, Value self, std::span<const Value> args) {
    const PixelBitmap& b = pixelsOf(m, self);
    const int x = intArg(m, args, 0), y = intArg(m, args, 1);
    return Value::number(b.contains(x, y) ? double(script::unpremultiply(b.at(x, y))) : 0.0);
}
// setPixel keeps the pixel's alpha.
Value setPixel(Machine& m, Value self, std::span<const Value> args) {
    PixelBitmap& b = pixelsOf(m, self);
    const int x = intArg(m, args, 0), y = intArg(m, args, 1);
    if (b.contains(x, y)) {
        const uint32_t alpha = script::unpremultiply(b.at(x, y)) & 0xFF000000u;
        b.at(x, y) = script::stored(b, alpha | (colorArg(m, args, 2, 0) & 0xFFFFFF));
        ++b.version;
    }
    return Value();
}
Value setPixel32(Machine& m, Value self, std::span<const Value> args) {
    PixelBitmap& b = pixelsOf(m, self);
    const int x = intArg(m, args, 0), y = intArg(m, args, 1);
    if (b.contains(x, y)) {
        b.at(x, y) = script::stored(b, colorArg(m, args, 2, 0));
        ++b.version;
    }
    return Value();
}

Value fillRect(Machine& m, Value self, std::span<const Value> args) {
    PixelBitmap& b = pixelsOf(m, self);
    script::fillRect(b, rectArg(m, args, 0), colorArg(m, args, 1, 0));
    return Value();
}

// copyPixels(source, sourceRect, destPoint, alphaBitmapData, alphaPoint, mergeAlpha)
Value copyPixels(Machine& m, Value self, std::span<const Value> args) {
    PixelBitmap& to = pixelsOf(m, self);
    PixelBitmap& from = sourceArg(m, args, 0, "sourceBitmapData");
    const PixelRect area = rectArg(m, args, 1);
    int dx = 0, dy = 0, ax = 0, ay = 0;
    pointArg(m, args, 2, dx, dy);
    const PixelBitmap* alpha = arg(args, 3).isNullish() ? nullptr : &pixelsOf(m, arg(args, 3));
    pointArg(m, args, 4, ax, ay);
    if (&from == &to) { // copying within one bitmap reads the pixels as they were
        const PixelBitmap copy = from;
        script::copyPixels(to, copy, area, dx, dy, alpha == &to ? &copy : alpha, ax, ay,
                           flagArg(m, args, 5, false));
    } else {
        script::copyPixels(to, from, area, dx, dy, alpha, ax, ay, flagArg(m, args, 5, false));
    }
    return Value();
}

Value clone(Machine& m, Value self, std::span<const Value>) {
    auto copy = std::make_shared<PixelBitmap>(pixelsOf(m, self));
    copy->version = 0;
    Value out =
        m.construct(Value::object(self.o->class_), std::vector<Value>{Value::integer(1), Value::integer(1)});
    if (BitmapDataState* s = stateOf(out))
        holdPixels(m, *s, std::move(copy));
    return out;
}

Value dispose(Machine&, Value self, std::span<const Value>) {
    if (BitmapDataState* s = stateOf(self))
        s->pixels.reset();
    return Value();
}
Value nothing(Machine& m, Value self, std::span<const Value>) {
    pixelsOf(m, self);
    return Value();
}

// getPixels(rect): the pixels, unpremultiplied ARGB, four bytes each with alpha first.
Value getPixels(Machine& m, Value self, std::span<const Value> args) {
    const PixelBitmap& b = pixelsOf(m, self);
    const PixelRect r = script::clipped(b, rectArg(m, args, 0));
    Value out = newByteArray(m);
    ByteArrayData* d = byteArrayOf(out);
    if (!d || r.empty())
        return out;
    uint8_t* p = writeAt(m, *d, size_t(r.w) * size_t(r.h) * 4);
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) {
            const uint32_t c = script::unpremultiply(b.at(x, y));
            *p++ = uint8_t(c >> 24);
            *p++ = uint8_t(c >> 16);
            *p++ = uint8_t(c >> 8);
            *p++ = uint8_t(c);
        }
    d->position_ = 0;
    return out;
}
// setPixels(rect, bytes): reads the pixels from the array's position; EOFError when it runs out
// (what was read before stays written).
Value setPixels(Machine& m, Value self, std::span<const Value> args) {
    PixelBitmap& b = pixelsOf(m, self);
    const PixelRect r = script::clipped(b, rectArg(m, args, 0));
    ByteArrayData* d = byteArrayOf(arg(args, 1));
    if (!d)
        m.throwError(m.builtins().typeError, "Parameter inputByteArray must be non-null.", 2007);
    ++b.version;
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) {
            const uint8_t* p = readAt(m, *d, 4);
            b.at(x, y) =
                script::stored(b, uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
        }
    return Value();
}

Value copyChannel(Machine& m, Value self, std::span<const Value> args) {
    PixelBitmap& to = pixelsOf(m, self);
    const PixelBitmap from = sourceArg(m, args, 0, "sourceBitmapData");
    int dx = 0, dy = 0;
    pointArg(m, args, 2, dx, dy);
    script::copyChannel(to, from, rectArg(m, args, 1), dx, dy, intArg(m, args, 3), intArg(m, args, 4));
    return Value();
}

Value colorTransform(Machine& m, Value self, std::span<const Value> args) {
    PixelBitmap& b = pixelsOf(m, self);
    script::colorTransformRect(b, rectArg(m, args, 0), colorTransformArg(m, arg(args, 1)));
    return Value();
}

Value floodFill(Machine& m, Value self, std::span<const Value> args) {
    PixelBitmap& b = pixelsOf(m, self);
    script::floodFill(b, intArg(m, args, 0), intArg(m, args, 1), colorArg(m, args, 2, 0));
    return Value();
}

// noise(randomSeed, low = 0, high = 255, channelOptions = 7, grayScale = false)
Value noise(Machine& m, Value self, std::span<const Value> args) {
    PixelBitmap& b = pixelsOf(m, self);
    script::noise(b, colorArg(m, args, 0, 0), std::clamp(intArg(m, args, 1, 0), 0, 255),
                  std::clamp(intArg(m, args, 2, 255), 0, 255), intArg(m, args, 3, 7),
                  flagArg(m, args, 4, false));
    return Value();
}

// perlinNoise(baseX, baseY, numOctaves, randomSeed, stitch, fractalNoise, channelOptions = 7,
// grayScale = false, offsets = null)
Value perlinNoise(Machine& m, Value self, std::span<const Value> args) {
    PixelBitmap& b = pixelsOf(m, self);
    script::PerlinOptions o;
    o.baseX = numberArg(m, args, 0);
    o.baseY = numberArg(m, args, 1);
    o.octaves = std::clamp(intArg(m, args, 2, 1), 0, int(o.offsets.size()));
    o.seed = colorArg(m, args, 3, 0);
    o.stitch = flagArg(m, args, 4, false);
    o.fractal = flagArg(m, args, 5, false);
    o.channels = intArg(m, args, 6, 7);
    o.gray = flagArg(m, args, 7, false);
    if (Value offsets = arg(args, 8); offsets.isObject())
        for (int k = 0; k < o.octaves; ++k) {
            Value p = m.getPublic(offsets, std::to_string(k).c_str());
            if (p.isObject())
                o.offsets[size_t(k)] = {member(m, p, "x"), member(m, p, "y")};
        }
    script::perlinNoise(b, o);
    return Value();
}

// threshold(source, sourceRect, destPoint, operation, threshold, color = 0, mask = 0xFFFFFFFF,
// copySource = false): the pixels that matched.
Value threshold(Machine& m, Value self, std::span<const Value> args) {
    PixelBitmap& to = pixelsOf(m, self);
    const PixelBitmap from = sourceArg(m, args, 0, "sourceBitmapData");
    int dx = 0, dy = 0;
    pointArg(m, args, 2, dx, dy);
    const std::string op = textArg(m, args, 3);
    if (op != "<" && op != "<=" && op != ">" && op != ">=" && op != "==" && op != "!=")
        m.throwError(m.builtins().argumentError, "Parameter 3 is of the incorrect type.", 2005);
    return Value::integer(script::threshold(to, from, rectArg(m, args, 1), dx, dy, op,
                                            colorArg(m, args, 4, 0), colorArg(m, args, 5, 0),
                                            colorArg(m, args, 6, 0xFFFFFFFF), flagArg(m, args, 7, false)));
}

Value scroll(Machine& m, Value self, std::span<const Value> args) {
    script::scroll(pixelsOf(m, self), intArg(m, args, 0), intArg(m, args, 1));
    return Value();
}

Value getColorBoundsRect(Machine& m, Value self, std::span<const Value> args) {
    const PixelBitmap& b = pixelsOf(m, self);
    return rectangle(m, script::colorBounds(b, colorArg(m, args, 0, 0), colorArg(m, args, 1, 0),
                                            flagArg(m, args, 2, true)));
}

// hitTest(firstPoint, firstAlphaThreshold, secondObject): whether a pixel of this bitmap (placed at
// firstPoint) at the point, or within the rectangle, has at least the threshold's alpha.
Value hitTest(Machine& m, Value self, std::span<const Value> args) {
    const PixelBitmap& b = pixelsOf(m, self);
    int ox = 0, oy = 0;
    pointArg(m, args, 0, ox, oy);
    const uint32_t least = std::clamp(colorArg(m, args, 1, 0), 0u, 255u);
    Value second = arg(args, 2);
    if (!second.isObject())
        m.throwError(m.builtins().typeError, "Parameter secondObject must be non-null.", 2007);
    auto opaqueAt = [&](int x, int y) { return b.contains(x, y) && (b.at(x, y) >> 24) >= least; };
    const Value cls = As3Movie::of(m).findClass("flash.geom.Rectangle");
    if (cls.isObject() && m.isType(second, static_cast<ClassObject*>(cls.o))) {
        PixelRect r = {whole(member(m, second, "x")) - ox, whole(member(m, second, "y")) - oy,
                       whole(member(m, second, "width")), whole(member(m, second, "height"))};
        r = script::clipped(b, r);
        for (int y = r.y; y < r.y + r.h; ++y)
            for (int x = r.x; x < r.x + r.w; ++x)
                if (opaqueAt(x, y))
                    return Value::boolean(true);
        return Value::boolean(false);
    }
    return Value::boolean(opaqueAt(whole(member(m, second, "x")) - ox, whole(member(m, second, "y")) - oy));
}

// compare(other): 0 when the pixels are the same, -3 (widths) or -4 (heights) when the sizes differ,
// else a BitmapData of the differences: 0xFFrrggbb (this minus other in each colour, modulo 256)
// where the colours differ, 0xaaFFFFFF (the alphas' difference) where only the alpha does, and
// 0 where nothing does.
Value compare(Machine& m, Value self, std::span<const Value> args) {
    const PixelBitmap& a = pixelsOf(m, self);
    const PixelBitmap& b = sourceArg(m, args, 0, "otherBitmapData");
    if (a.width != b.width)
        return Value::integer(-3);
    if (a.height != b.height)
        return Value::integer(-4);
    auto diff = std::make_shared<PixelBitmap>(a.width, a.height, true, 0u);
    bool any = false;
    for (size_t k = 0; k < a.pixels.size(); ++k) {
        const uint32_t p = script::unpremultiply(a.pixels[k]), q = script::unpremultiply(b.pixels[k]);
        if (p == q)
            continue;
        any = true;
        uint32_t d = 0xFFFFFFu | ((p >> 24) - (q >> 24)) << 24;
        if ((p & 0xFFFFFF) != (q & 0xFFFFFF)) {
            d = 0xFF000000u;
            for (int shift = 0; shift < 24; shift += 8)
                d |= (((p >> shift) - (q >> shift)) & 0xFF) << shift;
        }
        diff->pixels[k] = script::premultiply(d);
    }
    return any ? newBitmapData(m, std::move(diff)) : Value::integer(0);
}

// Display objects nest this deep at most in what draw shows of one off the list.
constexpr int kMaxOffListNesting = 64;

// What a display object off the display list shows, its children as they wait with it.
OffListPicture offListPicture(As3Movie& mv, HostRecord& r, int nesting) {
    OffListPicture p;
    p.matrix = r.offStage.matrix;
    p.colorTransform = r.offStage.colorTransform;
    p.visible = r.offStage.visible;
    p.drawing = r.drawing.shape();
    p.drawingBitmaps = r.drawing.bitmaps();
    p.bitmap = r.offStage.bitmap;
    if (nesting < kMaxOffListNesting)
        for (uint32_t c : r.offChildren)
            p.children.push_back(offListPicture(mv, mv.recordAt(c), nesting + 1));
    return p;
}

// applyFilter(source, sourceRect, destPoint, filter): the filter as it draws on the stage, cut to the
// source rectangle's size at the point.
Value applyFilter(Machine& m, Value self, std::span<const Value> args) {
    PixelBitmap& to = pixelsOf(m, self);
    const PixelBitmap from = sourceArg(m, args, 0, "sourceBitmapData");
    Filter filter;
    if (filterOfValue(m, arg(args, 3), filter) == FilterValue::None)
        m.throwError(m.builtins().typeError, "Parameter filter must be non-null.", 2007);
    int dx = 0, dy = 0;
    pointArg(m, args, 2, dx, dy);
    const PixelRect r = rectArg(m, args, 1);
    As3Movie::of(m).services().filterBitmap(from, r.x, r.y, r.w, r.h, to, dx, dy, filter);
    return Value();
}

// merge(source, sourceRect, destPoint, redMultiplier, greenMultiplier, blueMultiplier, alphaMultiplier)
Value merge(Machine& m, Value self, std::span<const Value> args) {
    PixelBitmap& to = pixelsOf(m, self);
    const PixelBitmap from = sourceArg(m, args, 0, "sourceBitmapData");
    int dx = 0, dy = 0;
    pointArg(m, args, 2, dx, dy);
    const int mult[4] = {intArg(m, args, 3), intArg(m, args, 4), intArg(m, args, 5), intArg(m, args, 6)};
    script::merge(to, from, rectArg(m, args, 1), dx, dy, mult);
    return Value();
}

// draw(source, matrix, colorTransform, blendMode, clipRect, smoothing): a BitmapData's pixels, or what
// a display object shows in its own space, through the matrix, over these pixels.
Value draw(Machine& m, Value self, std::span<const Value> args) {
    PixelBitmap& to = pixelsOf(m, self);
    Value source = arg(args, 0);
    if (source.isNullish())
        m.throwError(m.builtins().typeError, "Parameter source must be non-null.", 2007);
    const Matrix mx = matrixArg(m, arg(args, 1));
    const ColorTransform cx = colorTransformArg(m, arg(args, 2));
    PixelRect clip{0, 0, to.width, to.height};
    const bool clipped = arg(args, 4).isObject();
    if (clipped)
        clip = script::clipped(to, rectArg(m, args, 4));
    if (stateOf(source)) {
        const PixelBitmap from = pixelsOf(m, source);
        script::drawBitmap(to, from, mx, cx, clip);
        return Value();
    }
    As3Movie& mv = As3Movie::of(m);
    HostRecord* r = mv.record(source);
    Instance* i = r ? mv.instanceOf(*r) : nullptr;
    if (!r)
        m.throwError(m.builtins().typeError, "Parameter source must be a BitmapData or a display object.",
                     1034);
    // Outside the clip the pixels stay as they were.
    std::vector<uint32_t> before;
    if (clipped)
        before = to.pixels;
    const bool drawn = i ? mv.services().drawInstance(*i, mx, cx, to)
                         : mv.services().drawOffList(offListPicture(mv, *r, 0), mx, cx, to);
    if (drawn && clipped)
        for (int y = 0; y < to.height; ++y)
            for (int x = 0; x < to.width; ++x)
                if (x < clip.x || y < clip.y || x >= clip.x + clip.w || y >= clip.y + clip.h)
                    to.at(x, y) = before[size_t(y) * size_t(to.width) + size_t(x)];
    return Value();
}

} // namespace

uint16_t linkedBitmap(const Movie& movie, const ClassObject* cls) {
    int guard = 0;
    for (; cls && guard < 64; cls = cls->base_, ++guard) {
        const size_t colons = cls->name_.find("::");
        const std::string dotted = colons == std::string::npos
                                       ? cls->name_
                                       : cls->name_.substr(0, colons) + "." + cls->name_.substr(colons + 2);
        for (const ExportedAsset& e : movie.symbolClasses)
            if (e.id != 0 && e.name == dotted && movie.get<BitmapCharacter>(e.id))
                return e.id;
    }
    return 0;
}

std::shared_ptr<PixelBitmap> bitmapDataPixels(Value v) {
    BitmapDataState* s = stateOf(v);
    return s ? s->pixels : nullptr;
}

Value newBitmapData(Machine& m, std::shared_ptr<PixelBitmap> pixels) {
    Value out = m.construct(Value::object(As3Movie::of(m).classes().bitmapData),
                            std::vector<Value>{Value::integer(1), Value::integer(1)});
    if (BitmapDataState* s = stateOf(out))
        holdPixels(m, *s, std::move(pixels));
    return out;
}

void defineBitmapDataClass(Machine& m, FlashClasses& c) {
    c.bitmapData = m.defineClass("flash.display::BitmapData", m.builtins().object, construct, nullptr,
                                 ObjectKind::Host, true);
    Traits* t = c.bitmapData->instanceTraits_;
    accessorOf(m, t, "width", getWidth, nullptr);
    accessorOf(m, t, "height", getHeight, nullptr);
    accessorOf(m, t, "transparent", getTransparent, nullptr);
    accessorOf(m, t, "rect", getRect, nullptr);
    const std::pair<const char*, std::pair<NativeFn, int>> methods[] = {
        {"getPixel", {getPixel, 2}},
        {"getPixel32", {getPixel32, 2}},
        {"setPixel", {setPixel, 3}},
        {"setPixel32", {setPixel32, 3}},
        {"fillRect", {fillRect, 2}},
        {"copyPixels", {copyPixels, 3}},
        {"clone", {clone, 0}},
        {"dispose", {dispose, 0}},
        {"lock", {nothing, 0}},
        {"unlock", {nothing, 0}},
        {"getPixels", {getPixels, 1}},
        {"setPixels", {setPixels, 2}},
        {"copyChannel", {copyChannel, 5}},
        {"colorTransform", {colorTransform, 2}},
        {"floodFill", {floodFill, 3}},
        {"noise", {noise, 1}},
        {"perlinNoise", {perlinNoise, 6}},
        {"threshold", {threshold, 5}},
        {"scroll", {scroll, 2}},
        {"getColorBoundsRect", {getColorBoundsRect, 2}},
        {"hitTest", {hitTest, 3}},
        {"draw", {draw, 1}},
        {"applyFilter", {applyFilter, 4}},
        {"merge", {merge, 7}},
        {"compare", {compare, 1}},
    };
    for (const auto& [name, fn] : methods)
        traitMethod(m, t, name, fn.first, fn.second);

    ClassObject* channel =
        m.defineClass("flash.display::BitmapDataChannel", m.builtins().object, nullptr, nullptr);
    for (const auto& [name, value] : {std::pair{"RED", 1}, {"GREEN", 2}, {"BLUE", 4}, {"ALPHA", 8}})
        defineClassConstant(m, channel, name, Value::integer(value));
}

} // namespace spoolmar::avm2::flash
