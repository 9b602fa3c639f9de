#include "engine/render/bitmap_filter.h"

#include <algorithm>
#include <cstring>

#include "engine/render/layer_filters.h"
#include "engine/render/pixel_layer.h"

namespace spoolmar {

bool applyFilterToBitmap(const PixelBitmap& source, int sx, int sy, int w, int h, PixelBitmap& target, int dx,
                         int dy, const Filter& filter) {
    // The rectangle clipped to the source; the destination point moves with its clipped corner.
    const int x0 = std::max(sx, 0), y0 = std::max(sy, 0);
    const long long x1 = std::min<long long>(static_cast<long long>(sx) + std::max(w, 0), source.width);
    const long long y1 = std::min<long long>(static_cast<long long>(sy) + std::max(h, 0), source.height);
    if (x1 <= x0 || y1 <= y0 || (x1 - x0) * (y1 - y0) > kMaxLayerPixels)
        return false;
    const int width = int(x1 - x0), height = int(y1 - y0);
    dx += x0 - sx, dy += y0 - sy;

    // The source's pixels as a layer at the origin; copied first, so a bitmap filtered onto itself
    // reads its pixels as they were.
    PixelLayer layer;
    layer.width = width, layer.height = height;
    layer.pixels.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        std::memcpy(layer.row(y), source.pixels.data() + size_t(y0 + y) * size_t(source.width) + size_t(x0),
                    size_t(width) * sizeof(uint32_t));
    const PixelBox within{0, 0, width, height};
    if (!applyFilters(layer, FilterList{filter}, FilterSpace{}, nullptr, nullptr, &within))
        return false;

    for (int y = 0; y < height; ++y) {
        const int ty = dy + y;
        if (ty < 0 || ty >= target.height)
            continue;
        for (int x = 0; x < width; ++x) {
            const int tx = dx + x;
            if (tx < 0 || tx >= target.width)
                continue;
            const uint32_t p = layer.at(x, y);
            target.at(tx, ty) = target.transparent ? p : p | 0xFF000000u;
        }
    }
    ++target.version;
    return true;
}

} // namespace spoolmar
