// The painter's layers: an instance drawn apart into pixels of its own, kept from a frame before or
// drawn, cut to what can be seen, filtered (the outermost ones side by side on the renderer's threads
// once the frame's nodes are added) and composited with its blend mode; and the layers' buffers,
// reused from one frame to the next.
#include "engine/render/scene_painter.h"

#include <algorithm>
#include <cmath>

#include "engine/render/pixel_filters.h"

namespace spoolmar {

bool ScenePainter::paintLayer(FrameRenderer& r, const SceneNode& node, const Matrix& m,
                              const ColorTransform& cx, int nesting) {
    if (layerRenderers_.size() <= size_t(layerDepth_))
        layerRenderers_.push_back(std::make_unique<FrameRenderer>(r.threads()));
    FrameRenderer& lr = *layerRenderers_[size_t(layerDepth_)];
    // A layer kept from a frame before, when the subtree shows the same (moved by whole pixels at most).
    LayerLook look(node, r.stageToPixels() * m, r.stageToPixels(), cx, int(r.quality()));
    std::vector<uint32_t> freed;
    if (auto kept = layerCache_.find(path_, look, &freed)) {
        r.addLayer(std::move(kept), blendModeFromByte(node.blendMode));
        return true;
    }
    if (freed.capacity() > 0) // the instance's layer of a frame before, most likely the size wanted
        spareLayers_.push_back(std::move(freed));
    // The layer is one picture: its content is drawn with no colour transform, and the instance's (its
    // parents' included) is applied to the whole before it is filtered.
    lr.beginLayer(r);
    ++layerDepth_;
    paintContent(lr, node, m, ColorTransform{}, nesting);
    --layerDepth_;
    r.countWorkOf(lr);

    // Filter sizes are stage pixels, zoomed with the stage; offsets turn with the instance.
    const Matrix toPixels = r.stageToPixels() * m;
    FilterSpace space;
    space.sizeScale = std::sqrt(std::abs(r.stageToPixels().determinant())) * 20;
    const double instanceScale = std::sqrt(std::abs(toPixels.determinant()));
    if (instanceScale > 0 && std::isfinite(instanceScale))
        space.offset = Matrix{toPixels.a / instanceScale * space.sizeScale,
                              toPixels.b / instanceScale * space.sizeScale,
                              toPixels.c / instanceScale * space.sizeScale,
                              toPixels.d / instanceScale * space.sizeScale,
                              0,
                              0};
    else
        space.offset = Matrix::scale(space.sizeScale, space.sizeScale);

    // Only what lies within the filters' reach of the visible pixels can show.
    const PixelRect& c = r.clip();
    const PixelBox visible{c.left, c.top, c.right, c.bottom};
    const PixelBox reached = filteredBox(node.filters, space, visible);
    const int reach = std::max({visible.x0 - reached.x0, visible.y0 - reached.y0, reached.x1 - visible.x1,
                                reached.y1 - visible.y1, 0});
    const PixelBox drawn = lr.drawnBox();
    const PixelBox content = drawn.intersected(visible.grown(reach, reach, reach, reach));
    if (content.empty())
        return true;
    const uint64_t work =
        uint64_t(content.width()) * uint64_t(content.height()) + filterWork(node.filters, space, content);
    if (work > layerWorkLeft_)
        return false;
    // Made as large as the filters will grow it, so they need not move it. A layer cut to what can be
    // seen (and so not kept for later frames) is not grown past that either.
    const PixelBox sight = visible.grown(reach, reach, reach, reach);
    const bool cut = content != drawn;
    std::shared_ptr<PixelLayer> layer =
        makeLayer(cut ? filteredBox(node.filters, space, content).intersected(sight)
                      : filteredBox(node.filters, space, content));
    if (layer->empty())
        layer = makeLayer(content);
    if (layer->empty())
        return false;
    layerWorkLeft_ -= work;
    lr.finishLayer(*layer);
    if (layerDepth_ == 0) {
        // Filtered with the frame's other outermost layers, side by side on the threads, before the
        // frame is finished (nothing reads the layer before).
        pendingFilters_.push_back({layer, cx, node.filters, space, content, cut ? sight : PixelBox{}, work});
    } else {
        applyColorTransform(*layer, cx, &lr.parallel());
        // Past the layer limit: composited unfiltered.
        applyFilters(*layer, node.filters, space, &lr.parallel(), &content, cut ? &sight : nullptr);
    }
    // Kept for the next frames when nothing of the instance was left out as out of sight.
    if (!cut)
        layerCache_.keep(path_, std::move(look), layer);
    r.addLayer(std::move(layer), blendModeFromByte(node.blendMode));
    return true;
}

void ScenePainter::recycleLayers() {
    // What the last frame did not reuse goes; what only this painter still holds is kept for reuse.
    spareLayers_.clear();
    for (std::shared_ptr<PixelLayer>& layer : madeLayers_)
        if (layer.use_count() == 1)
            spareLayers_.push_back(std::move(layer->pixels));
    madeLayers_.clear();
}

std::shared_ptr<PixelLayer> ScenePainter::makeLayer(const PixelBox& box) {
    auto layer = std::make_shared<PixelLayer>();
    if (!layerFits(box))
        return layer;
    const size_t n = size_t(box.width()) * size_t(box.height());
    // The smallest spare buffer that holds it, so its pages are not faulted in again.
    auto best = spareLayers_.end();
    for (auto it = spareLayers_.begin(); it != spareLayers_.end(); ++it)
        if (it->capacity() >= n && (best == spareLayers_.end() || it->capacity() < best->capacity()))
            best = it;
    if (best != spareLayers_.end()) {
        layer->pixels = std::move(*best);
        spareLayers_.erase(best);
    }
    layer->pixels.resize(n); // cleared by finishLayer(), band by band
    layer->x = box.x0;
    layer->y = box.y0;
    layer->width = box.width();
    layer->height = box.height();
    madeLayers_.push_back(layer);
    return layer;
}

void ScenePainter::filterPendingLayers(const ParallelFor& parallel, int threads) {
    std::vector<PendingFilter> jobs = std::move(pendingFilters_);
    pendingFilters_.clear();
    if (jobs.empty())
        return;
    auto run = [&](PendingFilter& job, const ParallelFor* threads) {
        applyColorTransform(*job.layer, job.cx, threads);
        // Too large: composited unfiltered.
        applyFilters(*job.layer, job.filters, job.space, threads, &job.content,
                     job.within.empty() ? nullptr : &job.within);
    };
    // The costliest first, so the threads end together. A layer costing more than a thread's share of
    // the whole is filtered alone, its own work split over the threads.
    std::stable_sort(jobs.begin(), jobs.end(),
                     [](const PendingFilter& a, const PendingFilter& b) { return a.work > b.work; });
    uint64_t total = 0;
    for (const PendingFilter& job : jobs)
        total += job.work;
    size_t alone = 0;
    while (alone < jobs.size() && (jobs.size() - alone == 1 || jobs[alone].work * uint64_t(threads) > total))
        run(jobs[alone++], &parallel);
    runTasks(&parallel, int(jobs.size() - alone), [&](int i) { run(jobs[alone + size_t(i)], nullptr); });
}

} // namespace spoolmar
