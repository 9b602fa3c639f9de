#include "engine/render/layer_cache.h"

#include <cmath>

namespace spoolmar {

namespace {

// A move closer than this to whole pixels counts as whole (the rasterizer's own steps are 1/256).
constexpr double kWholePixel = 1e-6;

bool whole(double v, int& out) {
    const double r = std::round(v);
    if (!std::isfinite(v) || std::abs(v - r) > kWholePixel || std::abs(r) > 1e8)
        return false;
    out = int(r);
    return true;
}

uint64_t mix(uint64_t h, uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 29);
}

} // namespace

LayerLook::LayerLook(const SceneNode& root, const Matrix& toPixels, const Matrix& stageToPixels,
                     const ColorTransform& cx, int quality)
    : toPixels_(toPixels), stageToPixels_(stageToPixels), cx_(cx), quality_(quality) {
    subtree_.add(root, false);
}

bool LayerLook::sameMovedBy(const LayerLook& o, int& dx, int& dy) const {
    const Matrix &m = toPixels_, &k = o.toPixels_;
    if (m.a != k.a || m.b != k.b || m.c != k.c || m.d != k.d || !(cx_ == o.cx_) || quality_ != o.quality_ ||
        !(stageToPixels_.a == o.stageToPixels_.a && stageToPixels_.b == o.stageToPixels_.b &&
          stageToPixels_.c == o.stageToPixels_.c && stageToPixels_.d == o.stageToPixels_.d))
        return false;
    if (!whole(m.tx - k.tx, dx) || !whole(m.ty - k.ty, dy))
        return false;
    return subtree_ == o.subtree_;
}

std::shared_ptr<const PixelLayer> LayerCache::find(uint64_t path, const LayerLook& look,
                                                   std::vector<uint32_t>* freed) {
    auto it = entries_.find(path);
    if (it == entries_.end())
        return nullptr;
    Entry& e = it->second;
    if (e.frame == frame_)
        return nullptr; // two instances at one place: the first keeps it
    int dx = 0, dy = 0;
    if (!look.sameMovedBy(e.look, dx, dy) || e.layer->empty()) {
        if (freed && e.layer.use_count() == 1)
            *freed = std::move(e.layer->pixels);
        pixels_ -= e.pixels;
        entries_.erase(it);
        return nullptr;
    }
    e.frame = frame_;
    if (dx != 0 || dy != 0) {
        if (e.layer.use_count() > 1) // still held by what was drawn before: moved as a copy
            e.layer = std::make_shared<PixelLayer>(*e.layer);
        e.layer->x += dx;
        e.layer->y += dy;
        e.look.toPixels_ = look.toPixels_;
    }
    return e.layer;
}

void LayerCache::keep(uint64_t path, LayerLook look, std::shared_ptr<PixelLayer> layer) {
    if (!layer || layer->empty())
        return;
    auto it = entries_.find(path);
    if (it != entries_.end()) {
        if (it->second.frame == frame_)
            return;
        pixels_ -= it->second.pixels;
        entries_.erase(it);
    }
    const auto n = int64_t(layer->pixels.size());
    if (pixels_ + n > kMaxCachedLayerPixels)
        return;
    pixels_ += n;
    entries_.emplace(path, Entry{std::move(look), std::move(layer), n, frame_});
}

void LayerCache::endFrame() {
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.frame != frame_) {
            pixels_ -= it->second.pixels;
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
    ++frame_;
}

void LayerCache::clear() {
    entries_.clear();
    pixels_ = 0;
}

uint64_t layerPath(uint64_t parent, const SceneNode& node) {
    uint64_t h = mix(parent, node.depth);
    h = mix(h, uint64_t(reinterpret_cast<uintptr_t>(node.character)));
    return mix(h, uint64_t(reinterpret_cast<uintptr_t>(node.movie)));
}

} // namespace spoolmar
