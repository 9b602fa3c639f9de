#include "frame_renderer.h"

#include <algorithm>
#include <cmath>

#include "engine/io/limits.h"
#include "engine/render/band_rasterizer.h"

namespace spoolmar {

namespace {

// Morph meshes are kept per ratio; past this many the morph meshes are dropped and rebuilt as needed.
constexpr size_t kMaxMorphMeshes = 4096;
// Bands per thread: a few, so a thread that finishes early takes another; each band costs a pass over
// the shapes that cross it, so not many more.
constexpr int kBandsPerThread = 3;
constexpr int kMinBandRows = 16;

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

// Colour tables kept across frames; past this many they are dropped and rebuilt as needed.
constexpr size_t kMaxGradientTables = 8192;

FrameRenderer::FrameRenderer(int threads) : m_pool(threads) {
    m_tableLookup = [this](const Gradient& g, const ColorTransform& cx) { return tableFor(g, cx); };
}

std::shared_ptr<const GradientTable> FrameRenderer::tableFor(const Gradient& gradient,
                                                             const ColorTransform& cx) {
    TableKey key{&gradient, cx};
    auto it = m_tables.find(key);
    if (it != m_tables.end())
        return it->second;
    if (m_tables.size() >= kMaxGradientTables)
        m_tables.clear();
    auto table = std::make_shared<GradientTable>();
    buildGradientTable(gradient, cx, table.get());
    m_tables.emplace(key, table);
    return table;
}
FrameRenderer::~FrameRenderer() = default;

void FrameRenderer::begin(int width, int height, RGBA background, const Matrix& stageToPixels,
                          const PixelRect& clip, const RenderOptions& options) {
    m_frame.width = std::max(0, width);
    m_frame.height = std::max(0, height);
    m_frame.background = background;
    m_frame.antiAliased = options.antiAliased();
    m_frame.clip = clip;
    m_frame.shapes.clear();
    m_frame.commands.clear();
    m_stageToPixels = stageToPixels;
    m_stageScale = std::sqrt(std::abs(stageToPixels.determinant()));
    m_options = options;
    m_edgesUsed = 0;
    m_budgetExceeded = false;
    m_masksUsed = 0;
    m_droppedMaskContent = 0;
    m_maskKept.clear();
    m_inMaskContent.clear();
}

std::shared_ptr<const ShapeMesh> FrameRenderer::meshFor(const void* object, uint32_t variant,
                                                        const std::function<ShapeData()>& make) {
    Key key{object, variant};
    auto it = m_meshes.find(key);
    if (it != m_meshes.end())
        return it->second;
    if (variant != 0) {
        if (m_morphMeshes >= kMaxMorphMeshes) {
            std::erase_if(m_meshes, [](const auto& entry) { return entry.first.variant != 0; });
            m_morphMeshes = 0;
            m_tables.clear(); // their gradients' addresses may be taken again
        }
        ++m_morphMeshes;
    }
    std::shared_ptr<const ShapeMesh> mesh = ShapeMesh::build(make());
    m_meshes.emplace(key, mesh);
    return mesh;
}

void FrameRenderer::dropCachedMeshes() {
    m_meshes.clear();
    m_morphMeshes = 0;
    m_tables.clear();
}

void FrameRenderer::addShape(const ShapeData& shape, const Matrix& matrix, const ColorTransform& cx) {
    add(meshFor(&shape, 0, [&] { return shape; }), matrix, cx, nullptr);
}

void FrameRenderer::addDrawnShape(const ShapeData& shape, uint32_t version, const Matrix& matrix,
                                  const ColorTransform& cx) {
    add(meshFor(&shape, version == 0 ? 1 : version, [&] { return shape; }), matrix, cx, nullptr);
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
    double w = image->width() * 20.0, h = image->height() * 20.0;
    p.start = {0, 0};
    p.edges = {Edge{{}, {w, 0}, false}, Edge{{}, {w, h}, false}, Edge{{}, {0, h}, false},
               Edge{{}, {0, 0}, false}};
    rect.paths.push_back(p);
    // Images are drawn once or a few times each: their rectangle is not cached.
    add(ShapeMesh::build(rect), matrix, cx, std::move(image));
}

void FrameRenderer::add(std::shared_ptr<const ShapeMesh> mesh, const Matrix& matrix, const ColorTransform& cx,
                        std::shared_ptr<const QImage> imageOverride) {
    if (!mesh || (mesh->fillPaths().empty() && mesh->linePaths().empty()) || m_droppedMaskContent > 0)
        return;
    const Matrix toPixels = m_stageToPixels * matrix;
    if (!finite(toPixels))
        return;
    const uint64_t cost = drawingCost(*mesh, toPixels);
    if (m_edgesUsed + cost > limits::kMaxRenderEdgesPerFrame) {
        m_budgetExceeded = true;
        return;
    }
    m_edgesUsed += cost;

    PreparedShape s;
    s.toPixels = toPixels;
    s.evenOdd = !mesh->windingRule();
    const bool smoothAllowed = m_options.smoothBitmaps() || imageOverride;
    s.fills.reserve(mesh->fills().size());
    for (const FillStyle& f : mesh->fills()) {
        std::shared_ptr<const QImage> bitmap;
        if (isBitmap(f.type))
            bitmap = imageOverride ? imageOverride : (m_bitmaps ? m_bitmaps(f.bitmapId) : nullptr);
        s.fills.push_back(preparePaint(f, toPixels, cx, std::move(bitmap), smoothAllowed, m_tableLookup));
    }
    // Widths: scaled with the instance unless the line asks not to be; never under one pixel.
    const double instanceScale = std::sqrt(std::abs(toPixels.determinant()));
    s.lines.reserve(mesh->lines().size());
    double widest = 0;
    for (const LineStyle& l : mesh->lines()) {
        PreparedLine pl;
        double scale = (l.noHScale || l.noVScale) ? m_stageScale : instanceScale;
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
            std::shared_ptr<const QImage> bitmap;
            if (isBitmap(l.fill.type) && m_bitmaps)
                bitmap = m_bitmaps(l.fill.bitmapId);
            pl.paint = preparePaint(l.fill, toPixels, cx, std::move(bitmap), m_options.smoothBitmaps(),
                                    m_tableLookup);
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
    m_frame.commands.push_back({CommandKind::Shape, static_cast<uint32_t>(m_frame.shapes.size())});
    m_frame.shapes.push_back(std::move(s));
}

void FrameRenderer::beginMask() {
    m_frame.commands.push_back({CommandKind::BeginMask, 0});
}
void FrameRenderer::endMaskContent() {
    m_frame.commands.push_back({CommandKind::EndMaskContent, 0});
}
void FrameRenderer::popMask() {
    m_frame.commands.push_back({CommandKind::PopMask, 0});
}

void FrameRenderer::finish(QImage& image) {
    if (image.width() != m_frame.width || image.height() != m_frame.height ||
        image.format() != QImage::Format_ARGB32_Premultiplied)
        image = QImage(m_frame.width, m_frame.height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return;
    const RGBA bg = m_frame.background;
    image.fill(QColor(bg.r, bg.g, bg.b));
    if (m_frame.commands.empty())
        return;
    const int threads = m_pool.threads();
    const int rows = threads == 1 ? m_frame.height
                                  : std::max(kMinBandRows, (m_frame.height + threads * kBandsPerThread - 1) /
                                                               (threads * kBandsPerThread));
    const int bands = (m_frame.height + rows - 1) / rows;
    const PreparedFrame& frame = m_frame;
    const BandTarget target{image.bits(), static_cast<int>(image.bytesPerLine()), image.width(),
                            image.height()};
    m_pool.run(bands, [&](int band, BandRasterizer& rasterizer) {
        rasterizer.render(frame, target, band * rows, std::min(frame.height, (band + 1) * rows));
    });
}

} // namespace spoolmar
