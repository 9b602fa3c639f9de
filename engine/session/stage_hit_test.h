// Where the pointer lands on a playing movie: the button (or clip that takes the mouse as a button
// does) under a stage point, and whether a clip's shapes cover one. Stage points are in twips.
//
//   InstanceId under = buttonOnStage(player, movie, p, [&](InstanceId clip) { return handles(clip); });
#pragma once

#include "engine/model/graphics_types.h"
#include "engine/model/movie.h"
#include "engine/player/instance.h"
#include "engine/player/player.h"

#include <functional>

namespace spoolmar {

// Where an instance's own twips land on the stage (its parents' scroll windows moving it).
Matrix stageMatrix(const Instance& i);

// True when a sprite instance takes the mouse like a button (its scripts gave it onPress, onRelease...).
using TakesMouse = std::function<bool(InstanceId clip)>;

// The topmost button of any level whose hit shapes contain the stage point, or 0. Clips for which
// `takesMouse` answers true count as buttons, hit by their shapes.
InstanceId buttonOnStage(Player& player, const Movie& movie, Point p, const TakesMouse& takesMouse = {});

// The topmost visible text field (an EditText instance) of any level whose rectangle contains the
// stage point, or null.
const Instance* textFieldOnStage(Player& player, Point p);

// Does anything a clip shows (its shapes, its sprites' shapes, its buttons' hit areas, its opaque
// background) contain the stage point, within its scroll window and its parents', and where the masks
// over it and over its parents cover? The clip's own matrix and its parents' place it.
bool clipCoversStagePoint(Player& player, const Movie& movie, const Instance& clip, Point p);

// Does what the instance itself shows contain the stage point: a shape's or morph's fills and lines,
// a button's hit area, a text's box, its opaque background, within its scroll window? A clip's children
// are not asked.
bool instanceShowsStagePoint(const Movie& movie, const Instance& i, Point p);

} // namespace spoolmar
