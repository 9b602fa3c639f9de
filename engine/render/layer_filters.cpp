#include "engine/render/layer_filters.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/render/box_blur.h"
#include "engine/render/pixel_filters.h"
#include "engine/render/shadow_filters.h"

namespace spoolmar {

namespace {

double blurSize(double stagePixels, const FilterSpace& space) {
    double v = stagePixels * space.sizeScale;
    return std::isfinite(v) ? std::clamp(v, 0.0, kMaxBlurPixels) : 0.0;
}

uint32_t premultipliedColor(RGBA c) {
    return premultiplied(c.a, c.r, c.g, c.b);
}

// A shadow's (angle, distance) as whole device pixels.
void offsetOf(double angle, double distance, const FilterSpace& space, int& dx, int& dy) {
    double x = distance * std::cos(angle), y = distance * std::sin(angle);
    double ox = space.offset.a * x + space.offset.c * y, oy = space.offset.b * x + space.offset.d * y;
    auto whole = [](double v) {
        return std::isfinite(v) ? int(std::lround(std::clamp(v, -4096.0, 4096.0))) : 0;
    };
    dx = whole(ox);
    dy = whole(oy);
}

// The shadow-like form of a filter (with the gradient table it points into), or none.
std::optional<ShadowEffect> shadowEffect(const Filter& filter, const FilterSpace& space,
                                         std::array<uint32_t, 256>& table) {
    ShadowEffect s;
    auto common = [&](double bx, double by, double strength, const FilterFlags& flags) {
        s.blurX = blurSize(bx, space);
        s.blurY = blurSize(by, space);
        s.strength = strength;
        s.flags = flags;
        s.passes = flags.passes;
    };
    if (auto* f = std::get_if<DropShadowFilter>(&filter)) {
        common(f->blurX, f->blurY, f->strength, f->flags);
        s.flags.onTop = false;
        s.color = premultipliedColor(f->color);
        offsetOf(f->angle, f->distance, space, s.dx, s.dy);
        return s;
    }
    if (auto* f = std::get_if<GlowFilter>(&filter)) {
        common(f->blurX, f->blurY, f->strength, f->flags);
        s.flags.onTop = false;
        s.color = premultipliedColor(f->color);
        return s;
    }
    if (auto* f = std::get_if<BevelFilter>(&filter)) {
        common(f->blurX, f->blurY, f->strength, f->flags);
        s.bevel = true;
        s.color = premultipliedColor(f->shadowColor);
        s.highlight = premultipliedColor(f->highlightColor);
        offsetOf(f->angle, f->distance, space, s.dx, s.dy);
        return s;
    }
    if (auto* f = std::get_if<GradientFilter>(&filter)) {
        common(f->blurX, f->blurY, f->strength, f->flags);
        s.bevel = f->bevel;
        table = gradientTable(f->stops);
        s.gradient = &table;
        offsetOf(f->angle, f->distance, space, s.dx, s.dy);
        return s;
    }
    return std::nullopt;
}

PixelBox boxAfter(const Filter& filter, const FilterSpace& space, const PixelBox& box) {
    if (auto* f = std::get_if<BlurFilter>(&filter)) {
        int rx = blurReach(blurSize(f->blurX, space), f->passes);
        int ry = blurReach(blurSize(f->blurY, space), f->passes);
        return box.grown(rx, ry, rx, ry);
    }
    std::array<uint32_t, 256> table;
    if (auto s = shadowEffect(filter, space, table))
        return shadowBox(*s, box);
    return box;
}

} // namespace

PixelBox filteredBox(const FilterList& filters, const FilterSpace& space, const PixelBox& content) {
    PixelBox box = content;
    for (const Filter& f : filters)
        box = boxAfter(f, space, box);
    return box;
}

uint64_t filterWork(const FilterList& filters, const FilterSpace& space, const PixelBox& content) {
    uint64_t work = 0;
    PixelBox box = content;
    for (const Filter& f : filters) {
        box = boxAfter(f, space, box);
        uint64_t steps = 1;
        std::visit(
            [&](const auto& x) {
                if constexpr (requires { x.passes; })
                    steps += 2u * uint64_t(std::min<int>(x.passes, kMaxBlurPasses));
                if constexpr (requires { x.flags.passes; }) // shadows: the plane, then the compositing
                    steps += 2u * uint64_t(std::min<int>(x.flags.passes, kMaxBlurPasses)) + 1;
                if constexpr (requires { x.matrixX; })
                    steps += uint64_t(x.matrixX) * x.matrixY;
            },
            f);
        work += uint64_t(box.width()) * uint64_t(box.height()) * steps;
    }
    return work;
}

bool applyFilters(PixelLayer& layer, const FilterList& filters, const FilterSpace& space,
                  const ParallelFor* parallel, const PixelBox* content, const PixelBox* within) {
    if (layer.empty() || filters.empty())
        return true;
    PixelBox reached = content ? content->intersected(layer.box()) : layer.box();
    auto wanted = [&](const PixelBox& box) {
        return (within ? box.intersected(*within) : box).united(layer.box());
    };
    PixelBox target = wanted(filteredBox(filters, space, reached));
    if (!layerFits(target))
        return false;
    // Smaller layers are filtered on one thread: waking the others would cost more than it saves.
    constexpr int64_t kMinParallelPixels = 256 * 1024;
    if (int64_t(target.width()) * target.height() < kMinParallelPixels)
        parallel = nullptr;
    for (const Filter& filter : filters) {
        // Each filter works on the layer grown by its own reach; the next one sees its result.
        reached = boxAfter(filter, space, reached);
        if (wanted(reached) != layer.box())
            resizeLayer(layer, wanted(reached));
        if (auto* f = std::get_if<BlurFilter>(&filter)) {
            blurLayer(layer, blurSize(f->blurX, space), blurSize(f->blurY, space), f->passes, parallel);
        } else if (auto* f = std::get_if<ConvolutionFilter>(&filter)) {
            applyConvolution(layer, *f, parallel);
        } else if (auto* f = std::get_if<ColorMatrixFilter>(&filter)) {
            applyColorMatrix(layer, *f, parallel);
        } else {
            std::array<uint32_t, 256> table;
            if (auto s = shadowEffect(filter, space, table))
                applyShadow(layer, *s, parallel);
        }
    }
    return true;
}

} // namespace spoolmar
