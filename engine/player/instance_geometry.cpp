#include "engine/player/instance_geometry.h"

#include <algorithm>
#include <limits>

#include "engine/io/read_limits.h"

namespace spoolmar {

namespace {

constexpr Rect kNothing{std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(),
                        std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()};

bool isEmpty(const Rect& r) {
    return r.xmin > r.xmax || r.ymin > r.ymax;
}

Rect unite(const Rect& a, const Rect& b) {
    if (isEmpty(a))
        return b;
    if (isEmpty(b))
        return a;
    return {std::min(a.xmin, b.xmin), std::max(a.xmax, b.xmax), std::min(a.ymin, b.ymin),
            std::max(a.ymax, b.ymax)};
}

double clampTwips(double v) {
    return std::clamp(v, -1e9, 1e9);
}

Rect transformed(const Rect& r, const Matrix& m) {
    if (isEmpty(r))
        return r;
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (Point p : {Point{double(r.xmin), double(r.ymin)}, Point{double(r.xmax), double(r.ymin)},
                    Point{double(r.xmin), double(r.ymax)}, Point{double(r.xmax), double(r.ymax)}}) {
        const Point q = m.apply(p);
        x0 = std::min(x0, q.x), y0 = std::min(y0, q.y), x1 = std::max(x1, q.x), y1 = std::max(y1, q.y);
    }
    if (!(x0 <= x1 && y0 <= y1))
        return kNothing;
    return {int32_t(clampTwips(x0)), int32_t(clampTwips(x1)), int32_t(clampTwips(y0)),
            int32_t(clampTwips(y1))};
}

Rect boxAt(const Instance& i, int nesting) {
    if (const Rect* w = scrollWindowOf(i))
        return {0, w->width(), 0, w->height()};
    if (const auto* s = as<ShapeCharacter>(i.character))
        return s->shape.bounds;
    if (const auto* m = as<MorphCharacter>(i.character))
        return unite(m->morph.startBounds, m->morph.endBounds);
    if (const auto* t = as<TextCharacter>(i.character))
        return transformed(t->bounds, t->matrix);
    if (const auto* e = as<EditTextCharacter>(i.character))
        return e->bounds;
    Rect r = kNothing;
    if (i.timeline && nesting < limits::kMaxSpriteNesting)
        for (const auto& c : i.timeline->displayList)
            if (!c->clipDepth)
                r = unite(r, transformed(boxAt(*c, nesting + 1), c->matrix));
    return r;
}

} // namespace

const Rect* scrollWindowOf(const Instance& i) {
    const auto& w = i.scrollRect;
    return w && w->width() > 0 && w->height() > 0 ? &*w : nullptr;
}

Matrix contentMatrix(const Instance& i, const Matrix& placed) {
    const Rect* w = scrollWindowOf(i);
    return w ? placed * Matrix::translate(-w->xmin, -w->ymin) : placed;
}

Matrix instanceToStage(const Instance& i) {
    Matrix m = i.matrix;
    int guard = 0;
    for (const Instance* p = i.parent; p && guard < 256; p = p->parent, ++guard)
        m = contentMatrix(*p, p->matrix) * m;
    return m;
}

bool insideScrollWindow(const Instance& i, const Matrix& placed, Point stage) {
    const Rect* w = scrollWindowOf(i);
    if (!w)
        return true;
    const Point local = placed.inverted().apply(stage);
    return local.x >= 0 && local.x < w->width() && local.y >= 0 && local.y < w->height();
}

Rect instanceBox(const Instance& i) {
    return boxAt(i, 0);
}

bool onOpaqueBackground(const Instance& i, const Matrix& placed, Point stage) {
    if (!i.opaqueBackground || placed.determinant() == 0)
        return false;
    const Rect b = instanceBox(i);
    if (isEmpty(b))
        return false;
    const Point local = placed.inverted().apply(stage);
    return local.x >= b.xmin && local.x < b.xmax && local.y >= b.ymin && local.y < b.ymax;
}

const Instance* clipMaskOf(const Instance& i) {
    if (!i.parent || !i.parent->timeline)
        return nullptr;
    const Instance* mask = nullptr;
    for (const auto& c : i.parent->timeline->displayList) {
        if (c.get() == &i)
            return mask;
        if (c->clipDepth && *c->clipDepth >= i.depth)
            mask = c.get();
    }
    return nullptr;
}

} // namespace spoolmar
