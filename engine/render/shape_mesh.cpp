#include "shape_mesh.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace spoolmar {

void Bounds::add(Point p) {
    if (empty()) {
        xmin = xmax = p.x;
        ymin = ymax = p.y;
        return;
    }
    xmin = std::min(xmin, p.x);
    xmax = std::max(xmax, p.x);
    ymin = std::min(ymin, p.y);
    ymax = std::max(ymax, p.y);
}

void Bounds::add(const Bounds& b) {
    if (b.empty())
        return;
    add(Point{b.xmin, b.ymin});
    add(Point{b.xmax, b.ymax});
}

Bounds Bounds::transformed(const Matrix& m) const {
    Bounds r;
    if (empty())
        return r;
    r.add(m.apply({xmin, ymin}));
    r.add(m.apply({xmax, ymin}));
    r.add(m.apply({xmin, ymax}));
    r.add(m.apply({xmax, ymax}));
    return r;
}

namespace {

Point endOf(const Path& path) {
    return path.edges.empty() ? path.start : path.edges.endPoint();
}

bool samePoint(Point a, Point b) {
    return std::abs(a.x - b.x) < 0.5 && std::abs(a.y - b.y) < 0.5;
}

} // namespace

std::shared_ptr<const ShapeMesh> ShapeMesh::build(const ShapeData& shape) {
    auto mesh = std::make_shared<ShapeMesh>();
    mesh->fills_ = shape.fills;
    mesh->windingRule_ = shape.usesFillWindingRule;
    mesh->lines_ = shape.lines;
    const int32_t fillCount = static_cast<int32_t>(shape.fills.size());
    const uint32_t lineCount = static_cast<uint32_t>(shape.lines.size());
    auto fillIndex = [&](uint32_t style) -> int32_t {
        if (style == 0 || style > static_cast<uint32_t>(fillCount))
            return -1;
        return static_cast<int32_t>(style - 1);
    };
    for (const LineStyle& line : shape.lines)
        mesh->maxLineWidth_ = std::max(mesh->maxLineWidth_, static_cast<double>(line.width));

    size_t total = 0;
    for (const Path& path : shape.paths)
        total += path.edges.size();
    mesh->edges_.reserve(total);

    for (const Path& path : shape.paths) {
        if (path.edges.empty())
            continue;
        uint32_t first = static_cast<uint32_t>(mesh->edges_.size());
        mesh->edges_.insert(mesh->edges_.end(), path.edges.begin(), path.edges.end());
        uint32_t count = static_cast<uint32_t>(path.edges.size());
        Bounds bounds;
        bounds.add(path.start);
        Point from = path.start;
        for (const Edge& e : path.edges) {
            if (e.curve()) {
                bounds.add(e.control);
                ++mesh->curveCount_;
                const double dx = from.x - 2 * e.control.x + e.to.x, dy = from.y - 2 * e.control.y + e.to.y;
                const double bend = std::sqrt(std::hypot(dx, dy));
                if (std::isfinite(bend))
                    mesh->sumSqrtCurveDeviation_ += bend;
                else
                    mesh->sumSqrtCurveDeviation_ = std::numeric_limits<double>::infinity();
            }
            bounds.add(e.to);
            from = e.to;
        }
        int32_t left = fillIndex(path.fill0), right = fillIndex(path.fill1);
        if (left >= 0 || right >= 0) {
            mesh->fillPaths_.push_back({left, right, path.start, first, count});
            mesh->fillBounds_.add(bounds);
        }
        if (path.line >= 1 && path.line <= lineCount) {
            uint32_t style = path.line - 1;
            // A run that starts where the last run of the same style ended continues it, so the
            // corner between them gets a join, not two caps.
            if (!mesh->linePaths_.empty()) {
                MeshLinePath& last = mesh->linePaths_.back();
                const Edge& lastEdge = mesh->edges_[last.firstEdge + last.edgeCount - 1];
                if (last.style == style && last.firstEdge + last.edgeCount == first &&
                    samePoint(lastEdge.to, path.start)) {
                    last.edgeCount += count;
                    last.closed = samePoint(endOf(path), last.start);
                    mesh->lineBounds_.add(bounds);
                    continue;
                }
            }
            mesh->linePaths_.push_back({style, path.start, first, count, samePoint(endOf(path), path.start)});
            mesh->lineBounds_.add(bounds);
        }
    }
    int32_t single = -2; // -2: none seen yet
    for (const MeshFillPath& p : mesh->fillPaths_) {
        for (int32_t style : {p.left, p.right}) {
            if (style < 0)
                continue;
            if (single == -2)
                single = style;
            else if (single != style)
                single = -1;
        }
    }
    mesh->singleFill_ = single < 0 ? -1 : single;
    return mesh;
}

namespace {

double lerp(double a, double b, double t) {
    return a + (b - a) * t;
}

uint8_t lerp8(uint8_t a, uint8_t b, double t) {
    return static_cast<uint8_t>(std::clamp(std::lround(lerp(a, b, t)), 0L, 255L));
}

Point lerp(Point a, Point b, double t) {
    return {lerp(a.x, b.x, t), lerp(a.y, b.y, t)};
}

RGBA lerp(RGBA a, RGBA b, double t) {
    return {lerp8(a.r, b.r, t), lerp8(a.g, b.g, t), lerp8(a.b, b.b, t), lerp8(a.a, b.a, t)};
}

Matrix lerp(const Matrix& a, const Matrix& b, double t) {
    return {lerp(a.a, b.a, t), lerp(a.b, b.b, t),   lerp(a.c, b.c, t),
            lerp(a.d, b.d, t), lerp(a.tx, b.tx, t), lerp(a.ty, b.ty, t)};
}

FillStyle lerp(const FillStyle& a, const FillStyle& b, double t) {
    FillStyle r = a;
    if (a.type != b.type)
        return r;
    r.color = lerp(a.color, b.color, t);
    r.matrix = lerp(a.matrix, b.matrix, t);
    r.gradient.focalPoint = lerp(a.gradient.focalPoint, b.gradient.focalPoint, t);
    if (a.gradient.records.size() == b.gradient.records.size()) {
        for (size_t i = 0; i < r.gradient.records.size(); ++i) {
            const GradientRecord& ga = a.gradient.records[i];
            const GradientRecord& gb = b.gradient.records[i];
            r.gradient.records[i].ratio = lerp8(ga.ratio, gb.ratio, t);
            r.gradient.records[i].color = lerp(ga.color, gb.color, t);
        }
    }
    return r;
}

// An edge of either kind as a curve, so a straight edge can pair with a curved one.
Point controlOf(const Edge& e, Point from) {
    return e.curve() ? Point(e.control) : lerp(from, e.to, 0.5);
}

} // namespace

ShapeData interpolateMorph(const MorphShapeData& morph, uint16_t ratio) {
    const double t = ratio / 65535.0;
    ShapeData r = morph.start;
    auto lerpRect = [&](const Rect& a, const Rect& b) {
        auto li = [&](int32_t x, int32_t y) { return static_cast<int32_t>(std::lround(lerp(x, y, t))); };
        return Rect{li(a.xmin, b.xmin), li(a.xmax, b.xmax), li(a.ymin, b.ymin), li(a.ymax, b.ymax)};
    };
    r.bounds = lerpRect(morph.startBounds, morph.endBounds);
    r.edgeBounds = r.bounds;
    for (size_t i = 0; i < r.fills.size() && i < morph.end.fills.size(); ++i)
        r.fills[i] = lerp(morph.start.fills[i], morph.end.fills[i], t);
    for (size_t i = 0; i < r.lines.size() && i < morph.end.lines.size(); ++i) {
        const LineStyle& a = morph.start.lines[i];
        const LineStyle& b = morph.end.lines[i];
        LineStyle& l = r.lines[i];
        l.width = static_cast<uint16_t>(std::clamp(std::lround(lerp(a.width, b.width, t)), 0L, 65535L));
        l.color = lerp(a.color, b.color, t);
        if (a.hasFill && b.hasFill)
            l.fill = lerp(a.fill, b.fill, t);
    }
    // Edges pair one for one in order across all paths; the end shape's own path breaks are ignored
    // (its style changes are not allowed to differ from the start's).
    const std::vector<Path>& endPaths = morph.end.paths;
    size_t pathIndex = 0;
    EdgeList::const_iterator endEdge;
    Point endFrom;
    auto nextEndEdge = [&](Point* from) -> const Edge* {
        while (endEdge == EdgeList::const_iterator()) {
            if (pathIndex >= endPaths.size())
                return nullptr;
            endFrom = endPaths[pathIndex].start;
            endEdge = endPaths[pathIndex++].edges.begin();
        }
        *from = endFrom;
        const Edge* e = &*endEdge;
        endFrom = e->to;
        return e;
    };
    bool endsRunOut = false;
    std::vector<Edge> edges;
    for (Path& path : r.paths) {
        if (endsRunOut)
            break;
        Point startFrom = path.start;
        edges.clear();
        for (Edge e : path.edges) {
            Point from;
            const Edge* end = endsRunOut ? nullptr : nextEndEdge(&from);
            if (!end) { // the rest keeps the start's geometry
                endsRunOut = true;
                edges.push_back(e);
                continue;
            }
            if (edges.empty())
                path.start = lerp(path.start, from, t);
            Point startControl = controlOf(e, startFrom);
            Point endControl = controlOf(*end, from);
            startFrom = e.to;
            if (e.curve() || end->curve())
                e.setControl(lerp(startControl, endControl, t));
            e.to = lerp(e.to, end->to, t);
            edges.push_back(e);
            ++endEdge;
        }
        path.edges.assign(edges.begin(), edges.end());
    }
    return r;
}

} // namespace spoolmar
