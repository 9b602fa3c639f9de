#include "drawing_api.h"

#include <algorithm>
#include <cmath>

namespace spoolmar::script {

DrawingApi::Drawing* DrawingApi::drawing(ClipId clip) {
    Instance* i = parts_.find(clip);
    if (!i || !i->timeline)
        return nullptr;
    return &drawings_[i->id];
}

void DrawingApi::touched(Drawing& d) {
    if (++drawVersion_ == 0)
        drawVersion_ = 1;
    d.version = drawVersion_;
}

void DrawingApi::startPath(Drawing& d) {
    Path p;
    p.fill0 = d.fill;
    p.line = d.line;
    p.start = d.pen;
    d.shape->paths.push_back(std::move(p));
    d.pathOpen = true;
}

void DrawingApi::addEdge(Drawing& d, const Edge& e) {
    if (d.edges >= kMaxDrawingEdges)
        return;
    if (!d.pathOpen)
        startPath(d);
    d.shape->paths.back().edges.push_back(e);
    ++d.edges;
    d.pen = e.to;
    Rect& b = d.shape->bounds;
    auto grow = [&](Point p) {
        auto x = static_cast<int32_t>(std::clamp(p.x, -2e9, 2e9)),
             y = static_cast<int32_t>(std::clamp(p.y, -2e9, 2e9));
        if (!d.hasBounds) {
            b = {x, x, y, y};
            d.hasBounds = true;
        }
        b.xmin = std::min(b.xmin, x), b.xmax = std::max(b.xmax, x);
        b.ymin = std::min(b.ymin, y), b.ymax = std::max(b.ymax, y);
    };
    grow(d.shape->paths.back().start);
    if (e.curve())
        grow(e.control);
    grow(e.to);
    d.shape->edgeBounds = b;
    touched(d);
}

// A fill is closed back to where it began, as the drawing methods do.
void DrawingApi::closeFill(Drawing& d) {
    if (d.fill && d.pathOpen && (d.pen.x != d.fillStart.x || d.pen.y != d.fillStart.y)) {
        Edge e;
        e.to = d.fillStart;
        addEdge(d, e);
    }
    d.fill = 0;
    d.pathOpen = false;
}

void DrawingApi::drawClear(ClipId clip) {
    if (Drawing* d = drawing(clip)) {
        *d = Drawing();
        touched(*d);
    }
}

void DrawingApi::drawLineStyle(ClipId clip, double width, std::uint32_t rgb, double alpha) {
    Drawing* d = drawing(clip);
    if (!d)
        return;
    if (width < 0) {
        d->line = 0;
    } else if (d->shape->lines.size() < 10000) {
        LineStyle l;
        l.width = static_cast<uint16_t>(std::clamp(width, 0.0, 255.0) * 20);
        l.color = {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), uint8_t(std::lround(alpha * 2.55))};
        d->shape->lines.push_back(l);
        d->line = static_cast<std::uint32_t>(d->shape->lines.size());
    }
    d->pathOpen = false;
}

void DrawingApi::drawBeginFill(ClipId clip, std::uint32_t rgb, double alpha) {
    Drawing* d = drawing(clip);
    if (!d)
        return;
    closeFill(*d);
    if (d->shape->fills.size() >= 10000)
        return;
    FillStyle f;
    f.color = {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), uint8_t(std::lround(alpha * 2.55))};
    d->shape->fills.push_back(f);
    d->fill = static_cast<std::uint32_t>(d->shape->fills.size());
    d->fillStart = d->pen;
}

void DrawingApi::drawBeginGradientFill(ClipId clip, const GradientFillStyle& style) {
    Drawing* d = drawing(clip);
    if (!d)
        return;
    closeFill(*d);
    if (d->shape->fills.size() >= 10000 || style.stops.empty())
        return;
    FillStyle f;
    bool focal = style.radial && style.focalPoint != 0;
    f.type = !style.radial ? FillType::LinearGradient
             : focal       ? FillType::FocalRadialGradient
                           : FillType::RadialGradient;
    const double* m = style.matrix;
    // The square's pixels and the clip's are both 20 twips: only the offset changes unit.
    f.matrix = {m[0], m[1], m[2], m[3], m[4] * kTwips, m[5] * kTwips};
    f.gradient.spread = static_cast<SpreadMode>(std::clamp(style.spread, 0, 2));
    f.gradient.interpolation = style.linearRgb ? InterpolationMode::Linear : InterpolationMode::Normal;
    f.gradient.focalPoint = focal ? std::clamp(style.focalPoint, -1.0, 1.0) : 0;
    for (const auto& s : style.stops) {
        GradientRecord r;
        r.ratio = static_cast<uint8_t>(std::clamp(s.ratio, 0, 255));
        r.color = {uint8_t(s.rgb >> 16), uint8_t(s.rgb >> 8), uint8_t(s.rgb),
                   uint8_t(std::lround(std::clamp(s.alpha, 0.0, 100.0) * 2.55))};
        f.gradient.records.push_back(r);
    }
    d->shape->fills.push_back(f);
    d->fill = static_cast<std::uint32_t>(d->shape->fills.size());
    d->fillStart = d->pen;
}

void DrawingApi::drawBeginBitmapFill(ClipId clip, std::shared_ptr<const PixelBitmap> bitmap, const Matrix& m,
                                     bool repeat, bool smooth) {
    Drawing* d = drawing(clip);
    if (!d)
        return;
    closeFill(*d);
    if (d->shape->fills.size() >= 10000 || !bitmap)
        return;
    FillStyle f;
    f.type = repeat ? (smooth ? FillType::RepeatingBitmap : FillType::NonSmoothedRepeatingBitmap)
                    : (smooth ? FillType::ClippedBitmap : FillType::NonSmoothedClippedBitmap);
    // Bitmap pixels to the clip's twips.
    f.matrix = {m.a * kTwips, m.b * kTwips, m.c * kTwips, m.d * kTwips, m.tx * kTwips, m.ty * kTwips};
    // No character: the scene gives the pixels, by this index into the drawing's bitmaps (at most one
    // a fill, so it fits).
    auto [at, added] = d->bitmapIndex.try_emplace(bitmap.get(), std::uint16_t(d->bitmaps.size()));
    if (added)
        d->bitmaps.push_back(std::move(bitmap));
    f.bitmapId = at->second;
    d->shape->fills.push_back(f);
    d->fill = static_cast<std::uint32_t>(d->shape->fills.size());
    d->fillStart = d->pen;
    touched(*d);
}

std::vector<std::shared_ptr<const PixelBitmap>> DrawingApi::fillBitmapsOf(InstanceId clip) const {
    auto it = drawings_.find(clip);
    return it == drawings_.end() ? std::vector<std::shared_ptr<const PixelBitmap>>{} : it->second.bitmaps;
}

void DrawingApi::drawEndFill(ClipId clip) {
    if (Drawing* d = drawing(clip))
        closeFill(*d);
}

void DrawingApi::drawMoveTo(ClipId clip, double x, double y) {
    Drawing* d = drawing(clip);
    if (!d)
        return;
    // The part drawn so far is closed from where the pen is, before the pen moves.
    if (d->fill) {
        closeFill(*d);
        // moveTo inside a fill starts a new part of the same fill.
        d->fill = static_cast<std::uint32_t>(d->shape->fills.size());
    }
    d->pen = {std::clamp(x, -1e7, 1e7) * kTwips, std::clamp(y, -1e7, 1e7) * kTwips};
    d->fillStart = d->pen;
    d->pathOpen = false;
}

void DrawingApi::drawLineTo(ClipId clip, double x, double y) {
    if (Drawing* d = drawing(clip)) {
        Edge e;
        e.to = Point{std::clamp(x, -1e7, 1e7) * kTwips, std::clamp(y, -1e7, 1e7) * kTwips};
        addEdge(*d, e);
    }
}

void DrawingApi::drawCurveTo(ClipId clip, double cx, double cy, double x, double y) {
    if (Drawing* d = drawing(clip)) {
        Edge e;
        e.setControl(Point{std::clamp(cx, -1e7, 1e7) * kTwips, std::clamp(cy, -1e7, 1e7) * kTwips});
        e.to = Point{std::clamp(x, -1e7, 1e7) * kTwips, std::clamp(y, -1e7, 1e7) * kTwips};
        addEdge(*d, e);
    }
}

std::shared_ptr<const ShapeData> DrawingApi::drawingOf(InstanceId clip, std::uint32_t* version) const {
    auto it = drawings_.find(clip);
    if (it == drawings_.end() || it->second.edges == 0)
        return nullptr;
    if (version)
        *version = it->second.version;
    return it->second.shape;
}

const Rect* DrawingApi::boundsOf(InstanceId clip) const {
    auto it = drawings_.find(clip);
    return it != drawings_.end() && it->second.edges ? &it->second.shape->bounds : nullptr;
}

} // namespace spoolmar::script
