// flash.display.Bitmap: a display object showing a BitmapData's pixels, and the PixelSnapping names.
// Its instance holds the BitmapData's pixels themselves, so what a script changes in them shows.
// A class linked by SymbolClass to a bitmap character starts showing that character's pixels.
#include <memory>
#include <string>
#include <vector>

#include "engine/avm2/flash/as3_services.h"
#include "engine/avm2/flash/flash_args.h"
#include "engine/avm2/flash/flash_bitmaps.h"
#include "engine/model/movie.h"

namespace spoolmar::avm2::flash {

namespace {

// A Bitmap's slots: its BitmapData, pixelSnapping.
enum BitmapSlot : uint32_t { kBmData, kBmSnapping, kBmSlots };

HostRecord* recordOf(Machine& m, Value self) {
    As3Movie& mv = As3Movie::of(m);
    HostRecord* r = mv.record(self);
    if (!r && self.isObject())
        r = &mv.recordAt(mv.newRecord(self.o));
    return r;
}

// Where the pixels shown go: the instance's properties, or those kept off the list.
PlacedProperties& shownBy(As3Movie& mv, HostRecord& r) {
    if (Instance* i = mv.instanceOf(r))
        return *i;
    return r.offStage;
}

void show(Machine& m, Value self, Value data) {
    As3Movie& mv = As3Movie::of(m);
    HostRecord* r = recordOf(m, self);
    if (!r || !hasSlots(self, kBmSlots))
        return;
    std::shared_ptr<PixelBitmap> pixels = bitmapDataPixels(data);
    self.o->slots_[kBmData] = pixels ? data : Value::null();
    shownBy(mv, *r).bitmap = std::move(pixels);
}

// The BitmapData of the bitmap character the class (or a base) is linked to, or null.
Value linkedData(Machine& m, const ClassObject* cls) {
    As3Movie& mv = As3Movie::of(m);
    const Movie& movie = mv.player().movie();
    if (uint16_t id = linkedBitmap(movie, cls))
        if (auto pixels = mv.services().characterPixels(movie, id))
            return newBitmapData(m, std::move(pixels));
    return Value::null();
}

// Bitmap(bitmapData = null, pixelSnapping = "auto", smoothing = false)
Value construct(Machine& m, Value self, std::span<const Value> args) {
    As3Movie& mv = As3Movie::of(m);
    if (!self.isObject())
        return self;
    HostRecord* r = recordOf(m, self);
    if (InstanceId bound = mv.takeBinding(self))
        mv.bind(uint32_t(r - &mv.recordAt(0)), bound);
    if (!hasSlots(self, kBmSlots))
        return self;
    Value data = arg(args, 0);
    if (data.isNullish())
        data = linkedData(m, self.o->class_);
    show(m, self, data);
    const std::string snapping = textArg(m, args, 1);
    self.o->slots_[kBmSnapping] = m.str(snapping.empty() ? "auto" : snapping);
    shownBy(mv, *recordOf(m, self)).bitmapSmoothing = args.size() > 2 && toBoolean(args[2]);
    return self;
}

Value getData(Machine&, Value self, std::span<const Value>) {
    return hasSlots(self, kBmSlots) ? self.o->slots_[kBmData] : Value::null();
}
Value setData(Machine& m, Value self, std::span<const Value> args) {
    show(m, self, arg(args, 0));
    return Value();
}
Value getSnapping(Machine& m, Value self, std::span<const Value>) {
    return hasSlots(self, kBmSlots) ? self.o->slots_[kBmSnapping] : m.str("auto");
}
Value setSnapping(Machine& m, Value self, std::span<const Value> args) {
    const std::string v = textArg(m, args, 0);
    if (v != "auto" && v != "always" && v != "never")
        m.throwError(m.builtins().argumentError,
                     "Parameter pixelSnapping must be one of the accepted values.", 2008);
    if (hasSlots(self, kBmSlots))
        self.o->slots_[kBmSnapping] = m.str(v);
    return Value();
}
Value getSmoothing(Machine& m, Value self, std::span<const Value>) {
    HostRecord* r = recordOf(m, self);
    return Value::boolean(r && shownBy(As3Movie::of(m), *r).bitmapSmoothing);
}
Value setSmoothing(Machine& m, Value self, std::span<const Value> args) {
    if (HostRecord* r = recordOf(m, self))
        shownBy(As3Movie::of(m), *r).bitmapSmoothing = toBoolean(arg(args, 0));
    return Value();
}

} // namespace

Value newBitmapShowing(Machine& m, std::shared_ptr<PixelBitmap> pixels) {
    Value data = newBitmapData(m, std::move(pixels));
    Machine::TempRoot keep(m, data);
    return m.construct(Value::object(As3Movie::of(m).classes().bitmap), std::vector<Value>{data});
}

void defineBitmapClass(Machine& m, FlashClasses& c) {
    c.bitmap = m.defineClass("flash.display::Bitmap", c.displayObject, construct, nullptr);
    Traits* t = c.bitmap->instanceTraits_;
    addSlotsOf(m, t, {"$bitmapData", "$pixelSnapping"});
    accessorOf(m, t, "bitmapData", getData, setData);
    accessorOf(m, t, "pixelSnapping", getSnapping, setSnapping);
    accessorOf(m, t, "smoothing", getSmoothing, setSmoothing);

    ClassObject* snapping =
        m.defineClass("flash.display::PixelSnapping", m.builtins().object, nullptr, nullptr);
    constantsOf(m, snapping, {{u"AUTO", "auto"}, {u"ALWAYS", "always"}, {u"NEVER", "never"}});
}

} // namespace spoolmar::avm2::flash
