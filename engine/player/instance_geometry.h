// Where an instance's content lies on the stage, as the pointer meets it: a scroll window shows the
// content moved by the window's origin and only inside the window, an opaque background fills the
// instance's box, and a clip-depth mask or a script mask lets only what lies under it be reached.
#pragma once

#include "engine/model/graphics_types.h"
#include "engine/player/instance.h"

namespace spoolmar {

// The scroll window of an instance when it has one with an area, or null.
const Rect* scrollWindowOf(const Instance& i);

// The matrix an instance's content (its shapes, its children) is drawn with, from the one that
// places the instance itself: moved back by its scroll window's origin.
Matrix contentMatrix(const Instance& i, const Matrix& placed);

// Where an instance's own twips land on the stage: its matrix and its parents', with the scroll
// windows of its parents.
Matrix instanceToStage(const Instance& i);

// Whether the stage point lies within the instance's scroll window (always, without one); `placed` puts
// the instance on the stage.
bool insideScrollWindow(const Instance& i, const Matrix& placed, Point stage);

// The box an instance covers in its own twips: its scroll window's, or what its characters and its
// children's show; xmin > xmax when nothing.
Rect instanceBox(const Instance& i);

// Whether the stage point lies on the instance's opaque background (false without one).
bool onOpaqueBackground(const Instance& i, const Matrix& placed, Point stage);

// The sibling whose clip depth masks the instance (a mask placed below it reaching its depth), or null.
const Instance* clipMaskOf(const Instance& i);

} // namespace spoolmar
