// How a display object is composited: DisplayObject.filters, blendMode and cacheAsBitmap over the
// instance's properties (or its own while off the list), and the BlendMode constants. Filters set by
// script become the instance's scripted filter list, which is drawn instead of what its place says;
// reading them gives copies, of what was set or of what the place says.
#include <string>
#include <utility>
#include <vector>

#include "engine/avm2/flash/as3_movie.h"
#include "engine/avm2/flash/flash_args.h"
#include "engine/avm2/flash/flash_filters.h"
#include "engine/io/filter_list_reader.h"

namespace spoolmar::avm2::flash {

namespace {

// The most filters an object keeps: far past what any movie stacks, and each one is a pass over
// the object's pixels.
constexpr size_t kMaxFilters = 64;
// The copies of the filter objects last set, kept on the display object out of the scripts' reach:
// what reading gives back (a displacement filter is kept though it is not drawn).
constexpr const char16_t* kSetFilters = u"$filters";

HostRecord& recordOf(Machine& m, Value self) {
    HostRecord* r = As3Movie::of(m).record(self);
    if (!r || !m.isType(self, As3Movie::of(m).classes().displayObject))
        m.throwError(m.builtins().typeError, "Not a display object.", 1034);
    return *r;
}

PlacedProperties& placed(Machine& m, Value self) {
    HostRecord& r = recordOf(m, self);
    if (Instance* i = As3Movie::of(m).instanceOf(r))
        return *i;
    return r.offStage;
}

// The filters drawn now: the script's, or those the place gave.
FilterList drawnFilters(const PlacedProperties& p) {
    if (p.scriptFilters)
        return *p.scriptFilters;
    if (!p.filters.empty())
        if (auto read = readFilters(p.filters); read.ok())
            return std::move(*read);
    return {};
}

Value getFilters(Machine& m, Value self, std::span<const Value>) {
    const PlacedProperties& p = placed(m, self);
    ArrayObject* out = m.newArray();
    Machine::TempRoot keep(m, Value::object(out));
    const Value* set = self.o->dyn_ ? self.o->dyn_->find(kSetFilters) : nullptr;
    if (p.scriptFilters && set && set->isObject() && set->o->kind() == ObjectKind::Array) {
        const std::vector<Value> kept = static_cast<ArrayObject*>(set->o)->elements_;
        for (const Value& f : kept)
            if (Value copy = cloneFilterValue(m, f); copy.isObject())
                out->elements_.push_back(copy);
        return Value::object(out);
    }
    for (const Filter& f : drawnFilters(p))
        out->elements_.push_back(valueOfFilter(m, f));
    return Value::object(out);
}

Value setFilters(Machine& m, Value self, std::span<const Value> args) {
    placed(m, self);
    const Value v = arg(args, 0);
    std::vector<Value> given;
    if (v.isObject()) {
        if (v.o->kind() != ObjectKind::Array)
            m.throwError(m.builtins().typeError, "Type Coercion failed: cannot convert to Array.", 1034);
        given = static_cast<ArrayObject*>(v.o)->elements_;
    }
    // Every element must be a filter before anything changes.
    for (const Value& f : given)
        if (Filter scratch; filterOfValue(m, f, scratch) == FilterValue::None)
            m.throwError(m.builtins().argumentError,
                         "Parameter 0 is of the incorrect type. Should be type Filter.", 2005);
    FilterList drawn;
    ArrayObject* kept = m.newArray();
    Machine::TempRoot keep(m, Value::object(kept));
    for (size_t k = 0; k < given.size() && k < kMaxFilters; ++k) {
        Filter f;
        if (filterOfValue(m, given[k], f) == FilterValue::Drawn)
            drawn.push_back(std::move(f));
        kept->elements_.push_back(cloneFilterValue(m, given[k]));
    }
    self.o->dyn().set(kSetFilters, Value::object(kept), false);
    // Copies of the script's objects may have run script: the object is found again.
    placed(m, self).scriptFilters = std::move(drawn);
    return Value();
}

Value getBlendMode(Machine& m, Value self, std::span<const Value>) {
    return m.str(blendModeName(blendModeFromByte(placed(m, self).blendMode)));
}

Value setBlendMode(Machine& m, Value self, std::span<const Value> args) {
    PlacedProperties& p = placed(m, self);
    const Value v = arg(args, 0);
    const std::string name = v.isString() ? m.toUtf8(v) : std::string();
    uint8_t mode = blendModeByName(name);
    if (name == "shader") // a shader is drawn as the normal mode
        mode = uint8_t(BlendMode::Normal);
    if (!mode)
        m.throwError(m.builtins().argumentError, "Parameter blendMode must be one of the accepted values.",
                     2008);
    p.blendMode = mode;
    return Value();
}

// Filters draw the object through a bitmap of it, so an object with filters says it is cached.
Value getCacheAsBitmap(Machine& m, Value self, std::span<const Value>) {
    const PlacedProperties& p = placed(m, self);
    return Value::boolean(p.cacheAsBitmap || !drawnFilters(p).empty());
}

Value setCacheAsBitmap(Machine& m, Value self, std::span<const Value> args) {
    placed(m, self).cacheAsBitmap = toBoolean(arg(args, 0));
    return Value();
}

} // namespace

void defineDisplayEffects(Machine& m, FlashClasses& c) {
    const auto display = displayTraitsFrom(c, c.displayObject);
    defineAccessor(m, display, "filters", getFilters, setFilters);
    defineAccessor(m, display, "blendMode", getBlendMode, setBlendMode);
    defineAccessor(m, display, "cacheAsBitmap", getCacheAsBitmap, setCacheAsBitmap);

    constantsOf(m, m.defineClass("flash.display::BlendMode", m.builtins().object, nullptr, nullptr),
                {{u"NORMAL", "normal"},
                 {u"LAYER", "layer"},
                 {u"MULTIPLY", "multiply"},
                 {u"SCREEN", "screen"},
                 {u"LIGHTEN", "lighten"},
                 {u"DARKEN", "darken"},
                 {u"DIFFERENCE", "difference"},
                 {u"ADD", "add"},
                 {u"SUBTRACT", "subtract"},
                 {u"INVERT", "invert"},
                 {u"ALPHA", "alpha"},
                 {u"ERASE", "erase"},
                 {u"OVERLAY", "overlay"},
                 {u"HARDLIGHT", "hardlight"},
                 {u"SHADER", "shader"}});
}

} // namespace spoolmar::avm2::flash
