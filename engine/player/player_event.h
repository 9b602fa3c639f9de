// What happened during one Player call (step, seek, goto, button state), in order, for the rooms that
// act on it: the script machine (actions, clip events, button conditions) and the sound mixer (start
// sounds, stream blocks). Player::events() lists them until the next call that changes state.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "engine/model/timeline.h"
#include "engine/player/instance.h"

namespace spoolmar {

struct PlayerEvent {
    enum class Type : uint8_t {
        // A timeline showed a frame: `instance` is the sprite (or the root), `frame` its 0-based frame,
        // `frameData` that frame's action blocks, init actions and raw sound tags. `seek` is true when the
        // frame was reached by Player::seek (a jump, not played into: stream sound restarts there, frame
        // actions of the frames jumped over are not in the list).
        FrameEntered,
        // An instance was placed (`instance`, with `instance->clipActions`), by the timeline or a script.
        Placed,
        // An instance was removed: `instance` is null, the other fields describe what it was.
        Removed,
        // A button changed state (`from` -> `to`) through Player::setButtonState.
        ButtonStateChanged,
    };
    Type type = Type::FrameEntered;
    Instance* instance = nullptr; // valid until the next call that changes the player's state; null when
                                  // the instance was removed later in the same call
    Instance* parent = nullptr;   // the timeline owner it belongs to (null for the root)
    InstanceId id = 0;
    int frame = 0;
    const Frame* frameData = nullptr;
    bool seek = false;
    // Removed: what the instance was.
    int32_t depth = 0;
    uint16_t characterId = 0;
    std::string name;
    std::span<const uint8_t> clipActions;
    // ButtonStateChanged
    ButtonState from = ButtonState::Up, to = ButtonState::Up;
};

} // namespace spoolmar
