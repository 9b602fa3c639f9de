// What a clip says of how it is composited: MovieClip (and Button, TextField) filters, blendMode,
// cacheAsBitmap, opaqueBackground and scrollRect, over the instance. Reading `filters` gives new
// objects made from what the instance carries; assigning an array gives the instance the filters it
// describes (filter_objects.h makes and reads them).
#include "builtins_geom.h"
#include "filter_objects.h"

#include <algorithm>
#include <cmath>

namespace spoolmar::script {

namespace {

constexpr const char* kKeptFilters = "__displacementFilters"; // stored, not drawn
constexpr std::size_t kMaxFilters = 64;

std::optional<DisplayEffects> effects(ScriptMachine& m, const Value& self, ClipId& clip) {
    clip = m.clipOf(self);
    return clip ? m.roles().tree.effectsOf(clip) : std::nullopt;
}

SPOOLMAR_NATIVE(clipFilters) {
    ClipId c;
    std::optional<DisplayEffects> e = effects(m, self, c);
    if (!e)
        return Value();
    std::vector<Value> list;
    for (const Filter& f : e->filters)
        if (Object* o = filterObjectOf(m, f))
            list.emplace_back(o);
    if (Object* kept = m.getMember(self, kKeptFilters).asObject())
        for (const Value& f : kept->elements)
            if (Object* copy = cloneFilterObject(m, f))
                list.emplace_back(copy);
    return Value(m.newArray(std::move(list)));
}

SPOOLMAR_NATIVE(clipSetFilters) {
    ClipId c;
    std::optional<DisplayEffects> e = effects(m, self, c);
    const Object* a = arg(args, 0).asObject();
    if (!e || !a || a->kind() != ObjectKind::Array)
        return Value();
    e->filters.clear();
    std::vector<Value> kept;
    for (const Value& v : a->elements) {
        if (e->filters.size() + kept.size() >= kMaxFilters)
            break;
        Filter f;
        switch (filterOfObject(m, v, f)) {
        case FilterObject::Drawn:
            e->filters.push_back(std::move(f));
            break;
        case FilterObject::Stored:
            kept.emplace_back(cloneFilterObject(m, v));
            break;
        case FilterObject::None:
            break;
        }
    }
    m.defineValue(self.asObject(), kKeptFilters, Value(m.newArray(std::move(kept))));
    m.roles().tree.setEffects(c, *e);
    return Value();
}

SPOOLMAR_NATIVE(clipBlendMode) {
    ClipId c;
    std::optional<DisplayEffects> e = effects(m, self, c);
    if (!e)
        return Value();
    return Value(blendModeName(blendModeFromByte(e->blendMode)));
}

SPOOLMAR_NATIVE(clipSetBlendMode) {
    ClipId c;
    std::optional<DisplayEffects> e = effects(m, self, c);
    if (!e)
        return Value();
    const Value v = arg(args, 0);
    int mode = 0;
    if (v.isNumber()) {
        const double n = v.asNumber();
        mode = n >= 1 && n <= 14 ? int(n) : 0;
    } else {
        mode = blendModeByName(m.toString(v));
    }
    if (mode == 0)
        return Value();
    e->blendMode = std::uint8_t(mode);
    m.roles().tree.setEffects(c, *e);
    return Value();
}

SPOOLMAR_NATIVE(clipCacheAsBitmap) {
    ClipId c;
    std::optional<DisplayEffects> e = effects(m, self, c);
    return e ? Value(e->cacheAsBitmap) : Value();
}

SPOOLMAR_NATIVE(clipSetCacheAsBitmap) {
    ClipId c;
    if (std::optional<DisplayEffects> e = effects(m, self, c)) {
        e->cacheAsBitmap = m.toBoolean(arg(args, 0));
        m.roles().tree.setEffects(c, *e);
    }
    return Value();
}

SPOOLMAR_NATIVE(clipOpaqueBackground) {
    ClipId c;
    std::optional<DisplayEffects> e = effects(m, self, c);
    return e && e->opaqueBackground ? Value(double(*e->opaqueBackground)) : Value();
}

SPOOLMAR_NATIVE(clipSetOpaqueBackground) {
    ClipId c;
    if (std::optional<DisplayEffects> e = effects(m, self, c)) {
        const Value v = arg(args, 0);
        e->opaqueBackground.reset();
        if (!v.isNullish())
            e->opaqueBackground = toUint32(m.toNumber(v)) & 0xFFFFFFu;
        m.roles().tree.setEffects(c, *e);
    }
    return Value();
}

SPOOLMAR_NATIVE(clipScrollRect) {
    ClipId c;
    std::optional<DisplayEffects> e = effects(m, self, c);
    if (!e || !e->scrollRect)
        return Value();
    const Bounds& b = *e->scrollRect;
    return Value(newRectangle(m, b.xmin, b.ymin, b.xmax - b.xmin, b.ymax - b.ymin));
}

SPOOLMAR_NATIVE(clipSetScrollRect) {
    ClipId c;
    if (std::optional<DisplayEffects> e = effects(m, self, c)) {
        const Value v = arg(args, 0);
        e->scrollRect.reset();
        if (v.isObject()) {
            const double x = numberMember(m, v, "x"), y = numberMember(m, v, "y");
            const double w = numberMember(m, v, "width"), h = numberMember(m, v, "height");
            if (std::isfinite(x) && std::isfinite(y) && std::isfinite(w) && std::isfinite(h))
                e->scrollRect = Bounds{x, y, x + w, y + h};
        }
        m.roles().tree.setEffects(c, *e);
    }
    return Value();
}

} // namespace

void installFilterBuiltins(ScriptMachine& m) {
    installFilterClasses(m);

    for (const char* owner : {"MovieClip", "Button", "TextField"}) {
        Object* proto = m.protoOf(owner);
        if (!proto)
            continue;
        defineAccessor(m, proto, "filters", clipFilters, clipSetFilters);
        defineAccessor(m, proto, "blendMode", clipBlendMode, clipSetBlendMode);
        defineAccessor(m, proto, "cacheAsBitmap", clipCacheAsBitmap, clipSetCacheAsBitmap);
        defineAccessor(m, proto, "opaqueBackground", clipOpaqueBackground, clipSetOpaqueBackground);
        defineAccessor(m, proto, "scrollRect", clipScrollRect, clipSetScrollRect);
    }
}

} // namespace spoolmar::script
