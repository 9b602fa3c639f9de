// Finished layers kept from one frame to the next: an instance drawn apart (bitmap caching, filters,
// a blend mode) whose subtree shows the same thing, under the same colour transform and the same
// matrix up to a move by whole device pixels, is composited from the layer made before instead of
// being drawn and filtered again.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/model/filter_list.h"
#include "engine/model/graphics_types.h"
#include "engine/render/pixel_layer.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_look.h"

namespace spoolmar {

// Layers past this many pixels in all (128 MB, some thirty stage-sized layers at 1280 x 720) are not
// kept: what does not fit is drawn each frame. One frame's layers are bounded by the frame's layer
// budget already; this bounds what stays from one frame to the next.
inline constexpr int64_t kMaxCachedLayerPixels = 32ll * 1024 * 1024;

// What a subtree shows, as far as its layer's pixels depend on it: every node's character, place
// (the root's aside), colours (the root's aside), ratio, visibility, layer settings, text, and the
// versions of what scripts change in place; and the root's matrix into device pixels, its translation
// aside, with the stage's, the colour transform applied to the whole layer, and the drawing quality.
class LayerLook {
public:
    LayerLook(const SceneNode& root, const Matrix& toPixels, const Matrix& stageToPixels,
              const ColorTransform& cx, int quality);
    // Whether a layer made for `other` shows this look moved by whole pixels; sets the move.
    bool sameMovedBy(const LayerLook& other, int& dx, int& dy) const;

private:
    friend class LayerCache;

    SceneLook subtree_;
    Matrix toPixels_, stageToPixels_;
    ColorTransform cx_;
    int quality_ = 0;
};

class LayerCache {
public:
    // The layer kept for the instance at `path` (its place in the tree) when it shows `look`, moved to
    // where the look now is; null when there is none. An instance is found once a frame. A layer kept
    // for a look the instance no longer shows goes; its pixels are handed to `freed` (to be drawn into
    // again) when nothing else holds them.
    std::shared_ptr<const PixelLayer> find(uint64_t path, const LayerLook& look,
                                           std::vector<uint32_t>* freed = nullptr);
    // Keeps `layer` (it may still be filled in before the frame is finished) for the instance at `path`.
    void keep(uint64_t path, LayerLook look, std::shared_ptr<PixelLayer> layer);
    // Ends a frame: what the frame did not show goes.
    void endFrame();
    void clear();
    size_t size() const { return entries_.size(); }

private:
    struct Entry {
        LayerLook look;
        std::shared_ptr<PixelLayer> layer;
        int64_t pixels = 0; // counted against kMaxCachedLayerPixels
        uint64_t frame = 0;
    };
    std::unordered_map<uint64_t, Entry> entries_;
    int64_t pixels_ = 0;
    uint64_t frame_ = 1;
};

// The place of a node in the tree, from its parent's: its depth, character and movie.
uint64_t layerPath(uint64_t parent, const SceneNode& node);

} // namespace spoolmar
