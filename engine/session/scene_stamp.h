// What a built scene shows, kept to tell whether the next one shows anything else: every node's
// character, place, colours, ratio, visibility, layer settings, background, scroll window, text, and
// the versions of what scripts change in place (text field looks, drawings, bitmaps). Two scenes with equal
// stamps draw the same pixels into the same output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/scene/scene.h"

namespace spoolmar {

class SceneStamp {
public:
    // Stamps `scene` and says whether it differs from what was stamped before.
    bool update(const std::vector<SceneNode>& scene);
    void clear() { nodes_.clear(), texts_.clear(), filters_.clear(), bitmaps_.clear(), valid_ = false; }

private:
    struct Node {
        const void* character = nullptr;
        const void* movie = nullptr;
        const void* textField = nullptr;
        const void* drawing = nullptr;
        const void* video = nullptr;
        const void* bitmap = nullptr;
        Matrix matrix;
        ColorTransform colorTransform;
        uint32_t textFieldVersion = 0, drawingVersion = 0, children = 0;
        uint32_t bitmapVersion = 0, drawingBitmaps = 0;
        std::optional<uint32_t> opaqueBackground;
        std::optional<Rect> scrollRect;
        uint16_t depth = 0, ratio = 0, clipDepth = 0;
        uint8_t blendMode = 0;
        bool visible = true, cacheAsBitmap = false, hasText = false;
        bool operator==(const Node&) const = default;
    };
    void add(const std::vector<SceneNode>& nodes);

    std::vector<Node> nodes_, next_;
    std::vector<std::string> texts_, nextTexts_;
    std::vector<FilterList> filters_, nextFilters_;
    std::vector<std::pair<const void*, uint32_t>> bitmaps_, nextBitmaps_; // drawings' fills, versioned
    bool valid_ = false;
};

} // namespace spoolmar
