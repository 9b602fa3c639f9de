// A timeline as read from the file: frames of display-list commands, actions, sound tags and labels.
// The movie's root timeline and every sprite's timeline have this form. Frame numbers are 0-based.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/graphics_types.h"
#include "engine/model/raw_tag.h"

namespace spoolmar {

// What few PlaceObject tags give: names, class names, filters, clip events, a background colour.
// Kept apart, and shared, so the many plain places and moves of a timeline stay small.
struct PlaceExtras {
    std::optional<std::string> name;
    std::optional<std::string> className; // PlaceObject3 only
    std::optional<RGBA> backgroundColor;  // PlaceObject3 only
    std::vector<uint8_t> filters;         // raw FILTERLIST (count byte first), empty when none
    // PlaceObject2/3 CLIPACTIONS, raw from its reserved 16 bits to its end; empty when none. Event flags
    // are 16 bits in movies of version 5 and below, 32 bits from version 6.
    std::vector<uint8_t> clipActions;
    bool operator==(const PlaceExtras&) const = default;
};

// PlaceObject, PlaceObject2 or PlaceObject3. Unset optionals were not in the tag.
struct PlaceCommand {
    uint16_t depth = 0;
    uint8_t tagVersion = 2; // 1, 2 or 3
    // PlaceObject2/3 move flag: change what stands at `depth` (with a character: replace it, keeping its
    // other properties). Without it, a character is placed on an empty depth. PlaceObject 1 is never a move.
    bool move = false;
    std::optional<uint16_t> characterId;
    std::optional<uint16_t> ratio;
    std::optional<uint16_t> clipDepth;
    // PlaceObject3 only
    std::optional<uint8_t> blendMode; // 0 and 1 normal, 2 layer, 3 multiply, ... 14 hardlight
    std::optional<bool> cacheAsBitmap;
    std::optional<bool> visible;

private:
    // Scale and turn in 16.16 fixed point, moves in twips, as a MATRIX record holds them.
    struct PackedMatrix {
        int32_t a = 0, b = 0, c = 0, d = 0, tx = 0, ty = 0;
    };
    // Multipliers in 8.8 fixed point and additions, 16 bits each, as a CXFORM record holds them.
    struct PackedColorTransform {
        int16_t mul[4] = {}, add[4] = {};
    };
    // Here, between the small fields and the pointer, they fill what would be padding.
    bool hasMatrix_ = false, hasColorTransform_ = false;
    PackedMatrix matrix_;
    PackedColorTransform colorTransform_;

public:
    // Null when the tag gives none of them.
    std::shared_ptr<const PlaceExtras> extras;

    // The matrix and colour transform, kept as the file holds them (see PackedMatrix and
    // PackedColorTransform): what a value set here cannot hold exactly is rounded as a file's would be.
    std::optional<Matrix> matrix() const;
    void setMatrix(const Matrix& m);
    std::optional<ColorTransform> colorTransform() const;
    void setColorTransform(const ColorTransform& cx);

    const std::optional<std::string>& name() const { return extrasOrNone().name; }
    const std::optional<std::string>& className() const { return extrasOrNone().className; }
    const std::optional<RGBA>& backgroundColor() const { return extrasOrNone().backgroundColor; }
    const std::vector<uint8_t>& filters() const { return extrasOrNone().filters; }
    const std::vector<uint8_t>& clipActions() const { return extrasOrNone().clipActions; }
    // Sets the extras; none held when `e` gives nothing.
    void setExtras(PlaceExtras e);

    bool operator==(const PlaceCommand& o) const {
        return depth == o.depth && tagVersion == o.tagVersion && move == o.move &&
               characterId == o.characterId && ratio == o.ratio && clipDepth == o.clipDepth &&
               blendMode == o.blendMode && cacheAsBitmap == o.cacheAsBitmap && visible == o.visible &&
               matrix() == o.matrix() && colorTransform() == o.colorTransform() &&
               extrasOrNone() == o.extrasOrNone();
    }

private:
    const PlaceExtras& extrasOrNone() const;
};

struct RemoveCommand {
    uint16_t depth = 0;
    std::optional<uint16_t> characterId; // RemoveObject (version 1) names the character too
    bool operator==(const RemoveCommand&) const = default;
};

// The type last: it fits beside the remove's few bytes instead of taking a word of its own.
struct DisplayCommand {
    enum class Type : uint8_t { Place, Remove };
    PlaceCommand place;   // Type::Place
    RemoveCommand remove; // Type::Remove
    Type type = Type::Place;
    uint16_t depth() const { return type == Type::Place ? place.depth : remove.depth; }
    bool operator==(const DisplayCommand&) const = default;
};

struct InitAction {
    uint16_t spriteId = 0;
    std::vector<uint8_t> actions; // raw action bytes
    bool operator==(const InitAction&) const = default;
};

struct Frame {
    std::vector<DisplayCommand> commands;      // in file order
    std::vector<std::vector<uint8_t>> actions; // DoAction blocks, raw action bytes, in file order
    std::vector<InitAction> initActions;       // DoInitAction (root timeline only)
    std::vector<RawTag> sounds;      // StartSound, StartSound2, SoundStreamHead(2), SoundStreamBlock
    std::vector<std::string> labels; // FrameLabel names on this frame
    bool operator==(const Frame&) const = default;
};

struct Timeline {
    std::vector<Frame> frames; // the playable frames (each closed by a ShowFrame)
    uint16_t declaredFrameCount = 0;
    std::map<std::string, int, std::less<>> labels; // name -> 0-based frame; the first of equal names wins

    int frameCount() const { return int(frames.size()); }
    // The frame with that label (exact match), or -1.
    int frameOfLabel(std::string_view name) const {
        auto it = labels.find(name);
        return it == labels.end() ? -1 : it->second;
    }
};

} // namespace spoolmar
