// Where display objects are and what they cover: flash.geom's Point and Rectangle, and
// DisplayObject's width and height (set through the scale), getBounds/getRect,
// localToGlobal/globalToLocal, hitTestPoint/hitTestObject and mouseX/mouseY.
#include <algorithm>
#include <cmath>

#include "engine/avm2/builtins.h"
#include "engine/avm2/flash/as3_movie.h"
#include "engine/model/movie.h"

namespace spoolmar::avm2::flash {

namespace {

constexpr double kTwips = 20;
constexpr int kMaxNesting = 64;
// Sizes set beyond this many pixels are clamped (a scale of such a size draws nothing sensible).
constexpr double kMaxPixels = 1e7;

const Rect kNothing{1, 0, 1, 0};

bool empty(const Rect& r) {
    return r.xmin > r.xmax || r.ymin > r.ymax;
}

Rect unite(const Rect& a, const Rect& b) {
    if (empty(a))
        return b;
    if (empty(b))
        return a;
    return {std::min(a.xmin, b.xmin), std::max(a.xmax, b.xmax), std::min(a.ymin, b.ymin),
            std::max(a.ymax, b.ymax)};
}

Rect transformed(const Rect& r, const Matrix& m) {
    if (empty(r))
        return r;
    const Point corners[4] = {
        m.apply({double(r.xmin), double(r.ymin)}), m.apply({double(r.xmax), double(r.ymin)}),
        m.apply({double(r.xmin), double(r.ymax)}), m.apply({double(r.xmax), double(r.ymax)})};
    double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const Point& p : corners) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return {int32_t(std::floor(x0)), int32_t(std::ceil(x1)), int32_t(std::floor(y0)), int32_t(std::ceil(y1))};
}

HostRecord& recordOf(Machine& m, Value self) {
    HostRecord* r = As3Movie::of(m).record(self);
    if (!r || !m.isType(self, As3Movie::of(m).classes().displayObject))
        m.throwError(m.builtins().typeError, "Not a display object.", 1034);
    return *r;
}

// The box of what a display object shows in its own twips, on the list or off it.
Rect ownBounds(As3Movie& movie, HostRecord& r, int nesting) {
    if (Instance* i = movie.instanceOf(r))
        return movie.localBounds(*i);
    Rect b = kNothing;
    if (const auto* v = as<VideoCharacter>(r.shows))
        b = {0, v->width * 20, 0, v->height * 20};
    if (auto shape = r.drawing.shape())
        b = shape->bounds;
    if (const auto& bitmap = r.offStage.bitmap)
        b = unite(b, {0, bitmap->width * 20, 0, bitmap->height * 20});
    if (nesting < kMaxNesting)
        for (uint32_t c : r.offChildren)
            b = unite(b, transformed(ownBounds(movie, movie.recordAt(c), nesting + 1),
                                     movie.recordAt(c).offStage.matrix));
    return b;
}

PlacedProperties& placed(As3Movie& movie, HostRecord& r) {
    if (Instance* i = movie.instanceOf(r))
        return *i;
    return r.offStage;
}

// Its twips to the stage's (off the list: to the outermost container holding it).
Matrix toStage(As3Movie& movie, HostRecord& r) {
    if (r.isStage)
        return Matrix{};
    if (Instance* i = movie.instanceOf(r))
        return stageMatrixOf(*i);
    Matrix m = r.offStage.matrix;
    const HostRecord* at = &r;
    for (int guard = 0; at->offParent && guard < kMaxNesting; ++guard) {
        at = &movie.recordAt(at->offParent - 1);
        m = at->offStage.matrix * m;
    }
    return m;
}

double num(Machine& m, std::span<const Value> args, size_t i) {
    return i < args.size() && !args[i].isUndefined() ? m.toNumber(args[i]) : 0;
}

Value makeRect(Machine& m, const Rect& r) {
    As3Movie& movie = As3Movie::of(m);
    const bool none = empty(r);
    std::vector<Value> args{
        Value::number(none ? 0 : r.xmin / kTwips), Value::number(none ? 0 : r.ymin / kTwips),
        Value::number(none ? 0 : r.width() / kTwips), Value::number(none ? 0 : r.height() / kTwips)};
    return m.construct(Value::object(movie.classes().rectangle), args);
}

Value makePoint(Machine& m, Point p) {
    std::vector<Value> args{Value::number(p.x / kTwips), Value::number(p.y / kTwips)};
    return m.construct(Value::object(As3Movie::of(m).classes().point), args);
}

Point pointArg(Machine& m, std::span<const Value> args) {
    Value v = arg(args, 0);
    if (!v.isObject())
        m.throwError(m.builtins().typeError, "Parameter point must be non-null.", 2007);
    return {m.toNumber(m.getPublic(v, "x")) * kTwips, m.toNumber(m.getPublic(v, "y")) * kTwips};
}

// --- DisplayObject ---

template <bool Width> Value getSize(Machine& m, Value self, std::span<const Value>) {
    As3Movie& movie = As3Movie::of(m);
    HostRecord& r = recordOf(m, self);
    const Rect b = transformed(ownBounds(movie, r, 0), placed(movie, r).matrix);
    if (empty(b))
        return Value::integer(0);
    return Value::number((Width ? b.width() : b.height()) / kTwips);
}

// Scales the object along its own x (or y) axis so its box in the parent is that wide (or high).
template <bool Width> Value setSize(Machine& m, Value self, std::span<const Value> args) {
    As3Movie& movie = As3Movie::of(m);
    HostRecord& r = recordOf(m, self);
    double v = num(m, args, 0);
    if (!std::isfinite(v))
        return Value();
    v = std::clamp(v, 0.0, kMaxPixels);
    PlacedProperties& p = placed(movie, r);
    const Rect local = ownBounds(movie, r, 0);
    if (empty(local) || (Width ? local.width() : local.height()) == 0)
        return Value();
    Matrix& mx = p.matrix;
    const Rect now = transformed(local, mx);
    const double size = Width ? now.width() : now.height();
    if (size <= 0) {
        // Scaled to nothing along that axis: its scale starts again from the size wanted.
        const double k = v * kTwips / (Width ? local.width() : local.height());
        (Width ? mx.a : mx.d) = k;
        (Width ? mx.b : mx.c) = 0;
    } else {
        const double k = v * kTwips / size;
        if (Width) {
            mx.a *= k;
            mx.b *= k;
        } else {
            mx.c *= k;
            mx.d *= k;
        }
    }
    if (Instance* i = movie.instanceOf(r))
        i->scriptMoved = true;
    return Value();
}

// getBounds(space) and getRect(space): the box of what it shows, in the space's coordinates.
Value getBounds(Machine& m, Value self, std::span<const Value> args) {
    As3Movie& movie = As3Movie::of(m);
    HostRecord& r = recordOf(m, self);
    Matrix to = toStage(movie, r);
    Value space = arg(args, 0);
    if (HostRecord* s = movie.record(space); s && m.isType(space, movie.classes().displayObject))
        to = toStage(movie, *s).inverted() * to;
    return makeRect(m, transformed(ownBounds(movie, r, 0), to));
}

Value localToGlobal(Machine& m, Value self, std::span<const Value> args) {
    As3Movie& movie = As3Movie::of(m);
    return makePoint(m, toStage(movie, recordOf(m, self)).apply(pointArg(m, args)));
}

Value globalToLocal(Machine& m, Value self, std::span<const Value> args) {
    As3Movie& movie = As3Movie::of(m);
    return makePoint(m, toStage(movie, recordOf(m, self)).inverted().apply(pointArg(m, args)));
}

Rect stageBounds(As3Movie& movie, HostRecord& r) {
    return transformed(ownBounds(movie, r, 0), toStage(movie, r));
}

// hitTestPoint(x, y, shapeFlag): a stage point inside its box, or (shapeFlag) on what it shows.
Value hitTestPoint(Machine& m, Value self, std::span<const Value> args) {
    As3Movie& movie = As3Movie::of(m);
    HostRecord& r = recordOf(m, self);
    const Point p{num(m, args, 0) * kTwips, num(m, args, 1) * kTwips};
    if (args.size() > 2 && m.toNumber(args[2]) != 0) {
        if (r.isStage)
            return Value::boolean(true);
        Instance* i = movie.instanceOf(r);
        return Value::boolean(i && movie.reachableAt(*i, p) && movie.coversAt(*i, p));
    }
    const Rect b = stageBounds(movie, r);
    return Value::boolean(!empty(b) && p.x >= b.xmin && p.x <= b.xmax && p.y >= b.ymin && p.y <= b.ymax);
}

Value hitTestObject(Machine& m, Value self, std::span<const Value> args) {
    As3Movie& movie = As3Movie::of(m);
    const Rect a = stageBounds(movie, recordOf(m, self));
    const Rect b = stageBounds(movie, recordOf(m, arg(args, 0)));
    return Value::boolean(!empty(a) && !empty(b) && a.xmin <= b.xmax && b.xmin <= a.xmax &&
                          a.ymin <= b.ymax && b.ymin <= a.ymax);
}

template <bool X> Value mouseAt(Machine& m, Value self, std::span<const Value>) {
    As3Movie& movie = As3Movie::of(m);
    const Point p = toStage(movie, recordOf(m, self)).inverted().apply(movie.input().pointer);
    return Value::number(std::round(X ? p.x : p.y) / kTwips);
}

// --- Point and Rectangle: their fields are plain properties ---

Value pointConstruct(Machine& m, Value self, std::span<const Value> args) {
    if (self.isObject()) {
        self.o->dyn().set(u"x", Value::number(num(m, args, 0)));
        self.o->dyn().set(u"y", Value::number(num(m, args, 1)));
    }
    return self;
}

double field(Machine& m, Value self, const char* name) {
    return m.toNumber(m.getPublic(self, name));
}

std::string numberText(Machine& m, double v) {
    return m.toUtf8(Value::number(v));
}

Value pointToString(Machine& m, Value self, std::span<const Value>) {
    return m.str("(x=" + numberText(m, field(m, self, "x")) + ", y=" + numberText(m, field(m, self, "y")) +
                 ")");
}

Value pointLength(Machine& m, Value self, std::span<const Value>) {
    return Value::number(std::hypot(field(m, self, "x"), field(m, self, "y")));
}

Value rectConstruct(Machine& m, Value self, std::span<const Value> args) {
    if (self.isObject()) {
        self.o->dyn().set(u"x", Value::number(num(m, args, 0)));
        self.o->dyn().set(u"y", Value::number(num(m, args, 1)));
        self.o->dyn().set(u"width", Value::number(num(m, args, 2)));
        self.o->dyn().set(u"height", Value::number(num(m, args, 3)));
    }
    return self;
}

Value rectRight(Machine& m, Value self, std::span<const Value>) {
    return Value::number(field(m, self, "x") + field(m, self, "width"));
}
Value rectBottom(Machine& m, Value self, std::span<const Value>) {
    return Value::number(field(m, self, "y") + field(m, self, "height"));
}
Value rectContains(Machine& m, Value self, std::span<const Value> args) {
    const double x = num(m, args, 0), y = num(m, args, 1);
    const double x0 = field(m, self, "x"), y0 = field(m, self, "y");
    return Value::boolean(x >= x0 && x < x0 + field(m, self, "width") && y >= y0 &&
                          y < y0 + field(m, self, "height"));
}
Value rectIsEmpty(Machine& m, Value self, std::span<const Value>) {
    return Value::boolean(!(field(m, self, "width") > 0) || !(field(m, self, "height") > 0));
}
Value rectToString(Machine& m, Value self, std::span<const Value>) {
    return m.str("(x=" + numberText(m, field(m, self, "x")) + ", y=" + numberText(m, field(m, self, "y")) +
                 ", w=" + numberText(m, field(m, self, "width")) +
                 ", h=" + numberText(m, field(m, self, "height")) + ")");
}

} // namespace

Rect As3Movie::localBounds(Instance& i, int nesting) {
    if (const auto* s = as<ShapeCharacter>(i.character))
        return s->shape.bounds;
    if (const auto* mo = as<MorphCharacter>(i.character))
        return unite(mo->morph.startBounds, mo->morph.endBounds);
    if (const auto* t = as<TextCharacter>(i.character))
        return transformed(t->bounds, t->matrix);
    if (const auto* e = as<EditTextCharacter>(i.character))
        return e->bounds;
    if (const auto* v = as<VideoCharacter>(i.character))
        return {0, v->width * 20, 0, v->height * 20};
    Rect r = kNothing;
    if (auto it = byInstance_.find(i.id); it != byInstance_.end())
        if (auto shape = records_[it->second].drawing.shape())
            r = shape->bounds;
    if (i.bitmap)
        r = unite(r, {0, i.bitmap->width * 20, 0, i.bitmap->height * 20});
    if (i.timeline && nesting < kMaxNesting)
        for (const auto& c : i.timeline->displayList)
            if (!c->clipDepth)
                r = unite(r, transformed(localBounds(*c, nesting + 1), c->matrix));
    return r;
}

// --- What a display object is seen through: its scroll window, its background, its mask ---

// scrollRect: a Rectangle of its own pixels shown at its origin; null for none.
Value getScrollRect(Machine& m, Value self, std::span<const Value>) {
    const PlacedProperties& p = placed(As3Movie::of(m), recordOf(m, self));
    return p.scrollRect ? makeRect(m, *p.scrollRect) : Value::null();
}

Value setScrollRect(Machine& m, Value self, std::span<const Value> args) {
    PlacedProperties& p = placed(As3Movie::of(m), recordOf(m, self));
    const Value v = arg(args, 0);
    p.scrollRect.reset();
    if (!v.isObject())
        return Value();
    auto field = [&](const char* name) { return m.toNumber(m.getPublic(v, name)) * kTwips; };
    const double x = field("x"), y = field("y"), w = field("width"), h = field("height");
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h))
        return Value();
    auto twips = [](double t) {
        return int32_t(std::lround(std::clamp(t, -kMaxPixels * kTwips, kMaxPixels * kTwips)));
    };
    p.scrollRect = Rect{twips(x), twips(x + w), twips(y), twips(y + h)};
    return Value();
}

// opaqueBackground: an RGB colour filling its box behind it; null for none.
Value getOpaqueBackground(Machine& m, Value self, std::span<const Value>) {
    const PlacedProperties& p = placed(As3Movie::of(m), recordOf(m, self));
    return p.opaqueBackground ? Value::number(double(*p.opaqueBackground)) : Value::null();
}

Value setOpaqueBackground(Machine& m, Value self, std::span<const Value> args) {
    PlacedProperties& p = placed(As3Movie::of(m), recordOf(m, self));
    const Value v = arg(args, 0);
    p.opaqueBackground.reset();
    if (!v.isNull() && !v.isUndefined()) {
        const double n = m.toNumber(v);
        p.opaqueBackground = std::isfinite(n) ? uint32_t(int64_t(n)) & 0xFFFFFFu : 0u;
    }
    return Value();
}

// mask: the display object it is seen (and reached by the pointer) through; null for none. Both must
// be on a display list.
Value getMask(Machine& m, Value self, std::span<const Value>) {
    As3Movie& movie = As3Movie::of(m);
    Instance* i = movie.instanceOf(recordOf(m, self));
    Instance* mask = i && i->maskedBy ? movie.player().find(i->maskedBy) : nullptr;
    return mask ? movie.objectFor(*mask) : Value::null();
}

Value setMask(Machine& m, Value self, std::span<const Value> args) {
    As3Movie& movie = As3Movie::of(m);
    Instance* i = movie.instanceOf(recordOf(m, self));
    if (!i)
        return Value();
    // A mask masks one object at a time, and an object has one mask.
    auto unlink = [&](Instance& masked) {
        if (Instance* old = movie.player().find(masked.maskedBy); old && old->masking == masked.id)
            old->masking = 0;
        masked.maskedBy = 0;
    };
    unlink(*i);
    const Value v = arg(args, 0);
    HostRecord* r = v.isObject() && m.isType(v, movie.classes().displayObject) ? movie.record(v) : nullptr;
    Instance* mask = r ? movie.instanceOf(*r) : nullptr;
    if (!mask || mask == i)
        return Value();
    if (Instance* before = movie.player().find(mask->masking))
        unlink(*before);
    mask->masking = i->id;
    i->maskedBy = mask->id;
    return Value();
}

void defineGeometry(Machine& m, FlashClasses& c) {
    c.point = m.defineClass("flash.geom::Point", m.builtins().object, pointConstruct, nullptr);
    traitMethod(m, c.point->instanceTraits_, "toString", pointToString, 0);
    m.defineGetter(c.point->instanceTraits_, "length", pointLength);
    c.rectangle = m.defineClass("flash.geom::Rectangle", m.builtins().object, rectConstruct, nullptr);
    Traits* t = c.rectangle->instanceTraits_;
    m.defineGetter(t, "right", rectRight);
    m.defineGetter(t, "bottom", rectBottom);
    traitMethod(m, t, "contains", rectContains, 2);
    traitMethod(m, t, "isEmpty", rectIsEmpty, 0);
    traitMethod(m, t, "toString", rectToString, 0);

    const auto display = displayTraitsFrom(c, c.displayObject);
    defineAccessor(m, display, "width", getSize<true>, setSize<true>);
    defineAccessor(m, display, "height", getSize<false>, setSize<false>);
    defineAccessor(m, display, "mouseX", mouseAt<true>, nullptr);
    defineAccessor(m, display, "mouseY", mouseAt<false>, nullptr);
    defineTraitMethod(m, display, "getBounds", getBounds, 1);
    defineTraitMethod(m, display, "getRect", getBounds, 1);
    defineTraitMethod(m, display, "localToGlobal", localToGlobal, 1);
    defineTraitMethod(m, display, "globalToLocal", globalToLocal, 1);
    defineTraitMethod(m, display, "hitTestPoint", hitTestPoint, 3);
    defineTraitMethod(m, display, "hitTestObject", hitTestObject, 1);
    defineAccessor(m, display, "scrollRect", getScrollRect, setScrollRect);
    defineAccessor(m, display, "opaqueBackground", getOpaqueBackground, setOpaqueBackground);
    defineAccessor(m, display, "mask", getMask, setMask);
}

} // namespace spoolmar::avm2::flash
