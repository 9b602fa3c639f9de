#include "scene_stamp.h"

namespace spoolmar {

bool SceneStamp::update(const std::vector<SceneNode>& scene) {
    next_.clear();
    for (const SceneNode& n : scene)
        next_.add(n);
    const bool changed = !valid_ || !(next_ == look_);
    look_.swap(next_);
    valid_ = true;
    return changed;
}

} // namespace spoolmar
