// What scene nodes show, as far as the pixels drawn from them depend on it, kept to tell whether a
// later tree shows anything else: every node's character, place, colours, ratio, visibility, layer
// settings, background, scroll window, text, filters, script mask, and the versions of what scripts change in
// place (text field looks, drawings, bitmaps). Two trees with equal looks draw the same pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/scene/scene.h"

namespace spoolmar {

class SceneLook {
public:
    // Adds `node` and its subtree, in order; without `withPlace` the node's own matrix and colour
    // transform are left out (a layer's root, drawn under a matrix and colours of the layer's own).
    void add(const SceneNode& node, bool withPlace = true) {
        Node s;
        s.character = node.character;
        s.movie = node.movie;
        s.textField = node.textField.get();
        s.textFieldVersion = node.textField ? node.textField->version : 0;
        s.drawing = node.drawing.get();
        s.drawingVersion = node.drawingVersion;
        s.video = node.video.get();
        s.bitmap = node.bitmap.get();
        s.bitmapVersion = node.bitmap ? node.bitmap->version : 0;
        s.drawingBitmaps = uint32_t(node.drawingBitmaps.size());
        for (const auto& b : node.drawingBitmaps)
            bitmaps_.emplace_back(b.get(), b ? b->version : 0);
        if (withPlace) {
            s.matrix = node.matrix;
            s.colorTransform = node.colorTransform;
        }
        s.children = uint32_t(node.children.size());
        s.depth = node.depth;
        s.ratio = node.ratio;
        s.clipDepth = node.clipDepth;
        s.blendMode = node.blendMode;
        s.visible = node.visible;
        s.cacheAsBitmap = node.cacheAsBitmap;
        s.hasText = node.text.has_value();
        s.bitmapSmoothing = node.bitmapSmoothing;
        s.opaqueBackground = node.opaqueBackground;
        s.scrollRect = node.scrollRect;
        s.scriptMask = node.scriptMask != nullptr;
        nodes_.push_back(s);
        if (node.scriptMask)
            add(*node.scriptMask);
        if (node.text)
            texts_.push_back(*node.text);
        if (!node.filters.empty())
            filters_.push_back(node.filters);
        for (const SceneNode& child : node.children)
            add(child);
    }
    void clear() { nodes_.clear(), texts_.clear(), filters_.clear(), bitmaps_.clear(); }
    void swap(SceneLook& o) noexcept {
        nodes_.swap(o.nodes_), texts_.swap(o.texts_), filters_.swap(o.filters_), bitmaps_.swap(o.bitmaps_);
    }
    bool operator==(const SceneLook&) const = default;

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
        uint32_t textFieldVersion = 0, drawingVersion = 0, bitmapVersion = 0, drawingBitmaps = 0;
        uint32_t children = 0;
        uint16_t depth = 0, ratio = 0, clipDepth = 0;
        uint8_t blendMode = 0;
        bool visible = true, cacheAsBitmap = false, hasText = false, bitmapSmoothing = false;
        bool scriptMask = false; // its mask's nodes follow it, before its children
        std::optional<uint32_t> opaqueBackground;
        std::optional<Rect> scrollRect;
        bool operator==(const Node&) const = default;
    };

    std::vector<Node> nodes_;
    std::vector<std::string> texts_;
    std::vector<FilterList> filters_;
    std::vector<std::pair<const void*, uint32_t>> bitmaps_; // drawings' fills, versioned
};

} // namespace spoolmar
