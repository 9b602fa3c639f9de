#include "frame_renderer.h"

#include <algorithm>
#include <cmath>

#include "engine/io/read_limits.h"
#include "engine/render/band_plan.h"
#include "engine/render/band_rasterizer.h"

namespace spoolmar {

namespace {

// Morph meshes are kept per ratio; past this many the morph meshes are dropped and rebuilt as needed.
constexpr size_t kMaxMorphMeshes = 4096;
// Bands per thread: a few, so a thread that finishes early takes another; each band costs a pass over
// the shapes that cross it, so not many more.
constexpr int kBandsPerThread = 3;
constexpr int kMinBandRows = 16;
// Smaller frames of little work are drawn in one band on the calling thread: waking the pool would
// cost more than it saves.
constexpr int64_t kMinPixelsForBands = 256 * 1024;
constexpr uint64_t kMinEdgesForBands = 4096;
// A frame's shapes are kept for the next frame's with their buffers (the cost of freeing and making
// them again is a good part of what runs before the bands start), but not an outline's points beyond
// this many: one huge shape need not hold its memory for the frames after it.
constexpr size_t kMaxSparePoints = 1 << 16;

bool finite(const Matrix& m) {
    return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
           std::isfinite(m.tx) && std::isfinite(m.ty);
}

// What drawing a mesh costs against the frame's budget: its edges, and the lines its curves add when
// flattened at this size. A curve bending d pixels becomes ceil(sqrt(d / (8 * flatness))) lines, so
// it adds at most sqrt(d / (8 * flatness)) of them, and at most kMaxCurveSegments - 1.
uint64_t drawingCost(const ShapeMesh& mesh, const Matrix& toPixels) {
    if (mesh.curveCount() == 0)
        return mesh.edgeCount();
    // The matrix stretches no vector more than its largest singular value.
    const double a = toPixels.a, b = toPixels.b, c = toPixels.c, d = toPixels.d;
    const double sumSquares = a * a + b * b + c * c + d * d, det = a * d - b * c;
    const double stretch =
        std::sqrt((sumSquares + std::sqrt(std::max(0.0, sumSquares * sumSquares - 4 * det * det))) / 2);
    const double most = static_cast<double>(mesh.curveCount()) * (kMaxCurveSegments - 1);
    const double added = std::sqrt(stretch / (8 * kCurveFlatness)) * mesh.sumSqrtCurveDeviation();
    return mesh.edgeCount() +
           static_cast<uint64_t>(std::ceil(std::isfinite(added) ? std::min(added, most) : most));
}

} // namespace

int FrameRenderer::bandRows(int width, int height) const {
    const int threads = pool_.threads();
    if (threads == 1 ||
        (static_cast<int64_t>(width) * height < kMinPixelsForBands && edgesUsed_ < kMinEdgesForBands))
        return std::max(1, height);
    return std::max(kMinBandRows, (height + threads * kBandsPerThread - 1) / (threads * kBandsPerThread));
}

void FrameRenderer::flattenShapes(int bands) {
    frame_.flattened.reset();
    if (bands > 1)
        frame_.flattened = std::make_unique<std::atomic<uint8_t>[]>(frame_.shapes.size()); // all 0
}

// Colour tables kept across frames; past this many they are dropped and rebuilt as needed.
constexpr size_t kMaxGradientTables = 8192;

FrameRenderer::FrameRenderer(int threads) : pool_(threads) {
    tableLookup_ = [this](const Gradient& g, const ColorTransform& cx) { return tableFor(g, cx); };
    parallel_ = [this](int count, const std::function<void(int)>& task) {
        pool_.run(count, [&](int i, BandRasterizer&) { task(i); });
    };
}

std::shared_ptr<const GradientTable> FrameRenderer::tableFor(const Gradient& gradient,
                                                             const ColorTransform& cx) {
    TableKey key{&gradient, cx};
    auto it = tables_.find(key);
    if (it != tables_.end())
        return it->second;
    if (tables_.size() >= kMaxGradientTables)
        tables_.clear();
    auto table = std::make_shared<GradientTable>();
    buildGradientTable(gradient, cx, table.get());
    tables_.emplace(key, table);
    return table;
}
FrameRenderer::~FrameRenderer() = default;

void FrameRenderer::begin(int width, int height, RGBA background, const Matrix& stageToPixels,
                          const PixelRect& clip, const RenderOptions& options) {
    frame_.width = std::max(0, width);
    frame_.height = std::max(0, height);
    frame_.background = background;
    frame_.antiAliased = options.antiAliased();
    frame_.clip = clip;
    recycleShapes();
    frame_.layers.clear();
    frame_.commands.clear();
    stageToPixels_ = stageToPixels;
    stageScale_ = std::sqrt(std::abs(stageToPixels.determinant()));
    options_ = options;
    edgesUsed_ = 0;
    budgetExceeded_ = false;
    coverage_.reset();
    masksUsed_ = 0;
    droppedMaskContent_ = 0;
    maskKept_.clear();
    inMaskContent_.clear();
}

void FrameRenderer::recycleShapes() {
    for (PreparedShape& s : frame_.shapes) {
        s.mesh.reset();
        s.coverage.reset();
        s.fills.clear();
        s.lines.clear();
        if (s.outline.points.capacity() > kMaxSparePoints) {
            s.outline.points = {};
            s.outline.runs = {};
        }
        spareShapes_.push_back(std::move(s));
    }
    frame_.shapes.clear();
}

std::shared_ptr<const ShapeMesh> FrameRenderer::meshFor(const void* object, uint32_t variant,
                                                        const std::function<ShapeData()>& make) {
    Key key{object, variant};
    auto it = meshes_.find(key);
    if (it != meshes_.end())
        return it->second;
    if (variant != 0) {
        if (morphMeshes_ >= kMaxMorphMeshes) {
            std::erase_if(meshes_, [](const auto& entry) { return entry.first.variant != 0; });
            morphMeshes_ = 0;
            tables_.clear(); // their gradients' addresses may be taken again
        }
        ++morphMeshes_;
    }
    std::shared_ptr<const ShapeMesh> mesh = ShapeMesh::build(make());
    meshes_.emplace(key, mesh);
    return mesh;
}

void FrameRenderer::dropCachedMeshes() {
    meshes_.clear();
    morphMeshes_ = 0;
    tables_.clear();
}

void FrameRenderer::addShape(const ShapeData& shape, const Matrix& matrix, const ColorTransform& cx) {
    add(meshFor(&shape, 0, [&] { return shape; }), matrix, cx, nullptr);
}

void FrameRenderer::addDrawnShape(const ShapeData& shape, uint32_t version, const Matrix& matrix,
                                  const ColorTransform& cx,
                                  const std::vector<std::shared_ptr<const QImage>>& bitmapFills) {
    add(meshFor(&shape, version == 0 ? 1 : version, [&] { return shape; }), matrix, cx, nullptr,
        &bitmapFills);
}

void FrameRenderer::addMorph(const MorphShapeData& morph, uint16_t ratio, const Matrix& matrix,
                             const ColorTransform& cx) {
    // Variant 0 is kept for plain shapes: ratios are stored one up.
    add(meshFor(&morph, uint32_t(ratio) + 1, [&] { return interpolateMorph(morph, ratio); }), matrix, cx,
        nullptr);
}

void FrameRenderer::addImage(std::shared_ptr<const QImage> image, const Matrix& matrix,
                             const ColorTransform& cx, bool smooth) {
    if (!image || image->isNull())
        return;
    ShapeData rect;
    FillStyle fill;
    fill.type = smooth ? FillType::ClippedBitmap : FillType::NonSmoothedClippedBitmap;
    fill.matrix = Matrix::scale(20, 20);
    fill.bitmapId = 0xFFFF;
    rect.fills.push_back(fill);
    Path p;
    p.fill1 = 1;
    const int32_t w = image->width() * 20, h = image->height() * 20;
    p.start = {0, 0};
    p.edges = {Edge{{}, {w, 0}, false}, Edge{{}, {w, h}, false}, Edge{{}, {0, h}, false},
               Edge{{}, {0, 0}, false}};
    rect.paths.push_back(p);
    // Images are drawn once or a few times each: their rectangle is not cached.
    add(ShapeMesh::build(rect), matrix, cx, std::move(image));
}

void FrameRenderer::add(std::shared_ptr<const ShapeMesh> mesh, const Matrix& matrix, const ColorTransform& cx,
                        std::shared_ptr<const QImage> imageOverride,
                        const std::vector<std::shared_ptr<const QImage>>* fillImages) {
    if (!mesh || (mesh->fillPaths().empty() && mesh->linePaths().empty()) || droppedMaskContent_ > 0)
        return;
    const Matrix toPixels = stageToPixels_ * matrix;
    if (!finite(toPixels))
        return;
    const uint64_t cost = drawingCost(*mesh, toPixels);
    if (edgesUsed_ + cost > limits::kMaxRenderEdgesPerFrame) {
        budgetExceeded_ = true;
        return;
    }
    edgesUsed_ += cost;

    PreparedShape s;
    if (!spareShapes_.empty()) {
        s = std::move(spareShapes_.back());
        spareShapes_.pop_back();
    }
    s.toPixels = toPixels;
    s.evenOdd = !mesh->windingRule();
    s.coverage = coverage_;
    const bool smoothAllowed = options_.smoothBitmaps() || imageOverride || fillImages;
    auto imageOf = [&](const FillStyle& f) -> std::shared_ptr<const QImage> {
        if (!isBitmap(f.type))
            return nullptr;
        return imageOverride ? imageOverride
               : fillImages  ? (f.bitmapId < fillImages->size() ? (*fillImages)[f.bitmapId] : nullptr)
               : bitmaps_    ? bitmaps_(f.bitmapId)
                             : nullptr;
    };
    s.fills.reserve(mesh->fills().size());
    for (const FillStyle& f : mesh->fills())
        s.fills.push_back(preparePaint(f, toPixels, cx, imageOf(f), smoothAllowed, tableLookup_));
    // Widths: scaled with the instance unless the line asks not to be; never under one pixel.
    const double instanceScale = std::sqrt(std::abs(toPixels.determinant()));
    s.lines.reserve(mesh->lines().size());
    double widest = 0;
    for (const LineStyle& l : mesh->lines()) {
        PreparedLine pl;
        double scale = (l.noHScale || l.noVScale) ? stageScale_ : instanceScale;
        pl.widthPixels = std::max(1.0, l.width * scale);
        if (!std::isfinite(pl.widthPixels))
            pl.widthPixels = 1;
        pl.widthPixels = std::min(pl.widthPixels, 1.0e5);
        pl.cap = l.startCap;
        pl.endCap = l.endCap;
        pl.join = l.join;
        pl.miterLimit = std::clamp(l.miterLimit, 1.0, 1000.0);
        pl.noClose = l.noClose;
        if (l.hasFill) {
            pl.paint = preparePaint(l.fill, toPixels, cx, imageOf(l.fill), smoothAllowed, tableLookup_);
        } else {
            FillStyle solidFill;
            solidFill.color = l.color;
            pl.paint = preparePaint(solidFill, toPixels, cx, nullptr, false);
        }
        widest = std::max(widest, pl.widthPixels);
        s.lines.push_back(std::move(pl));
    }
    Bounds b = mesh->fillBounds().transformed(toPixels);
    if (!mesh->lineBounds().empty()) {
        Bounds lb = mesh->lineBounds().transformed(toPixels);
        double pad = widest * 1.5 + 1; // half the width, and mitres
        lb.xmin -= pad;
        lb.ymin -= pad;
        lb.xmax += pad;
        lb.ymax += pad;
        b.add(lb);
    }
    s.pixelBounds = b;
    s.mesh = std::move(mesh);
    frame_.commands.push_back({CommandKind::Shape, static_cast<uint32_t>(frame_.shapes.size())});
    frame_.shapes.push_back(std::move(s));
}

void FrameRenderer::beginMask() {
    frame_.commands.push_back({CommandKind::BeginMask, 0});
}
void FrameRenderer::endMaskContent() {
    frame_.commands.push_back({CommandKind::EndMaskContent, 0});
}
void FrameRenderer::popMask() {
    frame_.commands.push_back({CommandKind::PopMask, 0});
}

void FrameRenderer::beginLayer(const FrameRenderer& parent) {
    begin(parent.frame_.width, parent.frame_.height, RGBA{0, 0, 0, 0}, parent.stageToPixels_,
          parent.frame_.clip, parent.options_);
    bitmaps_ = parent.bitmaps_;
    edgesUsed_ = parent.edgesUsed_;
}

void FrameRenderer::countWorkOf(const FrameRenderer& layer) {
    edgesUsed_ = std::max(edgesUsed_, layer.edgesUsed_);
    budgetExceeded_ = budgetExceeded_ || layer.budgetExceeded_;
}

PixelBox FrameRenderer::drawnBox() const {
    PixelBox box;
    for (const PreparedShape& s : frame_.shapes) {
        const Bounds& b = s.pixelBounds;
        if (b.empty() || !std::isfinite(b.xmin) || !std::isfinite(b.ymin) || !std::isfinite(b.xmax) ||
            !std::isfinite(b.ymax))
            continue;
        auto whole = [](double v) { return static_cast<int>(std::clamp(v, -1.0e8, 1.0e8)); };
        box = box.united({whole(std::floor(b.xmin)), whole(std::floor(b.ymin)), whole(std::ceil(b.xmax)) + 1,
                          whole(std::ceil(b.ymax)) + 1});
    }
    for (const PreparedLayer& l : frame_.layers)
        if (l.pixels)
            box = box.united(l.pixels->box());
    return box;
}

void FrameRenderer::finishLayer(PixelLayer& layer) {
    if (layer.empty())
        return;
    if (frame_.commands.empty()) {
        std::fill(layer.pixels.begin(), layer.pixels.end(), 0u);
        return;
    }
    // The layer's pixels are drawn whether or not they lie on the stage: what lies off it may still
    // cast a shadow onto it.
    frame_.clip = {layer.x, layer.y, layer.x + layer.width, layer.y + layer.height};
    frame_.width = std::max(frame_.width, layer.x + layer.width);
    frame_.height = std::max(frame_.height, layer.y + layer.height);
    const int rows = bandRows(layer.width, layer.height);
    const int bands = (layer.height + rows - 1) / rows;
    flattenShapes(bands);
    const PreparedFrame& frame = frame_;
    const BandTarget target{reinterpret_cast<uint8_t*>(layer.pixels.data()),
                            layer.width * 4,
                            layer.width,
                            layer.height,
                            layer.x,
                            layer.y};
    pool_.run(bands, [&](int band, BandRasterizer& rasterizer) {
        const int first = band * rows, end = std::min(layer.height, (band + 1) * rows);
        std::fill(layer.row(first), layer.row(first) + size_t(end - first) * size_t(layer.width), 0u);
        rasterizer.render(frame, target, layer.y + first, layer.y + end);
    });
}

void FrameRenderer::addLayer(std::shared_ptr<const PixelLayer> layer, BlendMode mode) {
    if (!layer || layer->empty() || droppedMaskContent_ > 0)
        return;
    frame_.commands.push_back({CommandKind::Layer, static_cast<uint32_t>(frame_.layers.size())});
    frame_.layers.push_back({std::move(layer), mode});
}

void FrameRenderer::finish(QImage& image) {
    if (image.width() != frame_.width || image.height() != frame_.height ||
        image.format() != QImage::Format_ARGB32_Premultiplied)
        image = QImage(frame_.width, frame_.height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return;
    const RGBA bg = frame_.background;
    // Each band fills its own rows first, so the fill is spread over the threads too.
    const uint32_t fill = options_.transparent
                              ? 0u
                              : 0xFF000000u | (uint32_t(bg.r) << 16) | (uint32_t(bg.g) << 8) | uint32_t(bg.b);
    const int rows = bandRows(frame_.width, frame_.height);
    const std::vector<int> starts = balancedBands(frame_, (frame_.height + rows - 1) / rows, kMinBandRows);
    const int bands = static_cast<int>(starts.size()) - 1;
    flattenShapes(frame_.commands.empty() ? 1 : bands);
    const PreparedFrame& frame = frame_;
    const BandTarget target{image.bits(), static_cast<int>(image.bytesPerLine()), image.width(),
                            image.height()};
    pool_.run(bands, [&](int band, BandRasterizer& rasterizer) {
        const int y0 = starts[static_cast<size_t>(band)], y1 = starts[static_cast<size_t>(band) + 1];
        for (int y = y0; y < y1; ++y) {
            uint32_t* row =
                reinterpret_cast<uint32_t*>(target.bits + static_cast<ptrdiff_t>(y) * target.stride);
            std::fill(row, row + target.width, fill);
        }
        if (!frame.commands.empty())
            rasterizer.render(frame, target, y0, y1);
    });
}

} // namespace spoolmar
