#include "engine/render/node_bounds.h"

#include "engine/io/read_limits.h"

namespace spoolmar {

namespace {

Bounds boundsOf(const Rect& r) {
    Bounds b;
    if (r.xmax < r.xmin || r.ymax < r.ymin)
        return b;
    b.add(Point{double(r.xmin), double(r.ymin)});
    b.add(Point{double(r.xmax), double(r.ymax)});
    return b;
}

// Every point of a drawing's outlines (its bounds are not kept as it grows).
Bounds pathBounds(const ShapeData& shape) {
    Bounds b;
    for (const Path& p : shape.paths) {
        b.add(Point(p.start));
        for (const Edge& e : p.edges) {
            b.add(Point(e.to));
            if (e.curve())
                b.add(Point(e.control));
        }
    }
    return b;
}

Bounds boundsAt(const SceneNode& node, int nesting) {
    Bounds b;
    if (node.scrollRect) {
        const Rect& s = *node.scrollRect;
        b.add(Point{0, 0});
        b.add(Point{double(s.width()), double(s.height())});
        return b;
    }
    if (node.drawing)
        b.add(pathBounds(*node.drawing));
    if (node.bitmap)
        b.add(boundsOf({0, node.bitmap->width * 20, 0, node.bitmap->height * 20}));
    if (const Character* c = node.character) {
        switch (c->kind) {
        case CharacterKind::Shape:
            b.add(boundsOf(static_cast<const ShapeCharacter*>(c)->shape.bounds));
            break;
        case CharacterKind::Morph: {
            const MorphShapeData& m = static_cast<const MorphCharacter*>(c)->morph;
            const double t = node.ratio / 65535.0;
            auto at = [t](int32_t a, int32_t z) { return a + (z - a) * t; };
            b.add(Point{at(m.startBounds.xmin, m.endBounds.xmin), at(m.startBounds.ymin, m.endBounds.ymin)});
            b.add(Point{at(m.startBounds.xmax, m.endBounds.xmax), at(m.startBounds.ymax, m.endBounds.ymax)});
            break;
        }
        case CharacterKind::Text: {
            const auto* text = static_cast<const TextCharacter*>(c);
            b.add(boundsOf(text->bounds).transformed(text->matrix));
            break;
        }
        case CharacterKind::EditText:
            b.add(boundsOf(static_cast<const EditTextCharacter*>(c)->bounds));
            break;
        case CharacterKind::Video: {
            const auto* v = static_cast<const VideoCharacter*>(c);
            b.add(boundsOf({0, v->width * 20, 0, v->height * 20}));
            break;
        }
        default:
            break;
        }
    }
    if (nesting < limits::kMaxSpriteNesting)
        for (const SceneNode& child : node.children)
            if (child.visible && child.clipDepth == 0)
                b.add(boundsAt(child, nesting + 1).transformed(child.matrix));
    return b;
}

} // namespace

Bounds nodeBounds(const SceneNode& node) {
    return boundsAt(node, 0);
}

} // namespace spoolmar
