// What stands on a display list while a movie plays: instances of characters, each with its own
// properties, and for sprites (and buttons) a display list of their own.
//
// An Instance is one placed character. A sprite instance owns a TimelineInstance: the sprite's current
// frame (0-based), whether it plays, and its display list. A button instance owns one too, without
// frames: the instances of the records of the state it is in (up, over or down). The movie's root is an
// Instance as well (character null), whose TimelineInstance plays the movie's main timeline.
//
// Depths: `depth` is the depth as the file places it (1..65535). Scripts that use ActionScript's depths
// (getDepth() is the file's depth - 16384; attachMovie at depth 0 and up) add kScriptDepthOffset.
// Display lists are kept sorted by depth; drawing goes from the first to the last.
//
// Pointers to instances stay valid until the instance is removed, or until Player::seek() replaces the
// whole tree; InstanceId stays unique for the life of a Player (Player::find(id) looks one up).
//
// Movies: a display list belongs to one Movie, whose dictionary names the characters placed on it
// (TimelineInstance::movie). That is the player's own movie, except under a clip (or a level) that
// loaded another movie: there the loaded movie's ids count, which may be the same numbers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/model/character.h"
#include "engine/model/filter_list.h"
#include "engine/model/graphics_types.h"
#include "engine/model/pixel_bitmap.h"
#include "engine/model/timeline.h"

namespace spoolmar {

class Movie;

using InstanceId = uint32_t;

inline constexpr int32_t kScriptDepthOffset = 16384;

enum class ButtonState : uint8_t { Up = kButtonUp, Over = kButtonOver, Down = kButtonDown };

struct Instance;

struct TimelineInstance {
    const Timeline* timeline = nullptr; // the sprite's or the movie's; null for a button's records
    const Movie* movie = nullptr;       // whose dictionary the ids of this timeline and list name
    int currentFrame = 0;               // 0-based
    bool playing = true;
    std::vector<std::unique_ptr<Instance>> displayList; // sorted by depth, no two at one depth

    int frameCount() const { return timeline ? timeline->frameCount() : 0; }
    Instance* at(int32_t depth) const;
};

// The properties a PlaceObject sets (and scripts change).
struct PlacedProperties {
    Matrix matrix;
    ColorTransform colorTransform;
    uint16_t ratio = 0;               // morphs: 0..65535 from start to end shape
    std::string name;                 // instance name (PlaceObject2/3), "" when none
    std::optional<int32_t> clipDepth; // a mask for its siblings above it, up to and with this depth
    uint8_t blendMode = 0;
    bool cacheAsBitmap = false;
    bool visible = true;
    std::span<const uint8_t> filters;     // raw FILTERLIST from the place, into the Movie
    std::span<const uint8_t> clipActions; // raw CLIPACTIONS from the place, into the Movie
    // Set by scripts: filters drawn instead of the place's, a background colour, a scroll window (in
    // twips of the instance's space), and a BitmapData shown as the instance's content.
    std::optional<FilterList> scriptFilters;
    std::optional<uint32_t> opaqueBackground;
    std::optional<Rect> scrollRect;
    std::shared_ptr<const PixelBitmap> bitmap;
    bool bitmapSmoothing = false;
    // A script mask: the instance whose shapes this one is seen (and reached by the pointer) through,
    // and, on the mask, the instance it masks; 0 when none.
    InstanceId maskedBy = 0;
    InstanceId masking = 0;
};

struct Instance : PlacedProperties {
    InstanceId id = 0;
    int32_t depth = 0;
    uint16_t characterId = 0;
    const Character* character = nullptr; // null for the root, an empty clip, or an id the movie lacks
    Instance* parent = nullptr;           // the timeline owner whose display list holds it; null for the root
    ButtonState buttonState = ButtonState::Up;

    int placedAtFrame = -1;   // the parent's frame whose PlaceObject made it; -1 when a script made it
    bool dynamic = false;     // made by a script: the timeline never removes or changes it
    bool scriptMoved = false; // a script set its matrix or colour: timeline moves leave those alone
    int nesting = 0;          // sprites above it (the root's children are 1)

    std::unique_ptr<TimelineInstance> timeline; // sprites, buttons and the root

    Instance() = default;
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // A deep copy with the same ids, its parent set to `parent`.
    std::unique_ptr<Instance> clone(Instance* parent = nullptr) const;

    // The movie `character` comes from: the one of the display list holding it (null for a level's root).
    const Movie* characterMovie() const {
        return parent && parent->timeline ? parent->timeline->movie : nullptr;
    }
    // The movie whose characters its own display list shows (a loaded movie's, under a clip that loaded
    // one); null without a display list.
    const Movie* contentMovie() const { return timeline ? timeline->movie : nullptr; }

    CharacterKind kind() const { return character ? character->kind : CharacterKind::Sprite; }
    // A sprite (or the root) with frames. An empty clip made by a script has a display list and no frames;
    // a sprite cut off by limits::kMaxSpriteNesting has neither and draws nothing.
    bool isSprite() const { return timeline && timeline->timeline; }
    bool isButton() const { return character && character->kind == CharacterKind::Button; }

    // Ticks of the step that made this instance; a new instance does not also advance in that step.
    uint64_t bornAtStep = 0;
};

} // namespace spoolmar
