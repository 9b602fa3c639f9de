// What a built scene shows (its SceneLook), kept to tell whether the next one shows anything else.
// Two scenes with equal stamps draw the same pixels into the same output.
#pragma once

#include <vector>

#include "engine/scene/scene.h"
#include "engine/scene/scene_look.h"

namespace spoolmar {

class SceneStamp {
public:
    // Stamps `scene` and says whether it differs from what was stamped before.
    bool update(const std::vector<SceneNode>& scene);
    void clear() { look_.clear(), valid_ = false; }

private:
    SceneLook look_, next_;
    bool valid_ = false;
};

} // namespace spoolmar
