#include "graphics_drawing.h"

#include <algorithm>
#include <cmath>

namespace spoolmar::avm2::flash {

namespace {

constexpr double kTwipsPerPixel = 20;

double twips(double v) {
    return std::isnan(v) ? 0 : std::clamp(v, -1e7, 1e7) * kTwipsPerPixel;
}

RGBA colour(uint32_t rgb, double alpha) {
    alpha = std::isnan(alpha) ? 1 : std::clamp(alpha, 0.0, 1.0);
    return {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), uint8_t(std::lround(alpha * 255))};
}

} // namespace

void GraphicsDrawing::touched() {
    if (++version_ == 0)
        version_ = 1;
}

void GraphicsDrawing::startPath() {
    Path p;
    p.fill0 = fill_;
    p.line = line_;
    p.start = pen_;
    shape_->paths.push_back(std::move(p));
    pathOpen_ = true;
}

void GraphicsDrawing::addEdge(const Edge& e) {
    if (edges_ >= kMaxEdges)
        return;
    if (!pathOpen_)
        startPath();
    shape_->paths.back().edges.push_back(e);
    ++edges_;
    pen_ = e.to;
    Rect& b = shape_->bounds;
    auto grow = [&](Point p) {
        auto x = static_cast<int32_t>(std::clamp(p.x, -2e9, 2e9)),
             y = static_cast<int32_t>(std::clamp(p.y, -2e9, 2e9));
        if (!hasBounds_) {
            b = {x, x, y, y};
            hasBounds_ = true;
        }
        b.xmin = std::min(b.xmin, x), b.xmax = std::max(b.xmax, x);
        b.ymin = std::min(b.ymin, y), b.ymax = std::max(b.ymax, y);
    };
    grow(shape_->paths.back().start);
    if (e.curve())
        grow(e.control);
    grow(e.to);
    shape_->edgeBounds = b;
    touched();
}

// A fill is closed back to where it began.
void GraphicsDrawing::closeFill() {
    if (fill_ && pathOpen_ && (pen_.x != fillStart_.x || pen_.y != fillStart_.y)) {
        Edge e;
        e.to = fillStart_;
        addEdge(e);
    }
    fill_ = 0;
    pathOpen_ = false;
}

void GraphicsDrawing::clear() {
    const uint32_t v = version_;
    *this = GraphicsDrawing();
    version_ = v;
    touched();
}

void GraphicsDrawing::copyFrom(const GraphicsDrawing& other) {
    const uint32_t v = version_;
    *this = other;
    shape_ = std::make_shared<ShapeData>(*other.shape_);
    version_ = v;
    touched();
}

void GraphicsDrawing::lineStyle(double width, uint32_t rgb, double alpha) {
    LineStyle l;
    const bool on = !std::isnan(width) && width >= 0;
    if (on) {
        l.width = static_cast<uint16_t>(std::clamp(width, 0.0, 255.0) * kTwipsPerPixel);
        l.color = colour(rgb, alpha);
    }
    lineStyle(l, on);
}

void GraphicsDrawing::lineStyle(const LineStyle& style, bool on) {
    if (!on) {
        line_ = 0;
    } else if (shape_->lines.size() < kMaxStyles) {
        shape_->lines.push_back(style);
        line_ = static_cast<uint32_t>(shape_->lines.size());
        if (style.noHScale || style.noVScale)
            shape_->usesNonScalingStrokes = true;
        else
            shape_->usesScalingStrokes = true;
    }
    pathOpen_ = false;
}

void GraphicsDrawing::lineFill(const FillStyle& fill) {
    if (!line_ || shape_->lines.size() >= kMaxStyles)
        return;
    LineStyle l = shape_->lines[line_ - 1];
    l.hasFill = true;
    l.fill = fill;
    lineStyle(l);
}

void GraphicsDrawing::beginFill(uint32_t rgb, double alpha) {
    FillStyle f;
    f.color = colour(rgb, alpha);
    beginFill(f);
}

void GraphicsDrawing::beginFill(const FillStyle& fill) {
    closeFill();
    if (shape_->fills.size() >= kMaxStyles)
        return;
    shape_->fills.push_back(fill);
    fill_ = static_cast<uint32_t>(shape_->fills.size());
    fillStart_ = pen_;
}

uint16_t GraphicsDrawing::bitmapIdOf(std::shared_ptr<const PixelBitmap> bitmap) {
    // One bitmap a style at most, so the ids fit.
    auto [at, added] = bitmapIds_.try_emplace(bitmap.get(), uint16_t(bitmaps_.size()));
    if (added)
        bitmaps_.push_back(std::move(bitmap));
    return at->second;
}

void GraphicsDrawing::beginBitmapFill(FillStyle fill, std::shared_ptr<const PixelBitmap> bitmap) {
    if (!bitmap || shape_->fills.size() >= kMaxStyles) {
        beginNoFill();
        return;
    }
    fill.bitmapId = bitmapIdOf(std::move(bitmap));
    beginFill(fill);
    touched();
}

void GraphicsDrawing::lineBitmapFill(FillStyle fill, std::shared_ptr<const PixelBitmap> bitmap) {
    if (!bitmap || !line_ || shape_->lines.size() >= kMaxStyles)
        return;
    fill.bitmapId = bitmapIdOf(std::move(bitmap));
    lineFill(fill);
}

void GraphicsDrawing::endFill() {
    closeFill();
}

void GraphicsDrawing::moveTo(double x, double y) {
    // The part drawn so far is closed from where the pen is, before the pen moves.
    if (fill_) {
        closeFill();
        // A move inside a fill starts a new part of the same fill.
        fill_ = static_cast<uint32_t>(shape_->fills.size());
    }
    pen_ = {twips(x), twips(y)};
    fillStart_ = pen_;
    pathOpen_ = false;
}

void GraphicsDrawing::lineTo(double x, double y) {
    Edge e;
    e.to = Point{twips(x), twips(y)};
    addEdge(e);
}

void GraphicsDrawing::curveTo(double cx, double cy, double x, double y) {
    Edge e;
    e.setControl(Point{twips(cx), twips(cy)});
    e.to = Point{twips(x), twips(y)};
    addEdge(e);
}

// Split into n pieces, each cubic piece is close to the quadratic curve through its ends whose
// control point is (3 (c1 + c2) - (p0 + p3)) / 4; the error of one piece falls as 1 / n^3.
void GraphicsDrawing::cubicCurveTo(double c1x, double c1y, double c2x, double c2y, double x, double y) {
    const Point p0{pen_.x / kTwipsPerPixel, pen_.y / kTwipsPerPixel}, p1{c1x, c1y}, p2{c2x, c2y}, p3{x, y};
    for (double v : {c1x, c1y, c2x, c2y, x, y})
        if (!std::isfinite(v)) {
            lineTo(x, y);
            return;
        }
    const double ex = p3.x - 3 * p2.x + 3 * p1.x - p0.x, ey = p3.y - 3 * p2.y + 3 * p1.y - p0.y;
    const double error = std::sqrt(3.0) / 36 * std::hypot(ex, ey) * kTwipsPerPixel;
    const int n = std::clamp(int(std::ceil(std::cbrt(error / kCubicTolerance))), 1, kMaxCubicPieces);
    auto at = [&](double t) {
        const double u = 1 - t;
        return Point{u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
                     u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y};
    };
    // The derivative, for each piece's own control points.
    auto slope = [&](double t) {
        const double u = 1 - t;
        return Point{3 * (u * u * (p1.x - p0.x) + 2 * u * t * (p2.x - p1.x) + t * t * (p3.x - p2.x)),
                     3 * (u * u * (p1.y - p0.y) + 2 * u * t * (p2.y - p1.y) + t * t * (p3.y - p2.y))};
    };
    for (int i = 0; i < n; ++i) {
        const double t0 = double(i) / n, t1 = double(i + 1) / n, h = (t1 - t0) / 3;
        const Point a = at(t0), b = at(t1), da = slope(t0), db = slope(t1);
        const Point q1{a.x + h * da.x, a.y + h * da.y}, q2{b.x - h * db.x, b.y - h * db.y};
        const Point c{(3 * (q1.x + q2.x) - (a.x + b.x)) / 4, (3 * (q1.y + q2.y) - (a.y + b.y)) / 4};
        if (i + 1 == n)
            curveTo(c.x, c.y, x, y);
        else
            curveTo(c.x, c.y, b.x, b.y);
    }
}

void GraphicsDrawing::drawRect(double x, double y, double w, double h) {
    moveTo(x, y);
    lineTo(x + w, y);
    lineTo(x + w, y + h);
    lineTo(x, y + h);
    lineTo(x, y);
}

// Eight quadratic arcs of 45 degrees each approximate the ellipse closely enough to draw.
void GraphicsDrawing::drawEllipse(double x, double y, double w, double h) {
    const double rx = w / 2, ry = h / 2, cx = x + rx, cy = y + ry;
    const double step = M_PI / 4, k = 1 / std::cos(step / 2);
    moveTo(cx + rx, cy);
    for (int i = 1; i <= 8; ++i) {
        const double mid = (i - 0.5) * step, end = i * step;
        curveTo(cx + rx * k * std::cos(mid), cy + ry * k * std::sin(mid), cx + rx * std::cos(end),
                cy + ry * std::sin(end));
    }
}

void GraphicsDrawing::drawRoundRect(double x, double y, double w, double h, double ew, double eh) {
    if (std::isnan(eh))
        eh = ew;
    const double rx = std::clamp(std::isnan(ew) ? 0 : ew / 2, 0.0, std::abs(w) / 2),
                 ry = std::clamp(eh / 2, 0.0, std::abs(h) / 2);
    if (rx <= 0 || ry <= 0) {
        drawRect(x, y, w, h);
        return;
    }
    const double r = x + w, b = y + h;
    moveTo(x + rx, y);
    lineTo(r - rx, y);
    curveTo(r, y, r, y + ry);
    lineTo(r, b - ry);
    curveTo(r, b, r - rx, b);
    lineTo(x + rx, b);
    curveTo(x, b, x, b - ry);
    lineTo(x, y + ry);
    curveTo(x, y, x + rx, y);
}

void GraphicsDrawing::drawRoundRectComplex(double x, double y, double w, double h, double tl, double tr,
                                           double bl, double br) {
    const double most = std::min(std::abs(w), std::abs(h)) / 2;
    auto radius = [&](double r) { return std::isnan(r) ? 0 : std::clamp(r, 0.0, most); };
    tl = radius(tl), tr = radius(tr), bl = radius(bl), br = radius(br);
    const double r = x + w, b = y + h;
    moveTo(x + tl, y);
    lineTo(r - tr, y);
    if (tr > 0)
        curveTo(r, y, r, y + tr);
    lineTo(r, b - br);
    if (br > 0)
        curveTo(r, b, r - br, b);
    lineTo(x + bl, b);
    if (bl > 0)
        curveTo(x, b, x, b - bl);
    lineTo(x, y + tl);
    if (tl > 0)
        curveTo(x, y, x + tl, y);
}

void GraphicsDrawing::drawTriangles(std::span<const double> vertices, std::span<const int32_t> indices,
                                    Culling culling, std::span<const double> uvt, size_t uvtStride) {
    const size_t points = vertices.size() / 2;
    const size_t corners = indices.empty() ? points - points % 3 : indices.size() - indices.size() % 3;
    const uint32_t fill = fill_;
    // A bitmap fill with u, v for every vertex is laid over each triangle by a matrix of its own.
    const FillStyle* base = fill ? &shape_->fills[fill - 1] : nullptr;
    const PixelBitmap* bitmap = base && isBitmap(base->type) && base->bitmapId < bitmaps_.size()
                                    ? bitmaps_[base->bitmapId].get()
                                    : nullptr;
    const bool textured = bitmap && uvtStride >= 2 && uvt.size() >= points * uvtStride;
    const FillStyle texture = textured ? *base : FillStyle();
    for (size_t k = 0; k < corners && edges_ < kMaxEdges; k += 3) {
        Point p[3], s[3];
        bool ok = true;
        for (size_t j = 0; j < 3 && ok; ++j) {
            const int64_t i = indices.empty() ? int64_t(k + j) : int64_t(indices[k + j]);
            ok = i >= 0 && size_t(i) < points;
            if (ok) {
                p[j] = {vertices[2 * i], vertices[2 * i + 1]};
                if (textured)
                    s[j] = {uvt[uvtStride * i] * bitmap->width, uvt[uvtStride * i + 1] * bitmap->height};
            }
        }
        if (!ok)
            continue;
        // Positive: the corners turn clockwise on the screen (y down).
        const double turn = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[1].y - p[0].y) * (p[2].x - p[0].x);
        if ((culling == Culling::Positive && turn > 0) || (culling == Culling::Negative && turn < 0))
            continue;
        if (textured) {
            // The matrix taking the bitmap corners s to the triangle's p (in twips): its linear part
            // is P * S^-1 over the edges from the first corner.
            const double sa = s[1].x - s[0].x, sb = s[1].y - s[0].y, sc = s[2].x - s[0].x,
                         sd = s[2].y - s[0].y;
            const double det = sa * sd - sc * sb;
            if (!std::isfinite(det) || det == 0)
                continue;
            const double pa = twips(p[1].x) - twips(p[0].x), pb = twips(p[1].y) - twips(p[0].y),
                         pc = twips(p[2].x) - twips(p[0].x), pd = twips(p[2].y) - twips(p[0].y);
            // Columns of S^-1: (sd, -sb) / det and (-sc, sa) / det.
            FillStyle f = texture;
            f.matrix.a = (pa * sd - pc * sb) / det;
            f.matrix.b = (pb * sd - pd * sb) / det;
            f.matrix.c = (pc * sa - pa * sc) / det;
            f.matrix.d = (pd * sa - pb * sc) / det;
            f.matrix.tx = twips(p[0].x) - (f.matrix.a * s[0].x + f.matrix.c * s[0].y);
            f.matrix.ty = twips(p[0].y) - (f.matrix.b * s[0].x + f.matrix.d * s[0].y);
            if (!std::isfinite(f.matrix.a + f.matrix.b + f.matrix.c + f.matrix.d + f.matrix.tx + f.matrix.ty))
                continue;
            beginFill(f);
        }
        moveTo(p[0].x, p[0].y);
        lineTo(p[1].x, p[1].y);
        lineTo(p[2].x, p[2].y);
        lineTo(p[0].x, p[0].y);
        if (!textured)
            fill_ = fill;
    }
    if (textured) {
        // What is drawn next starts afresh in the fill the triangles were given.
        fill_ = fill;
        fillStart_ = pen_;
        pathOpen_ = false;
    }
}

} // namespace spoolmar::avm2::flash
