#include "clip_tree.h"

#include "engine/io/filter_list_reader.h"
#include "engine/player/instance_geometry.h"

#include "drawing_api.h"
#include "machine.h"
#include "movie_loading.h"
#include "pointer_input.h"
#include "script_strings.h"
#include "script_text_fields.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace spoolmar::script {

namespace {

Rect unite(const Rect& a, const Rect& b) {
    if (a.xmin > a.xmax)
        return b;
    if (b.xmin > b.xmax)
        return a;
    return {std::min(a.xmin, b.xmin), std::max(a.xmax, b.xmax), std::min(a.ymin, b.ymin),
            std::max(a.ymax, b.ymax)};
}

Rect transformed(const Rect& r, const Matrix& m) {
    if (r.xmin > r.xmax)
        return r;
    Point p[4] = {m.apply({double(r.xmin), double(r.ymin)}), m.apply({double(r.xmax), double(r.ymin)}),
                  m.apply({double(r.xmin), double(r.ymax)}), m.apply({double(r.xmax), double(r.ymax)})};
    double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (auto& q : p) {
        x0 = std::min(x0, q.x), x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
    }
    auto clampi = [](double v) { return static_cast<int32_t>(std::clamp(v, -2e9, 2e9)); };
    return {clampi(x0), clampi(x1), clampi(y0), clampi(y1)};
}

const Rect kEmpty{1, 0, 1, 0};

} // namespace

std::vector<Instance*> PlayerClipTree::allInstances() {
    std::vector<Instance*> all;
    for (Instance* level : parts_.player.levelRoots())
        collectInstances(*level, all);
    return all;
}

const Movie& PlayerClipTree::movieOf(const Instance& i) const {
    const Movie* m = i.characterMovie();
    return m ? *m : parts_.player.movie();
}

Instance& PlayerClipTree::movieRootOf(Instance& i) {
    Instance* top = &i;
    for (int guard = 0; top->parent && top->parent->contentMovie() == i.contentMovie() && guard < 1024;
         ++guard)
        top = top->parent;
    return *top;
}

void PlayerClipTree::collectInstances(Instance& from, std::vector<Instance*>& out) {
    out.push_back(&from);
    if (from.timeline && from.nesting < 64)
        for (auto& child : from.timeline->displayList)
            collectInstances(*child, out);
}

ClipId PlayerClipTree::levelClip(int level) {
    Instance* root = level >= 0 ? parts_.player.level(level) : nullptr;
    return root ? root->id : kNoClip;
}

ClipId PlayerClipTree::parentOf(ClipId clip) {
    Instance* i = parts_.find(clip);
    Instance* p = i ? i->parent : nullptr;
    return p ? p->id : kNoClip;
}

ClipId PlayerClipTree::childNamed(ClipId clip, std::string_view name, bool caseSensitive) {
    Instance* i = parts_.find(clip);
    if (!i || !i->timeline || name.empty())
        return kNoClip;
    // A lookup goes through every child: a script looking names up in a loop over thousands of
    // children pays for it, so its work budget still bounds what it costs.
    if (parts_.machine)
        parts_.machine->charge(i->timeline->displayList.size() / 8);
    for (auto& c : i->timeline->displayList)
        if (caseSensitive ? c->name == name : equalsNoCaseAscii(c->name, name))
            return c->id;
    return kNoClip;
}

std::vector<ClipId> PlayerClipTree::children(ClipId clip) {
    std::vector<ClipId> r;
    if (Instance* i = parts_.find(clip); i && i->timeline)
        for (auto& c : i->timeline->displayList)
            r.push_back(c->id);
    return r;
}

bool PlayerClipTree::exists(ClipId clip) {
    return parts_.find(clip) != nullptr;
}

ClipKind PlayerClipTree::kindOf(ClipId clip) {
    Instance* i = parts_.find(clip);
    if (!i)
        return ClipKind::Other;
    switch (i->kind()) {
    case CharacterKind::Sprite:
        return ClipKind::Sprite;
    case CharacterKind::Button:
        return ClipKind::Button;
    case CharacterKind::EditText:
        return ClipKind::TextField;
    case CharacterKind::Video:
        return ClipKind::Video;
    default:
        return ClipKind::Other;
    }
}

std::string PlayerClipTree::nameOf(ClipId clip) {
    Instance* i = parts_.find(clip);
    return i ? i->name : std::string();
}

ClipId PlayerClipTree::rootOf(ClipId clip) {
    Instance* i = parts_.find(clip);
    for (int guard = 0; i && guard < 1024; ++guard, i = i->parent) {
        if (!i->parent)
            return i->id;
        // A loaded movie whose clip says _lockroot = true is its own _root.
        if (parts_.loading->loaded(i->id) && parts_.machine->toBoolean(parts_.machine->getMember(
                                                 Value(parts_.machine->clipObject(i->id)), "_lockroot")))
            return i->id;
    }
    return levelClip(0);
}

int PlayerClipTree::levelOf(ClipId clip) {
    Instance* i = parts_.find(clip);
    return i ? std::max(0, parts_.player.levelOf(*i)) : 0;
}

Matrix PlayerClipTree::toStage(const Instance& i) {
    return instanceToStage(i);
}

Rect PlayerClipTree::localBounds(const Instance& i, int depth) {
    if (auto* s = as<ShapeCharacter>(i.character))
        return s->shape.bounds;
    if (auto* mo = as<MorphCharacter>(i.character))
        return unite(mo->morph.startBounds, mo->morph.endBounds);
    if (auto* t = as<TextCharacter>(i.character))
        return transformed(t->bounds, t->matrix);
    if (const Rect* box = parts_.text->boxOf(i.id))
        return *box;
    if (auto* e = as<EditTextCharacter>(i.character))
        return e->bounds;
    Rect r = kEmpty;
    if (const Rect* drawn = parts_.drawing->boundsOf(i.id))
        r = *drawn;
    if (i.timeline && depth < 64)
        for (auto& c : i.timeline->displayList)
            r = unite(r, transformed(localBounds(*c, depth + 1), c->matrix));
    return r;
}

double PlayerClipTree::property(ClipId clip, ClipProperty which) {
    Instance* i = parts_.find(clip);
    if (!i)
        return 0;
    const Matrix& m = i->matrix;
    switch (which) {
    case ClipProperty::X:
        return m.tx / kTwips;
    case ClipProperty::Y:
        return m.ty / kTwips;
    case ClipProperty::XScale:
        return std::hypot(m.a, m.b) * 100;
    case ClipProperty::YScale:
        return std::hypot(m.c, m.d) * 100;
    case ClipProperty::Rotation:
        return std::atan2(m.b, m.a) * 180 / std::numbers::pi;
    case ClipProperty::Alpha:
        return i->colorTransform.aMul * 100.0 / 256;
    case ClipProperty::Visible:
        return i->visible ? 1 : 0;
    case ClipProperty::Width:
    case ClipProperty::Height: {
        Rect b = transformed(localBounds(*i), m);
        if (b.xmin > b.xmax)
            return 0;
        return (which == ClipProperty::Width ? b.width() : b.height()) / kTwips;
    }
    case ClipProperty::XMouse:
    case ClipProperty::YMouse: {
        Point p = toStage(*i).inverted().apply(parts_.input->mouse());
        return (which == ClipProperty::XMouse ? p.x : p.y) / kTwips;
    }
    case ClipProperty::HighQuality:
    case ClipProperty::FocusRect:
        return 1;
    case ClipProperty::SoundBufTime:
        return 5;
    default:
        return 0;
    }
}

void PlayerClipTree::setProperty(ClipId clip, ClipProperty which, double v) {
    Instance* i = parts_.find(clip);
    if (!i || !std::isfinite(v))
        return;
    v = std::clamp(v, -1e8, 1e8);
    Matrix& m = i->matrix;
    double sx = std::hypot(m.a, m.b), sy = std::hypot(m.c, m.d);
    double rx = std::atan2(m.b, m.a), ry = std::atan2(-m.c, m.d);
    auto rebuild = [&] {
        m.a = sx * std::cos(rx);
        m.b = sx * std::sin(rx);
        m.c = -sy * std::sin(ry);
        m.d = sy * std::cos(ry);
    };
    switch (which) {
    case ClipProperty::X:
        m.tx = v * kTwips;
        break;
    case ClipProperty::Y:
        m.ty = v * kTwips;
        break;
    case ClipProperty::XScale:
        sx = v / 100;
        rebuild();
        break;
    case ClipProperty::YScale:
        sy = v / 100;
        rebuild();
        break;
    case ClipProperty::Rotation: {
        double r = v * std::numbers::pi / 180;
        ry += r - rx;
        rx = r;
        rebuild();
        break;
    }
    case ClipProperty::Width:
    case ClipProperty::Height: {
        if (TextFieldState* field = parts_.text->fieldState(*i, true)) {
            // A field's box takes the size; its text keeps its own.
            Rect& box = field->look->box;
            double scale = which == ClipProperty::Width ? sx : sy;
            if (scale <= 0)
                return;
            auto size = static_cast<int32_t>(std::clamp(v / scale, 0.0, 1e6) * kTwips);
            (which == ClipProperty::Width ? box.xmax : box.ymax) =
                (which == ClipProperty::Width ? box.xmin : box.ymin) + size;
            parts_.text->textFieldChanged(clip);
            return;
        }
        double now = property(clip, which);
        if (now <= 0)
            return;
        if (which == ClipProperty::Width)
            sx *= v / now;
        else
            sy *= v / now;
        rebuild();
        break;
    }
    case ClipProperty::Alpha:
        i->colorTransform.aMul = static_cast<int32_t>(std::clamp(v, -1e4, 1e4) * 256 / 100);
        break;
    case ClipProperty::Visible:
        i->visible = v != 0;
        break;
    default:
        return;
    }
    i->scriptMoved = true;
}

Bounds PlayerClipTree::bounds(ClipId clip, ClipId space) {
    Instance* i = parts_.find(clip);
    if (!i)
        return {};
    Matrix m = toStage(*i);
    if (Instance* s = parts_.find(space))
        m = toStage(*s).inverted() * m;
    Rect r = transformed(localBounds(*i), m);
    if (r.xmin > r.xmax)
        return {};
    return {r.xmin / kTwips, r.ymin / kTwips, r.xmax / kTwips, r.ymax / kTwips};
}

bool PlayerClipTree::hitTestPoint(ClipId clip, double x, double y, bool shape) {
    if (shape && shapeHitTest_) {
        Instance* i = parts_.find(clip);
        return i && shapeHitTest_(*i, {x * kTwips, y * kTwips});
    }
    Bounds b = bounds(clip, kNoClip);
    return x >= b.xmin && x <= b.xmax && y >= b.ymin && y <= b.ymax && b.xmax > b.xmin;
}

void PlayerClipTree::localToGlobal(ClipId clip, double& x, double& y) {
    if (Instance* i = parts_.find(clip)) {
        Point p = toStage(*i).apply({x * kTwips, y * kTwips});
        x = p.x / kTwips, y = p.y / kTwips;
    }
}

void PlayerClipTree::globalToLocal(ClipId clip, double& x, double& y) {
    if (Instance* i = parts_.find(clip)) {
        Point p = toStage(*i).inverted().apply({x * kTwips, y * kTwips});
        x = p.x / kTwips, y = p.y / kTwips;
    }
}

void PlayerClipTree::setColorTransform(ClipId clip, const double mult[4], const double add[4]) {
    Instance* i = parts_.find(clip);
    if (!i)
        return;
    auto mul = [](double v) { return static_cast<int32_t>(std::clamp(v, -128.0, 128.0) * 256); };
    auto ad = [](double v) { return static_cast<int32_t>(std::clamp(v, -65536.0, 65536.0)); };
    ColorTransform& c = i->colorTransform;
    c.rMul = mul(mult[0]), c.gMul = mul(mult[1]), c.bMul = mul(mult[2]), c.aMul = mul(mult[3]);
    c.rAdd = ad(add[0]), c.gAdd = ad(add[1]), c.bAdd = ad(add[2]), c.aAdd = ad(add[3]);
    i->scriptMoved = true;
}

void PlayerClipTree::colorTransform(ClipId clip, double mult[4], double add[4]) {
    ColorTransform c;
    if (Instance* i = parts_.find(clip))
        c = i->colorTransform;
    mult[0] = c.rMul / 256.0, mult[1] = c.gMul / 256.0, mult[2] = c.bMul / 256.0, mult[3] = c.aMul / 256.0;
    add[0] = c.rAdd, add[1] = c.gAdd, add[2] = c.bAdd, add[3] = c.aAdd;
}

std::optional<Matrix> PlayerClipTree::matrixOf(ClipId clip) {
    Instance* i = parts_.find(clip);
    if (!i)
        return std::nullopt;
    Matrix m = i->matrix;
    m.tx /= kTwips;
    m.ty /= kTwips;
    return m;
}

void PlayerClipTree::setMatrix(ClipId clip, const Matrix& m) {
    Instance* i = parts_.find(clip);
    if (!i)
        return;
    auto held = [](double v, double limit) { return std::isfinite(v) ? std::clamp(v, -limit, limit) : 0.0; };
    i->matrix = {held(m.a, 1e6), held(m.b, 1e6),           held(m.c, 1e6),
                 held(m.d, 1e6), held(m.tx, 1e8) * kTwips, held(m.ty, 1e8) * kTwips};
    i->scriptMoved = true;
}

std::optional<DisplayEffects> PlayerClipTree::effectsOf(ClipId clip) {
    Instance* i = parts_.find(clip);
    if (!i)
        return std::nullopt;
    DisplayEffects e;
    if (i->scriptFilters) {
        e.filters = *i->scriptFilters;
    } else if (!i->filters.empty()) {
        if (auto placed = readFilters(i->filters); placed.ok())
            e.filters = std::move(*placed);
    }
    e.blendMode = i->blendMode;
    e.cacheAsBitmap = i->cacheAsBitmap;
    e.opaqueBackground = i->opaqueBackground;
    if (i->scrollRect)
        e.scrollRect = Bounds{i->scrollRect->xmin / kTwips, i->scrollRect->ymin / kTwips,
                              i->scrollRect->xmax / kTwips, i->scrollRect->ymax / kTwips};
    return e;
}

void PlayerClipTree::setEffects(ClipId clip, const DisplayEffects& e) {
    Instance* i = parts_.find(clip);
    if (!i)
        return;
    i->scriptFilters = e.filters;
    i->blendMode = e.blendMode;
    i->cacheAsBitmap = e.cacheAsBitmap;
    i->opaqueBackground = e.opaqueBackground;
    i->scrollRect.reset();
    if (const auto& r = e.scrollRect) {
        auto twips = [](double v) {
            return static_cast<int32_t>(std::isfinite(v) ? std::clamp(v, -1e7, 1e7) * kTwips : 0);
        };
        i->scrollRect = Rect{twips(r->xmin), twips(r->xmax), twips(r->ymin), twips(r->ymax)};
    }
}

void PlayerClipTree::setMask(ClipId clip, ClipId mask) {
    Instance* i = parts_.find(clip);
    if (!i)
        return;
    // A mask masks one instance at a time, and an instance has one mask.
    auto unlink = [&](Instance& masked) {
        if (Instance* old = parts_.player.find(masked.maskedBy); old && old->masking == masked.id)
            old->masking = 0;
        masked.maskedBy = 0;
    };
    unlink(*i);
    Instance* m = parts_.find(mask);
    if (!m || m == i)
        return;
    if (Instance* before = parts_.player.find(m->masking))
        unlink(*before);
    m->masking = i->id;
    i->maskedBy = m->id;
}

} // namespace spoolmar::script
