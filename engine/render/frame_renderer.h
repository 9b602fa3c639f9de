// Draws one frame: the caller adds what is on the stage in drawing order (shapes, morphs, images,
// masks), then finish() rasterizes it into a premultiplied ARGB32 image in horizontal bands on the
// pool's threads. Shape edges are built once per shape (and per ratio for morphs) and kept across
// frames; a work budget in edges bounds what one frame may cost.
#pragma once

#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/model/shape.h"
#include "engine/render/band_pool.h"
#include "engine/render/parallel_for.h"
#include "engine/render/prepared_frame.h"
#include "engine/render/render_options.h"

namespace spoolmar {

// The decoded bitmap of a character id (Format_ARGB32_Premultiplied), or null when there is none.
using BitmapLookup = std::function<std::shared_ptr<const QImage>(uint16_t id)>;

class FrameRenderer {
public:
    explicit FrameRenderer(int threads = 0);
    ~FrameRenderer();

    void setBitmapLookup(BitmapLookup lookup) { bitmaps_ = std::move(lookup); }
    int threads() const { return pool_.threads(); }

    // Starts a frame of width x height pixels: the whole image is the background colour, and the
    // movie is drawn through stageToPixels, clipped to `clip` (output pixels: the stage's rectangle).
    void begin(int width, int height, RGBA background, const Matrix& stageToPixels, const PixelRect& clip,
               const RenderOptions& options);

    // A shape placed with `matrix` (shape twips -> stage twips). The shape must stay unchanged and
    // alive while this renderer lives: its edges are kept, keyed by its address.
    void addShape(const ShapeData& shape, const Matrix& matrix, const ColorTransform& cx);
    // A shape that changes while it lives (drawn by a script): each version is built once. Its bitmap
    // fills show `bitmapFills` by their bitmap ids (indices here).
    void addDrawnShape(const ShapeData& shape, uint32_t version, const Matrix& matrix,
                       const ColorTransform& cx,
                       const std::vector<std::shared_ptr<const QImage>>& bitmapFills = {});
    // A morph at ratio (0..65535).
    void addMorph(const MorphShapeData& morph, uint16_t ratio, const Matrix& matrix,
                  const ColorTransform& cx);
    // An image drawn as a rectangle of its pixels, each 20 twips a side before `matrix`.
    void addImage(std::shared_ptr<const QImage> image, const Matrix& matrix, const ColorTransform& cx,
                  bool smooth);
    // Masks: what is added between beginMask and endMaskContent is the mask's coverage; what follows
    // until popMask is clipped by it (and by any mask around it).
    // The coverage curve of the shapes added from now on (glyphs with thickness or sharpness of their
    // own); null for none.
    void setCoverageCurve(std::shared_ptr<const CoverageCurve> curve) { coverage_ = std::move(curve); }
    void beginMask();
    void endMaskContent();
    void popMask();

    const Matrix& stageToPixels() const { return stageToPixels_; }
    Quality quality() const { return options_.quality; }
    const PixelRect& clip() const { return frame_.clip; }

    // Layers: an instance drawn apart (to be filtered, or blended with what lies under it).
    // beginLayer starts a frame on this renderer like `parent`'s (size, matrix, clip, options,
    // bitmaps), to hold the instance alone; drawnBox() says which pixels what was added covers, and
    // finishLayer() clears a layer (band by band, on the pool) and draws it in. addLayer() composites a
    // finished layer into
    // this renderer's frame, at its place in the drawing order.
    void beginLayer(const FrameRenderer& parent);
    PixelBox drawnBox() const;
    void finishLayer(PixelLayer& layer);
    void addLayer(std::shared_ptr<const PixelLayer> layer, BlendMode mode);
    // A layer's frame draws on its parent's work budget: beginLayer starts from what the parent used,
    // and this takes back what the layer used.
    void countWorkOf(const FrameRenderer& layer);
    // Runs tasks on this renderer's threads (filters of a layer), between frames' drawing.
    const ParallelFor& parallel() const { return parallel_; }

    // Rasterizes the frame into `image` (resized to the frame's size when it differs).
    void finish(QImage& image);

    // Past the budget, shapes of the frame are left out; this says whether the last frame was cut.
    bool budgetExceeded() const { return budgetExceeded_; }
    size_t cachedMeshes() const { return meshes_.size(); }
    // Forgets every kept edge list and colour table (for shapes that are freed while the renderer lives).
    // Shapes already added to the frame keep theirs.
    void dropCachedMeshes();

private:
    void add(std::shared_ptr<const ShapeMesh> mesh, const Matrix& matrix, const ColorTransform& cx,
             std::shared_ptr<const QImage> imageOverride,
             const std::vector<std::shared_ptr<const QImage>>* fillImages = nullptr);
    std::shared_ptr<const ShapeMesh> meshFor(const void* object, uint32_t variant,
                                             const std::function<ShapeData()>& make);

    struct Key {
        const void* object;
        uint32_t variant;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            return std::hash<const void*>()(k.object) ^
                   (static_cast<size_t>(k.variant) * 0x9E3779B97F4A7C15ull);
        }
    };

    // Rows a band of a width x height frame: the whole frame when one thread does it best.
    int bandRows(int width, int height) const;
    // With more than one band, each shape's fills are flattened once, by the first band reaching it.
    void flattenShapes(int bands);

    // Keeps the last frame's shapes, emptied but with their buffers, for add() to fill again.
    void recycleShapes();

    std::shared_ptr<const GradientTable> tableFor(const Gradient& gradient, const ColorTransform& cx);

    struct TableKey {
        const Gradient* gradient;
        ColorTransform cx;
        bool operator==(const TableKey&) const = default;
    };
    struct TableKeyHash {
        size_t operator()(const TableKey& k) const {
            size_t h = std::hash<const void*>()(k.gradient);
            for (int32_t v :
                 {k.cx.rMul, k.cx.gMul, k.cx.bMul, k.cx.aMul, k.cx.rAdd, k.cx.gAdd, k.cx.bAdd, k.cx.aAdd})
                h = h * 31 + static_cast<size_t>(v);
            return h;
        }
    };

    BandPool pool_;
    ParallelFor parallel_;
    std::unordered_map<TableKey, std::shared_ptr<const GradientTable>, TableKeyHash> tables_;
    TableLookup tableLookup_;
    BitmapLookup bitmaps_;
    std::unordered_map<Key, std::shared_ptr<const ShapeMesh>, KeyHash> meshes_;
    size_t morphMeshes_ = 0;
    PreparedFrame frame_;
    std::vector<PreparedShape> spareShapes_;
    Matrix stageToPixels_;
    double stageScale_ = 1;
    RenderOptions options_;
    uint64_t edgesUsed_ = 0;
    int masksUsed_ = 0;
    int droppedMaskContent_ = 0;      // > 0 while adding the coverage of a mask left out
    std::vector<bool> maskKept_;      // per open mask: drawn, or left out past the limits
    std::vector<bool> inMaskContent_; // per open mask: still adding its coverage
    bool budgetExceeded_ = false;
    std::shared_ptr<const CoverageCurve> coverage_;
};

} // namespace spoolmar
