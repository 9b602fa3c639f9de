// Hit-testing: does a point of the stage fall inside a shape drawn with a given matrix? Buttons use
// it on their hit-state shapes to follow the mouse.
#pragma once

#include "engine/model/shape.h"

namespace spoolmar {

// `toStage` maps the shape's twips to stage twips; `stagePoint` is in stage twips. Inside a fill, or
// within half a line's width of a line (at least one pixel, 20 twips, for hairlines).
bool hitTestShape(const ShapeData& shape, const Matrix& toStage, Point stagePoint);

} // namespace spoolmar
