#include "band_rasterizer.h"
#include "area_rasterizer.h"
#include "fast_blend.h"
#include "masked_blend.h"
#include "style_mix.h"

#include "engine/render/blend_modes.h"
#include "engine/render/curved_coverage.h"

#include <agg_basics.h>
#include <agg_conv_stroke.h>
#include <agg_path_storage.h>
#include <agg_pixfmt_gray.h>
#include <agg_rasterizer_compound_aa.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_bin.h>
#include <agg_scanline_p.h>
#include <agg_scanline_u.h>
#include <agg_span_allocator.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

namespace spoolmar {

int curveSegments(double deviationPixels) {
    if (!(deviationPixels > kCurveFlatness * 8) || !std::isfinite(deviationPixels))
        return 1;
    return std::min(kMaxCurveSegments,
                    static_cast<int>(std::ceil(std::sqrt(deviationPixels / (8 * kCurveFlatness)))));
}

namespace {

static_assert(sizeof(agg::rgba8) == sizeof(PremulColor));

using GrayPixFmt = agg::pixfmt_gray8;
using CompoundRasterizer = agg::rasterizer_compound_aa<agg::rasterizer_sl_clip_dbl>;
using PlainRasterizer = agg::rasterizer_scanline_aa<agg::rasterizer_sl_clip_dbl>;

// Shapes with up to this many fill styles are filled by exact areas, one accumulation a style over
// the shape's box (measured on bench/fill_styles_bench: faster than the compound rasterizer from 2 to
// 32 styles on boxes up to 64 pixels, and from 4 styles on boxes of 256); more are not measured.
constexpr size_t kMostAreaStyles = 32;
// Shapes of fewer styles than this over more pixels than kLargeBoxPixels go to the compound
// rasterizer, a little faster there (2 styles on 256 x 256: 6.8 ms against 7.3).
constexpr size_t kFewStyles = 4;
constexpr int64_t kLargeBoxPixels = 128 * 128;
// The styles' colours of one strip of such a shape are gathered in this many pixels or fewer (4 bytes
// each), so the strip's mix stays in the cache while every style adds to it; but at least kMixRows
// rows, since every strip flattens the shape's edges again.
constexpr int64_t kMixCells = 16384;
constexpr int64_t kMixRows = 16;

// "Low" quality: each pixel is in or out, by whether its coverage reaches half.
template <class Base> class ThresholdScanline : public Base {
public:
    void add_cell(int x, unsigned cover) {
        if (cover >= 128)
            Base::add_cell(x, 255);
    }
    void add_span(int x, unsigned len, unsigned cover) {
        if (cover >= 128)
            Base::add_span(x, len, 255);
    }
    void add_cells(int x, unsigned len, const typename Base::cover_type* covers) {
        for (unsigned i = 0; i < len; ++i)
            add_cell(x + static_cast<int>(i), covers[i]);
    }
};

// Styles of one shape instance for the compound renderer.
class ColorStyles {
public:
    ColorStyles(const std::vector<PaintStyle>& styles, int xOffset, int yOffset)
        : styles_(styles), xOffset_(xOffset), yOffset_(yOffset) {}
    bool is_solid(unsigned style) const { return styles_[style].isSolid(); }
    agg::rgba8 color(unsigned style) const {
        PremulColor c = styles_[style].color;
        return agg::rgba8(c.r, c.g, c.b, c.a);
    }
    void generate_span(agg::rgba8* span, int x, int y, unsigned len, unsigned style) {
        styles_[style].generate(reinterpret_cast<PremulColor*>(span), x + xOffset_, y + yOffset_, len);
    }

private:
    const std::vector<PaintStyle>& styles_;
    int xOffset_, yOffset_;
};

// One paint as AGG's span generator, for the plain rasterizer's renderer.
class PaintSpans {
public:
    PaintSpans(const PaintStyle& paint, int xOffset, int yOffset)
        : paint_(paint), xOffset_(xOffset), yOffset_(yOffset) {}
    void prepare() {}
    void generate(agg::rgba8* span, int x, int y, unsigned len) {
        paint_.generate(reinterpret_cast<PremulColor*>(span), x + xOffset_, y + yOffset_, len);
    }

private:
    const PaintStyle& paint_;
    int xOffset_, yOffset_;
};

// Mask coverage: every fill counts as fully opaque.
class MaskStyles {
public:
    bool is_solid(unsigned) const { return true; }
    agg::gray8 color(unsigned) const { return agg::gray8(255, 255); }
    void generate_span(agg::gray8* span, int, int, unsigned len, unsigned) {
        std::fill(span, span + len, agg::gray8(255, 255));
    }
};

template <class Sink>
void emitPath(const Matrix& m, Point start, const Edge* edges, uint32_t count, Sink&& sink) {
    Point p0 = m.apply(start);
    sink.moveTo(p0.x, p0.y);
    for (uint32_t i = 0; i < count; ++i) {
        const Edge& e = edges[i];
        Point p2 = m.apply(e.to);
        if (e.curve()) {
            Point p1 = m.apply(e.control);
            double dx = p0.x - 2 * p1.x + p2.x, dy = p0.y - 2 * p1.y + p2.y;
            const int n = curveSegments(std::sqrt(dx * dx + dy * dy));
            for (int k = 1; k < n; ++k) {
                double t = static_cast<double>(k) / n, u = 1 - t;
                sink.lineTo(u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x,
                            u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y);
            }
        }
        sink.lineTo(p2.x, p2.y);
        p0 = p2;
    }
}

// The outline's lines that can reach band rows lo..hi (frame pixels), moved by (-dx, -dy). Lines
// wholly above or below the clip add no cells, so leaving them out draws the same pixels; the line
// after a gap starts with a move, which leaves the rasterizer where the lines left out would have.
// closePaths: each path also gets its closing line, as the plain rasterizer draws it.
template <class Ras, class Styles>
void emitOutline(Ras& ras, const FlatOutline& o, double dx, double dy, double lo, double hi, bool closePaths,
                 Styles&& styles) {
    const Point* pts = o.points.data();
    for (const FlatRun& r : o.runs) {
        if (r.ymax < lo || r.ymin > hi || !styles(r))
            continue;
        bool atPoint = false;
        auto line = [&](const Point& a, const Point& b) {
            if ((a.y < lo && b.y < lo) || (a.y > hi && b.y > hi)) {
                atPoint = false;
                return;
            }
            if (!atPoint)
                ras.move_to_d(a.x - dx, a.y - dy);
            ras.line_to_d(b.x - dx, b.y - dy);
            atPoint = true;
        };
        for (uint32_t k = r.first; k < r.first + r.count; ++k)
            line(pts[k], pts[k + 1]);
        if (closePaths && r.endsPath)
            line(pts[r.first + r.count], pts[r.pathStart]);
    }
}

template <class Ras> struct RasterSink {
    Ras& ras;
    void moveTo(double x, double y) { ras.move_to_d(x, y); }
    void lineTo(double x, double y) { ras.line_to_d(x, y); }
};

struct StorageSink {
    agg::path_storage& path;
    void moveTo(double x, double y) { path.move_to(x, y); }
    void lineTo(double x, double y) { path.line_to(x, y); }
};

agg::line_cap_e aggCap(CapStyle c) {
    switch (c) {
    case CapStyle::None:
        return agg::butt_cap;
    case CapStyle::Square:
        return agg::square_cap;
    default:
        return agg::round_cap;
    }
}

agg::line_join_e aggJoin(JoinStyle j) {
    switch (j) {
    case JoinStyle::Bevel:
        return agg::bevel_join;
    case JoinStyle::Miter:
        return agg::miter_join;
    default:
        return agg::round_join;
    }
}

// A mask's coverage over the band. Only `box` can hold anything but 0, so a layer is cleared by its
// box alone when used again, and content outside the box is never drawn.
struct MaskLayer {
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    BandBox box;
    agg::rendering_buffer buffer;
};

BandBox intersect(BandBox a, BandBox b) {
    BandBox r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
    return r.empty() ? BandBox{} : r;
}

BandBox unite(BandBox a, BandBox b) {
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

} // namespace

struct BandRasterizer::State {
    CompoundRasterizer compound;
    PlainRasterizer plain;        // lines
    AreaRasterizer area;          // shape fills
    StyleMix mix;                 // the fill styles of a shape of several
    CoverageTable thresholdCurve; // "Low" quality: each pixel in or out, by whether it is half covered
    agg::scanline_p8 slPacked;
    agg::scanline_u8 slAA;
    agg::scanline_bin slBin;
    ThresholdScanline<agg::scanline_u8> slThreshold;
    agg::span_allocator<agg::rgba8> colorSpans;
    agg::span_allocator<agg::gray8> graySpans;
    std::vector<std::unique_ptr<MaskLayer>> masks; // reused between frames
    std::vector<agg::int8u> maskedCovers;          // a span's covers times its mask's
    std::vector<agg::int8u> curvedCovers;          // a span's covers through its shape's curve
    size_t maskDepth = 0;                          // layers in use
    int building = 0;                              // >0 while drawing a mask's coverage

    int width = 0, bandHeight = 0, x0 = 0, y0 = 0;         // x0, y0: frame position of the band's first pixel
    double clipX0 = 0, clipY0 = 0, clipX1 = 0, clipY1 = 0; // in band rows
    bool antiAliased = true;
    bool useOutline = false; // the shape being drawn has its flattened outline ready
    Matrix bandOffset;

    template <class Base> void drawShape(const PreparedShape& s, Base& ren);
    // drawShape, through the shape's coverage curve when it has one.
    template <class Base> void drawCurved(const PreparedShape& s, Base& ren) {
        if (!s.coverage)
            return drawShape(s, ren);
        CurvedCoverageRenderer<Base> curved(ren, *s.coverage, curvedCovers);
        drawShape(s, curved);
    }
    template <class Base> void drawPlain(const PaintStyle& paint, Base& ren);
    template <class Base> void drawArea(const PaintStyle& paint, bool evenOdd, Base& ren);
    // A shape of several fill styles through the area rasterizer, one style at a time into `mix`.
    template <class Base> void drawStyles(const PreparedShape& s, const BandBox& box, Base& ren);
    void emitStyle(const PreparedShape& s, const Matrix& m, int32_t style);
    template <class Base> void drawLines(const PreparedShape& s, Base& ren);
    void addMixedCapStroke(agg::path_storage& run, const PreparedLine& line);
    void drawMaskCoverage(const PreparedShape& s, MaskLayer& layer);
    void emitCompound(const PreparedShape& s, const Matrix& m);
    BandBox bandBox(const Bounds& pixels) const;
    MaskLayer& pushMask();
    void finishMask();
};

BandRasterizer::BandRasterizer() : state_(std::make_unique<State>()) {
    for (int c = 0; c < 256; ++c)
        state_->thresholdCurve[c] = c >= 128 ? 255 : 0;
}
BandRasterizer::~BandRasterizer() = default;

// What the plain rasterizer holds, in one paint.
template <class Base> void BandRasterizer::State::drawPlain(const PaintStyle& paint, Base& ren) {
    if (paint.isSolid()) {
        const PremulColor c = paint.color;
        if (c.a == 0)
            return;
        agg::render_scanlines_aa_solid(plain, slPacked, ren, agg::rgba8(c.r, c.g, c.b, c.a));
    } else {
        PaintSpans spans(paint, x0, y0);
        agg::render_scanlines_aa(plain, slPacked, ren, colorSpans, spans);
    }
}

// What the area rasterizer holds, in one paint.
template <class Base> void BandRasterizer::State::drawArea(const PaintStyle& paint, bool evenOdd, Base& ren) {
    const uint8_t* curve = antiAliased ? nullptr : thresholdCurve;
    if (paint.isSolid()) {
        const PremulColor c = paint.color;
        if constexpr (std::is_same_v<Base, FastBandRenderer>) {
            if (!curve) {
                area.fillSolid(evenOdd, ren.firstRow(), ren.stride(), c);
                return;
            }
        }
        const agg::rgba8 color(c.r, c.g, c.b, c.a);
        area.sweep(evenOdd, curve, [&](int x, int y, unsigned len, const uint8_t* covers) {
            if (color.a != 0)
                ren.blend_solid_hspan(x, y, len, color, covers);
        });
        return;
    }
    area.sweep(evenOdd, curve, [&](int x, int y, unsigned len, const uint8_t* covers) {
        agg::rgba8* colors = colorSpans.allocate(len);
        paint.generate(reinterpret_cast<PremulColor*>(colors), x + x0, y + y0, len);
        ren.blend_color_hspan(x, y, len, colors, covers, agg::cover_full);
    });
}

// The lines bounding fill style `style`, each directed so that the style lies on its left: an edge
// with the style on its right is given backwards, and one with it on both sides bounds nothing. The
// strip's rows are all the rasterizer needs; no path is closed, since the style's edges together
// close.
void BandRasterizer::State::emitStyle(const PreparedShape& s, const Matrix& m, int32_t style) {
    const double lo = area.stripTop(), hi = area.stripBottom();
    if (useOutline) {
        const Point* pts = s.outline.points.data();
        const double top = y0 + lo - 1, bottom = y0 + hi + 1;
        for (const FlatRun& r : s.outline.runs) {
            if ((r.left == style) == (r.right == style) || r.ymax < top || r.ymin > bottom)
                continue;
            const bool forward = r.left == style;
            for (uint32_t k = r.first; k < r.first + r.count; ++k) {
                const Point& a = pts[k];
                const Point& b = pts[k + 1];
                if ((a.y < top && b.y < top) || (a.y > bottom && b.y > bottom))
                    continue;
                if (forward)
                    area.line(a.x - x0, a.y - y0, b.x - x0, b.y - y0);
                else
                    area.line(b.x - x0, b.y - y0, a.x - x0, a.y - y0);
            }
        }
        return;
    }
    struct DirectedSink {
        AreaRasterizer& ras;
        bool forward;
        double x = 0, y = 0;
        void moveTo(double px, double py) {
            x = px;
            y = py;
        }
        void lineTo(double px, double py) {
            if (forward)
                ras.line(x, y, px, py);
            else
                ras.line(px, py, x, y);
            x = px;
            y = py;
        }
    };
    const ShapeMesh& mesh = *s.mesh;
    for (const MeshFillPath& p : mesh.fillPaths()) {
        if ((p.left == style) == (p.right == style))
            continue;
        DirectedSink sink{area, p.left == style};
        emitPath(m, p.start, mesh.edges().data() + p.firstEdge, p.edgeCount, sink);
    }
}

template <class Base>
void BandRasterizer::State::drawStyles(const PreparedShape& s, const BandBox& box, Base& ren) {
    const Matrix m = bandOffset * s.toPixels;
    const uint8_t* curve = antiAliased ? nullptr : thresholdCurve;
    area.begin(box.x0, box.y0, box.x1, box.y1,
               std::max(kMixCells, (int64_t{box.x1 - box.x0} + 2) * kMixRows));
    do {
        mix.begin(box.x0, area.stripTop(), box.x1 - box.x0, area.stripBottom() - area.stripTop());
        for (size_t k = 0; k < s.fills.size(); ++k) {
            const int32_t style = static_cast<int32_t>(k);
            emitStyle(s, m, style);
            const PaintStyle& paint = s.fills[k];
            if (paint.isSolid()) {
                const agg::rgba8 c(paint.color.r, paint.color.g, paint.color.b, paint.color.a);
                area.sweep(s.evenOdd, curve, [&](int x, int y, unsigned len, const uint8_t* covers) {
                    mix.addSolid(x, y, len, c, covers);
                });
            } else {
                area.sweep(s.evenOdd, curve, [&](int x, int y, unsigned len, const uint8_t* covers) {
                    agg::rgba8* colors = colorSpans.allocate(len);
                    paint.generate(reinterpret_cast<PremulColor*>(colors), x + x0, y + y0, len);
                    mix.addColors(x, y, len, colors, covers);
                });
            }
        }
        mix.blendInto(ren);
    } while (area.nextStrip());
}

template <class Base> void BandRasterizer::State::drawShape(const PreparedShape& s, Base& ren) {
    const ShapeMesh& mesh = *s.mesh;
    if (!mesh.fillPaths().empty() && !s.fills.empty()) {
        const BandBox box = bandBox(s.pixelBounds);
        if (box.empty())
            return drawLines(s, ren);
        const int32_t single = mesh.singleFill();
        if (single >= 0 && static_cast<size_t>(single) < s.fills.size()) {
            const Matrix m = bandOffset * s.toPixels;
            area.begin(box.x0, box.y0, box.x1, box.y1);
            do {
                emitStyle(s, m, single);
                drawArea(s.fills[static_cast<size_t>(single)], s.evenOdd, ren);
            } while (area.nextStrip());
        } else if (s.fills.size() <= kMostAreaStyles &&
                   (s.fills.size() >= kFewStyles ||
                    int64_t{box.x1 - box.x0} * (box.y1 - box.y0) <= kLargeBoxPixels)) {
            drawStyles(s, box, ren);
        } else {
            const Matrix m = bandOffset * s.toPixels;
            compound.reset();
            compound.clip_box(clipX0, clipY0, clipX1, clipY1);
            compound.filling_rule(s.evenOdd ? agg::fill_even_odd : agg::fill_non_zero);
            emitCompound(s, m);
            ColorStyles styles(s.fills, x0, y0);
            if (antiAliased)
                agg::render_scanlines_compound(compound, slAA, slBin, ren, colorSpans, styles);
            else
                agg::render_scanlines_compound(compound, slThreshold, slBin, ren, colorSpans, styles);
        }
    }
    drawLines(s, ren);
}

template <class Base> void BandRasterizer::State::drawLines(const PreparedShape& s, Base& ren) {
    const ShapeMesh& mesh = *s.mesh;
    if (mesh.linePaths().empty())
        return;
    const Matrix m = bandOffset * s.toPixels;
    const auto& edges = mesh.edges();
    // Lines draw above the fills of their shape, one line style after another.
    for (uint32_t style = 0; style < s.lines.size(); ++style) {
        const PreparedLine& line = s.lines[style];
        const bool mixedCaps = line.cap != line.endCap;
        agg::path_storage path;
        StorageSink storage{path};
        std::vector<agg::path_storage> open; // open runs, when their two ends have different caps
        bool any = false;
        for (const MeshLinePath& p : mesh.linePaths()) {
            if (p.style != style)
                continue;
            const bool closed = p.closed && !line.noClose;
            if (mixedCaps && !closed) {
                open.emplace_back();
                StorageSink openSink{open.back()};
                emitPath(m, p.start, edges.data() + p.firstEdge, p.edgeCount, openSink);
            } else {
                emitPath(m, p.start, edges.data() + p.firstEdge, p.edgeCount, storage);
                if (closed)
                    path.close_polygon();
            }
            any = true;
        }
        if (!any)
            continue;
        plain.reset();
        plain.clip_box(clipX0, clipY0, clipX1, clipY1);
        plain.filling_rule(agg::fill_non_zero);
        if (path.total_vertices() > 0) {
            agg::conv_stroke<agg::path_storage> stroke(path);
            stroke.width(line.widthPixels);
            stroke.line_cap(aggCap(line.cap));
            stroke.line_join(aggJoin(line.join));
            stroke.miter_limit(line.miterLimit);
            plain.add_path(stroke);
        }
        for (agg::path_storage& run : open)
            addMixedCapStroke(run, line);
        drawPlain(line.paint, ren);
    }
}

namespace {

double signedArea(const std::vector<Point>& ring) {
    double a = 0;
    for (size_t i = 0, n = ring.size(); i < n; ++i) {
        const Point& p = ring[i];
        const Point& q = ring[(i + 1) % n];
        a += p.x * q.y - q.x * p.y;
    }
    return a;
}

// A cap at `end` of a line `width` wide going out along the unit vector d, turning the way `sign` says.
std::vector<Point> capPolygon(CapStyle cap, Point end, Point d, double width, double sign) {
    std::vector<Point> ring;
    const double r = width / 2;
    const Point n{-d.y, d.x};
    if (cap == CapStyle::Round) {
        const int steps = std::clamp(static_cast<int>(std::ceil(r * 2)), 8, 128);
        for (int k = 0; k < steps; ++k) {
            double a = 2 * M_PI * k / steps;
            ring.push_back({end.x + r * std::cos(a), end.y + r * std::sin(a)});
        }
    } else if (cap == CapStyle::Square) {
        ring = {{end.x + n.x * r, end.y + n.y * r},
                {end.x + n.x * r + d.x * r, end.y + n.y * r + d.y * r},
                {end.x - n.x * r + d.x * r, end.y - n.y * r + d.y * r},
                {end.x - n.x * r, end.y - n.y * r}};
    }
    if (!ring.empty() && (signedArea(ring) > 0) != (sign > 0))
        std::reverse(ring.begin(), ring.end());
    return ring;
}

} // namespace

// An open run whose ends have different caps: stroked with flat ends, and each end's cap added as a
// polygon turning the same way as the stroke's outline, so the two join under the non-zero rule.
void BandRasterizer::State::addMixedCapStroke(agg::path_storage& run, const PreparedLine& line) {
    const unsigned count = run.total_vertices();
    if (count < 2)
        return;
    agg::conv_stroke<agg::path_storage> stroke(run);
    stroke.width(line.widthPixels);
    stroke.line_cap(agg::butt_cap);
    stroke.line_join(aggJoin(line.join));
    stroke.miter_limit(line.miterLimit);
    // The outline, and which way it turns.
    agg::path_storage outline;
    std::vector<Point> ring;
    double area = 0;
    double x = 0, y = 0;
    stroke.rewind(0);
    for (unsigned cmd; !agg::is_stop(cmd = stroke.vertex(&x, &y));) {
        if (agg::is_move_to(cmd)) {
            area += ring.size() > 2 ? signedArea(ring) : 0;
            ring.clear();
            outline.move_to(x, y);
            ring.push_back({x, y});
        } else if (agg::is_vertex(cmd)) {
            outline.line_to(x, y);
            ring.push_back({x, y});
        } else if (agg::is_end_poly(cmd)) {
            outline.close_polygon();
        }
    }
    area += ring.size() > 2 ? signedArea(ring) : 0;
    plain.add_path(outline);
    auto vertexAt = [&](unsigned i) {
        double vx = 0, vy = 0;
        run.vertex(i, &vx, &vy);
        return Point{vx, vy};
    };
    // Each end and the direction the line leaves it in, from the nearest vertex that is not on it.
    auto capAt = [&](unsigned endIndex, int step, CapStyle cap) {
        const Point end = vertexAt(endIndex);
        for (unsigned i = endIndex + step; i < count; i += step) {
            const Point other = vertexAt(i);
            double dx = end.x - other.x, dy = end.y - other.y, len = std::sqrt(dx * dx + dy * dy);
            if (len < 1e-9)
                continue;
            std::vector<Point> polygon = capPolygon(cap, end, {dx / len, dy / len}, line.widthPixels, area);
            for (size_t k = 0; k < polygon.size(); ++k)
                k == 0 ? plain.move_to_d(polygon[k].x, polygon[k].y)
                       : plain.line_to_d(polygon[k].x, polygon[k].y);
            return;
        }
    };
    capAt(0, 1, line.cap);
    capAt(count - 1, -1, line.endCap);
}

void BandRasterizer::State::emitCompound(const PreparedShape& s, const Matrix& m) {
    if (useOutline) {
        emitOutline(compound, s.outline, x0, y0, y0 + clipY0 - 1, y0 + clipY1 + 1, false,
                    [this](const FlatRun& r) {
                        compound.styles(r.left, r.right);
                        return true;
                    });
        return;
    }
    const ShapeMesh& mesh = *s.mesh;
    RasterSink<CompoundRasterizer> sink{compound};
    for (const MeshFillPath& p : mesh.fillPaths()) {
        compound.styles(p.left, p.right);
        emitPath(m, p.start, mesh.edges().data() + p.firstEdge, p.edgeCount, sink);
    }
}

void BandRasterizer::State::drawMaskCoverage(const PreparedShape& s, MaskLayer& layer) {
    const ShapeMesh& mesh = *s.mesh;
    if (mesh.fillPaths().empty())
        return;
    const Matrix m = bandOffset * s.toPixels;
    GrayPixFmt pixf(layer.buffer);
    agg::renderer_base<GrayPixFmt> ren(pixf);
    compound.reset();
    compound.clip_box(clipX0, clipY0, clipX1, clipY1);
    compound.filling_rule(s.evenOdd ? agg::fill_even_odd : agg::fill_non_zero);
    emitCompound(s, m);
    MaskStyles styles;
    if (antiAliased)
        agg::render_scanlines_compound(compound, slAA, slBin, ren, graySpans, styles);
    else
        agg::render_scanlines_compound(compound, slThreshold, slBin, ren, graySpans, styles);
}

// The band's pixels that a shape with these bounds (in frame pixels) can touch, inside the clip.
BandBox BandRasterizer::State::bandBox(const Bounds& b) const {
    if (b.empty())
        return {};
    auto cell = [](double v, double lo, double hi) { return static_cast<int>(std::clamp(v, lo, hi)); };
    BandBox box{cell(std::floor(b.xmin) - x0, clipX0, clipX1), cell(std::floor(b.ymin) - y0, clipY0, clipY1),
                cell(std::ceil(b.xmax) + 1 - x0, clipX0, clipX1),
                cell(std::ceil(b.ymax) + 1 - y0, clipY0, clipY1)};
    return box.empty() ? BandBox{} : box;
}

MaskLayer& BandRasterizer::State::pushMask() {
    if (masks.size() <= maskDepth)
        masks.push_back(std::make_unique<MaskLayer>());
    MaskLayer& layer = *masks[maskDepth++];
    // Bands differ in height: a buffer of the same width serves any band no higher than it was made for.
    if (layer.width != width || layer.pixels.size() < static_cast<size_t>(width) * bandHeight) {
        layer.pixels.assign(static_cast<size_t>(width) * bandHeight, 0);
        layer.width = width;
    } else {
        // What the layer held last time lies inside its box.
        const BandBox& b = layer.box;
        for (int y = b.y0; y < b.y1; ++y)
            std::memset(layer.pixels.data() + static_cast<size_t>(y) * width + b.x0, 0, size_t(b.x1 - b.x0));
    }
    if (layer.height != bandHeight || layer.buffer.buf() != layer.pixels.data()) {
        layer.height = bandHeight;
        layer.buffer.attach(layer.pixels.data(), width, bandHeight, width);
    }
    layer.box = {};
    return layer;
}

void BandRasterizer::State::finishMask() {
    // A mask inside a mask clips by both.
    if (maskDepth < 2)
        return;
    MaskLayer& inner = *masks[maskDepth - 1];
    const MaskLayer& outer = *masks[maskDepth - 2];
    const BandBox both = intersect(inner.box, outer.box);
    const BandBox& b = inner.box;
    for (int y = b.y0; y < b.y1; ++y) {
        uint8_t* in = inner.pixels.data() + static_cast<size_t>(y) * width;
        const uint8_t* out = outer.pixels.data() + static_cast<size_t>(y) * width;
        for (int x = b.x0; x < b.x1; ++x)
            in[x] = static_cast<uint8_t>((in[x] * out[x] + 127) / 255);
    }
    // Outside the outer box the product is 0: what is left, and must be cleared next time, is in both.
    inner.box = both;
}

void BandRasterizer::render(const PreparedFrame& frame, const BandTarget& image, int y0, int y1) {
    State& st = *state_;
    y0 = std::max(y0, image.top);
    y1 = std::min({y1, frame.height, image.top + image.height});
    if (y1 <= y0 || image.width <= 0 || !image.bits)
        return;
    st.x0 = image.left;
    st.width = std::min(frame.width - image.left, image.width);
    if (st.width <= 0)
        return;
    st.bandHeight = y1 - y0;
    st.y0 = y0;
    st.antiAliased = frame.antiAliased;
    st.bandOffset = Matrix::translate(-image.left, -y0);
    st.clipX0 = std::max(0, frame.clip.left - image.left);
    st.clipX1 = std::min(st.width, frame.clip.right - image.left);
    st.clipY0 = std::max(0, frame.clip.top - y0);
    st.clipY1 = std::min(st.bandHeight, frame.clip.bottom - y0);
    if (st.clipX1 <= st.clipX0 || st.clipY1 <= st.clipY0)
        return;
    st.maskDepth = 0;
    st.building = 0;
    if (frame.antiAliased)
        st.plain.gamma(agg::gamma_none());
    else
        st.plain.gamma(agg::gamma_threshold(0.5)); // "Low": each pixel in or out

    uint8_t* firstRow = image.bits + static_cast<ptrdiff_t>(y0 - image.top) * image.stride;
    FastBandRenderer fast(firstRow, image.stride, st.width, st.bandHeight);

    auto visible = [&](const PreparedShape& s) {
        const Bounds& b = s.pixelBounds;
        return !b.empty() && b.xmax >= st.x0 && b.xmin <= st.x0 + st.width && b.ymax >= y0 && b.ymin <= y1;
    };
    // The band's clipped pixels, as the blend modes see them.
    const PixelBox bandPixels{st.x0 + int(st.clipX0), y0 + int(st.clipY0), st.x0 + int(st.clipX1),
                              y0 + int(st.clipY1)};
    auto composite = [&](const PreparedLayer& layer) {
        uint32_t* origin =
            reinterpret_cast<uint32_t*>(firstRow + static_cast<ptrdiff_t>(st.clipY0) * image.stride) +
            int(st.clipX0);
        PixelView view{origin, image.stride / 4, bandPixels};
        if (st.maskDepth == 0) {
            blendLayer(view, *layer.pixels, layer.mode);
            return;
        }
        MaskLayer& mask = *st.masks[st.maskDepth - 1];
        const PixelBox common = layer.pixels->box().intersected(bandPixels);
        // The mask's pixels by frame position; what lies outside its box covers nothing.
        auto maskAt = [&](int x, int y) -> uint8_t& {
            return mask.pixels[static_cast<size_t>(y - y0) * static_cast<size_t>(mask.width) +
                               static_cast<size_t>(x - st.x0)];
        };
        auto inMask = [&](int x, int y) {
            const BandBox& b = mask.box;
            return x - st.x0 >= b.x0 && x - st.x0 < b.x1 && y - y0 >= b.y0 && y - y0 < b.y1;
        };
        if (st.building > 0) {
            // Inside a mask's coverage a layer adds its alpha.
            if (common.empty())
                return;
            mask.box =
                unite(mask.box, {common.x0 - st.x0, common.y0 - y0, common.x1 - st.x0, common.y1 - y0});
            for (int y = common.y0; y < common.y1; ++y)
                for (int x = common.x0; x < common.x1; ++x) {
                    uint8_t& m = maskAt(x, y);
                    m = static_cast<uint8_t>(m + div255(alphaOf(layer.pixels->at(x, y)) * (255u - m)));
                }
            return;
        }
        // Under a mask the layer counts as far as the mask covers.
        PixelLayer part = PixelLayer::covering(common);
        for (int y = part.y; y < part.y + part.height; ++y)
            for (int x = part.x; x < part.x + part.width; ++x)
                part.row(y - part.y)[x - part.x] =
                    inMask(x, y) ? scalePixel(layer.pixels->at(x, y), maskAt(x, y)) : 0;
        blendLayer(view, part, layer.mode);
    };

    for (const RenderCommand& c : frame.commands) {
        switch (c.kind) {
        case CommandKind::BeginMask:
            if (st.building > 0) {
                ++st.building; // a mask inside a mask's own drawing adds to that coverage
                break;
            }
            st.pushMask();
            st.building = 1;
            break;
        case CommandKind::EndMaskContent:
            if (st.building > 1) {
                break;
            }
            if (st.building == 1) {
                st.building = 0;
                st.finishMask();
            }
            break;
        case CommandKind::PopMask:
            if (st.building > 1) {
                --st.building;
                break;
            }
            if (st.maskDepth > 0)
                --st.maskDepth;
            break;
        case CommandKind::Layer:
            if (c.index < frame.layers.size() && frame.layers[c.index].pixels)
                composite(frame.layers[c.index]);
            break;
        case CommandKind::Shape: {
            if (c.index >= frame.shapes.size())
                break;
            const PreparedShape& s = frame.shapes[c.index];
            if (!s.mesh || !visible(s))
                break;
            st.useOutline = false;
            if (frame.flattened && !s.mesh->fillPaths().empty() && !s.fills.empty()) {
                std::atomic<uint8_t>& state = frame.flattened[c.index];
                uint8_t expected = 0;
                if (state.compare_exchange_strong(expected, 1, std::memory_order_acquire)) {
                    flattenFills(*s.mesh, s.toPixels, s.outline);
                    state.store(2, std::memory_order_release);
                    st.useOutline = true;
                } else {
                    st.useOutline = expected == 2;
                }
            }
            if (st.building > 0) {
                MaskLayer& layer = *st.masks[st.maskDepth - 1];
                layer.box = unite(layer.box, st.bandBox(s.pixelBounds));
                st.drawMaskCoverage(s, layer);
            } else if (st.maskDepth > 0) {
                const MaskLayer& layer = *st.masks[st.maskDepth - 1];
                const BandBox box = intersect(layer.box, st.bandBox(s.pixelBounds));
                if (box.empty())
                    break; // the mask hides all of it
                st.maskedCovers.resize(static_cast<size_t>(st.width));
                MaskedBandRenderer masked(fast, layer.pixels.data(), layer.width, layer.box, st.maskedCovers);
                st.drawCurved(s, masked);
            } else {
                st.drawCurved(s, fast);
            }
            break;
        }
        }
    }
}

} // namespace spoolmar
