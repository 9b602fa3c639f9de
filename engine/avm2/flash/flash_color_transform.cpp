// flash.geom.ColorTransform (multipliers and offsets of a display object's colours) and the
// colorTransform of flash.geom.Transform, which DisplayObject.transform gives: reading it copies the
// object's colour transform, setting it changes how the object is drawn.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/avm2/flash/as3_movie.h"
#include "engine/avm2/flash/flash_args.h"

namespace spoolmar::avm2::flash {

namespace {

// A ColorTransform's slots: four multipliers, then four offsets (red, green, blue, alpha).
enum ColorSlot : uint32_t {
    kCtRedMul,
    kCtGreenMul,
    kCtBlueMul,
    kCtAlphaMul,
    kCtRedAdd,
    kCtGreenAdd,
    kCtBlueAdd,
    kCtAlphaAdd,
    kCtSlots
};
// A Transform's: the display object it is of.
enum TransformSlot : uint32_t { kTfTarget, kTfSlots };
// The largest multiplier or offset kept (a colour transform holds them in 32 bits).
constexpr double kMaxPart = 1 << 20;

constexpr const char* kColorNames[] = {"redMultiplier",   "greenMultiplier", "blueMultiplier",
                                       "alphaMultiplier", "redOffset",       "greenOffset",
                                       "blueOffset",      "alphaOffset"};

Object* colorOf(Machine& m, Value v) {
    const Value cls = As3Movie::of(m).findClass("flash.geom.ColorTransform");
    if (!hasSlots(v, kCtSlots) || !cls.isObject() || !m.isType(v, static_cast<ClassObject*>(cls.o)))
        m.throwError(m.builtins().typeError, "Not a ColorTransform.", 1034);
    return v.o;
}

double part(Machine& m, Value v) {
    const double d = m.toNumber(v);
    return std::isfinite(d) ? std::clamp(d, -kMaxPart, kMaxPart) : 0;
}

Value colorConstruct(Machine& m, Value self, std::span<const Value> args) {
    if (!hasSlots(self, kCtSlots))
        return self;
    for (uint32_t k = 0; k < kCtSlots; ++k)
        self.o->slots_[k] = Value::number(k < args.size() ? part(m, args[k]) : (k < kCtRedAdd ? 1.0 : 0.0));
    return self;
}

template <uint32_t Slot> Value colorGet(Machine& m, Value self, std::span<const Value>) {
    return colorOf(m, self)->slots_[Slot];
}
template <uint32_t Slot> Value colorSet(Machine& m, Value self, std::span<const Value> args) {
    colorOf(m, self)->slots_[Slot] = Value::number(part(m, arg(args, 0)));
    return Value();
}

double at(Object* o, uint32_t k) {
    const Value v = o->slots_[k];
    return v.tag == Tag::Number ? v.d : v.tag == Tag::Int ? double(v.i) : 0;
}

// color: the offsets as 0xRRGGBB; set, the multipliers go to 0 and the offsets take the colour.
Value getColor(Machine& m, Value self, std::span<const Value>) {
    Object* o = colorOf(m, self);
    auto channel = [&](uint32_t k) { return uint32_t(std::clamp(int(at(o, k)), 0, 255)); };
    return Value::uinteger(channel(kCtRedAdd) << 16 | channel(kCtGreenAdd) << 8 | channel(kCtBlueAdd));
}
Value setColor(Machine& m, Value self, std::span<const Value> args) {
    Object* o = colorOf(m, self);
    const uint32_t rgb = m.toUInt32(arg(args, 0));
    for (uint32_t k : {kCtRedMul, kCtGreenMul, kCtBlueMul})
        o->slots_[k] = Value::number(0);
    o->slots_[kCtRedAdd] = Value::number(double((rgb >> 16) & 0xFF));
    o->slots_[kCtGreenAdd] = Value::number(double((rgb >> 8) & 0xFF));
    o->slots_[kCtBlueAdd] = Value::number(double(rgb & 0xFF));
    return Value();
}

// concat(second): `second` applied first, then this.
Value colorConcat(Machine& m, Value self, std::span<const Value> args) {
    Object* o = colorOf(m, self);
    Object* s = colorOf(m, arg(args, 0));
    for (uint32_t c = 0; c < 4; ++c) {
        const double mul = at(o, c);
        o->slots_[kCtRedAdd + c] =
            Value::number(part(m, Value::number(at(o, kCtRedAdd + c) + mul * at(s, kCtRedAdd + c))));
        o->slots_[c] = Value::number(part(m, Value::number(mul * at(s, c))));
    }
    return Value();
}

Value colorToString(Machine& m, Value self, std::span<const Value>) {
    Object* o = colorOf(m, self);
    std::string text = "(";
    for (uint32_t k = 0; k < kCtSlots; ++k)
        text += std::string(k ? ", " : "") + kColorNames[k] + "=" + m.toUtf8(Value::number(at(o, k)));
    return m.str(text + ")");
}

// The properties of the display object a Transform is of (on the list or off it).
PlacedProperties* placedOf(Machine& m, Value target, bool changing) {
    As3Movie& mv = As3Movie::of(m);
    HostRecord* r = mv.record(target);
    if (!r || r->isStage)
        return nullptr;
    if (Instance* i = mv.instanceOf(*r)) {
        i->scriptMoved = i->scriptMoved || changing; // the timeline no longer sets it
        return i;
    }
    return &r->offStage;
}

Value transformConstruct(Machine&, Value self, std::span<const Value> args) {
    if (hasSlots(self, kTfSlots))
        self.o->slots_[kTfTarget] = arg(args, 0);
    return self;
}

Value getColorTransform(Machine& m, Value self, std::span<const Value>) {
    if (!hasSlots(self, kTfSlots))
        return Value::null();
    PlacedProperties* p = placedOf(m, self.o->slots_[kTfTarget], false);
    const ColorTransform c = p ? p->colorTransform : ColorTransform{};
    std::vector<Value> a{Value::number(c.rMul / 256.0), Value::number(c.gMul / 256.0),
                         Value::number(c.bMul / 256.0), Value::number(c.aMul / 256.0),
                         Value::number(c.rAdd),         Value::number(c.gAdd),
                         Value::number(c.bAdd),         Value::number(c.aAdd)};
    return m.construct(As3Movie::of(m).findClass("flash.geom.ColorTransform"), a);
}

Value setColorTransform(Machine& m, Value self, std::span<const Value> args) {
    if (!hasSlots(self, kTfSlots))
        return Value();
    if (!arg(args, 0).isObject())
        m.throwError(m.builtins().typeError, "Parameter colorTransform must be non-null.", 2007);
    Object* o = colorOf(m, args[0]);
    PlacedProperties* p = placedOf(m, self.o->slots_[kTfTarget], true);
    if (!p)
        return Value();
    auto mul = [&](uint32_t k) { return int32_t(std::lround(at(o, k) * 256)); };
    auto add = [&](uint32_t k) { return int32_t(std::lround(at(o, k))); };
    p->colorTransform = {mul(kCtRedMul), mul(kCtGreenMul), mul(kCtBlueMul), mul(kCtAlphaMul),
                         add(kCtRedAdd), add(kCtGreenAdd), add(kCtBlueAdd), add(kCtAlphaAdd)};
    return Value();
}

Value getTransform(Machine& m, Value self, std::span<const Value>) {
    return m.construct(As3Movie::of(m).findClass("flash.geom.Transform"), std::vector<Value>{self});
}
// transform = t: the object takes t's colour transform.
Value setTransform(Machine& m, Value self, std::span<const Value> args) {
    if (!hasSlots(arg(args, 0), kTfSlots))
        m.throwError(m.builtins().typeError, "Parameter transform must be non-null.", 2007);
    Value color = getColorTransform(m, args[0], {});
    Value t = getTransform(m, self, {});
    setColorTransform(m, t, std::span<const Value>(&color, 1));
    return Value();
}

template <size_t... K> void colorAccessors(Machine& m, Traits* t, std::index_sequence<K...>) {
    (accessorOf(m, t, kColorNames[K], colorGet<K>, colorSet<K>), ...);
}

} // namespace

PlacedProperties* transformTargetOf(Machine& m, Value transform, bool changing) {
    return hasSlots(transform, kTfSlots) ? placedOf(m, transform.o->slots_[kTfTarget], changing) : nullptr;
}

void defineColorTransform(Machine& m, FlashClasses& c) {
    ClassObject* colorClass =
        m.defineClass("flash.geom::ColorTransform", m.builtins().object, colorConstruct, nullptr);
    Traits* t = colorClass->instanceTraits_;
    addSlotsOf(m, t, {"$rm", "$gm", "$bm", "$am", "$ro", "$go", "$bo", "$ao"});
    colorAccessors(m, t, std::make_index_sequence<kCtSlots>());
    accessorOf(m, t, "color", getColor, setColor);
    traitMethod(m, t, "concat", colorConcat, 1);
    traitMethod(m, t, "toString", colorToString, 0);

    ClassObject* transform =
        m.defineClass("flash.geom::Transform", m.builtins().object, transformConstruct, nullptr);
    t = transform->instanceTraits_;
    addSlotsOf(m, t, {"$target"});
    accessorOf(m, t, "colorTransform", getColorTransform, setColorTransform);
    defineAccessor(m, displayTraitsFrom(c, c.displayObject), "transform", getTransform, setTransform);
}

} // namespace spoolmar::avm2::flash
