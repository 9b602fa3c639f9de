// The box a scene node's content covers in its own space (twips, its matrix not applied): its
// character's bounds (a morph's at its ratio, a text's through its matrix), an attached bitmap, what a
// script drew, and its visible children through theirs (masks left out, a child with a scroll window
// counting as the window). What an opaque background fills.
#pragma once

#include "engine/render/shape_mesh.h"
#include "engine/scene/scene.h"

namespace spoolmar {

Bounds nodeBounds(const SceneNode& node);

} // namespace spoolmar
