// What a script draws through flash.display.Graphics (fills, lines, moves, curves and the shape
// helpers) as a shape the scene draws under the object's children, in the same ShapeData form the
// timeline's shapes take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "engine/model/pixel_bitmap.h"
#include "engine/model/shape.h"

namespace spoolmar::avm2::flash {

class GraphicsDrawing {
public:
    // Edges and styles one object's drawing may hold; more are dropped.
    static constexpr std::size_t kMaxEdges = 200000;
    static constexpr std::size_t kMaxStyles = 10000;

    // Pieces a cubic curve is flattened into at most, and how far (twips) the quadratic curves may
    // stray from it.
    static constexpr int kMaxCubicPieces = 64;
    static constexpr double kCubicTolerance = 1;

    enum class Culling { None, Positive, Negative };

    void clear();
    // A copy of what `other` drew, its pen and styles included.
    void copyFrom(const GraphicsDrawing& other);
    // width < 0 (or NaN, as lineStyle() with no thickness) ends lines.
    void lineStyle(double width, uint32_t rgb, double alpha);
    // The style's width in twips; lines end when `on` is false.
    void lineStyle(const LineStyle& style, bool on = true);
    // The current line takes the fill (a gradient) in place of its colour.
    void lineFill(const FillStyle& fill);
    void beginFill(uint32_t rgb, double alpha);
    // Any fill, its matrix already to twips.
    void beginFill(const FillStyle& fill);
    // A bitmap fill (its matrix from bitmap pixels to twips) showing `bitmap`'s pixels as they are
    // when drawn, and the current line taking one.
    void beginBitmapFill(FillStyle fill, std::shared_ptr<const PixelBitmap> bitmap);
    void lineBitmapFill(FillStyle fill, std::shared_ptr<const PixelBitmap> bitmap);
    // A fill the drawing cannot show: what was filled is closed, and what follows is not filled.
    void beginNoFill() { closeFill(); }
    // Overlapping parts of fills add up (non-zero) rather than cancel (even-odd).
    void useNonZeroWinding() { shape_->usesFillWindingRule = true; }
    void endFill();
    void moveTo(double x, double y);
    void lineTo(double x, double y);
    void curveTo(double cx, double cy, double x, double y);
    void cubicCurveTo(double c1x, double c1y, double c2x, double c2y, double x, double y);
    void drawRect(double x, double y, double w, double h);
    void drawRoundRect(double x, double y, double w, double h, double ew, double eh);
    void drawEllipse(double x, double y, double w, double h);
    // Corner radii (not diameters), each held to half the shorter side.
    void drawRoundRectComplex(double x, double y, double w, double h, double tl, double tr, double bl,
                              double br);
    // Triangles of `vertices` (pixel x, y pairs) by `indices` (three a triangle; none: the vertices in
    // threes), each closed in the current fill; `culling` drops those facing one way. With `uvt`
    // (u, v for each vertex, or u, v, t with `uvtStride` 3) a bitmap fill is laid over each triangle,
    // u and v from 0 to 1 across the bitmap; t is not used (no perspective).
    void drawTriangles(std::span<const double> vertices, std::span<const int32_t> indices, Culling culling,
                       std::span<const double> uvt = {}, size_t uvtStride = 2);

    // Null when nothing was drawn.
    std::shared_ptr<const ShapeData> shape() const { return edges_ ? shape_ : nullptr; }
    uint32_t version() const { return version_; }
    // The bitmaps its bitmap fills show, a fill's bitmap id indexing them.
    const std::vector<std::shared_ptr<const PixelBitmap>>& bitmaps() const { return bitmaps_; }

private:
    void startPath();
    void addEdge(const Edge& e);
    void closeFill();
    void touched();
    uint16_t bitmapIdOf(std::shared_ptr<const PixelBitmap> bitmap);

    std::shared_ptr<ShapeData> shape_ = std::make_shared<ShapeData>();
    uint32_t fill_ = 0, line_ = 0; // current styles (1-based, 0 none)
    Point pen_, fillStart_;
    bool pathOpen_ = false, hasBounds_ = false;
    std::size_t edges_ = 0;
    uint32_t version_ = 0;
    std::vector<std::shared_ptr<const PixelBitmap>> bitmaps_;
    std::unordered_map<const PixelBitmap*, uint16_t> bitmapIds_;
};

} // namespace spoolmar::avm2::flash
