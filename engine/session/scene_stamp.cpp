#include "scene_stamp.h"

namespace spoolmar {

void SceneStamp::add(const std::vector<SceneNode>& nodes) {
    for (const SceneNode& n : nodes) {
        Node s;
        s.character = n.character;
        s.movie = n.movie;
        s.textField = n.textField.get();
        s.textFieldVersion = n.textField ? n.textField->version : 0;
        s.drawing = n.drawing.get();
        s.drawingVersion = n.drawingVersion;
        s.video = n.video.get();
        s.bitmap = n.bitmap.get();
        s.bitmapVersion = n.bitmap ? n.bitmap->version : 0;
        s.drawingBitmaps = static_cast<uint32_t>(n.drawingBitmaps.size());
        for (const auto& b : n.drawingBitmaps)
            nextBitmaps_.emplace_back(b.get(), b ? b->version : 0);
        s.opaqueBackground = n.opaqueBackground;
        s.scrollRect = n.scrollRect;
        s.matrix = n.matrix;
        s.colorTransform = n.colorTransform;
        s.children = static_cast<uint32_t>(n.children.size());
        s.depth = n.depth;
        s.ratio = n.ratio;
        s.clipDepth = n.clipDepth;
        s.blendMode = n.blendMode;
        s.visible = n.visible;
        s.cacheAsBitmap = n.cacheAsBitmap;
        s.hasText = n.text.has_value();
        next_.push_back(s);
        if (n.text)
            nextTexts_.push_back(*n.text);
        if (!n.filters.empty())
            nextFilters_.push_back(n.filters);
        add(n.children);
    }
}

bool SceneStamp::update(const std::vector<SceneNode>& scene) {
    next_.clear();
    nextTexts_.clear();
    nextFilters_.clear();
    nextBitmaps_.clear();
    add(scene);
    const bool changed = !valid_ || next_ != nodes_ || nextTexts_ != texts_ || nextFilters_ != filters_ ||
                         nextBitmaps_ != bitmaps_;
    nodes_.swap(next_);
    texts_.swap(nextTexts_);
    filters_.swap(nextFilters_);
    bitmaps_.swap(nextBitmaps_);
    valid_ = true;
    return changed;
}

} // namespace spoolmar
