// What an ActionScript 3 movie's mouse, keyboard and focus state is between events: the object under
// the pointer, the button and modifier keys held, the focused object, and the flags InteractiveObject,
// Sprite and SimpleButton give each display object for the mouse.
#pragma once

#include <cstdint>

#include "engine/model/graphics_types.h"

namespace spoolmar::avm2::flash {

// Per display object: how it takes the mouse (record numbers are + 1, 0 for none).
struct InteractiveFlags {
    bool mouseEnabled = true;
    bool mouseChildren = true;
    bool doubleClickEnabled = false;
    bool buttonMode = false;
    bool useHandCursor = true;
    bool enabled = true;    // SimpleButton.enabled: false keeps its state up
    int8_t tabEnabled = -1; // -1: as its kind says (buttons and buttonMode sprites)
    int32_t tabIndex = -1;  // -1: none
    uint32_t hitArea = 0;   // the sprite whose shapes take the mouse for this one
    uint32_t hitAreaOf = 0; // this sprite is the hitArea of that one: it takes no mouse itself
};

// Per movie.
struct InputState {
    Point pointer; // the last stage point the mouse was at (twips)
    bool pointerKnown = false;
    uint32_t over = 0;    // the interactive instance under the pointer (its id; 0 the stage)
    uint32_t pressed = 0; // the one the button went down on
    bool buttonDown = false;
    bool doubleClickNext = false; // the next press is the second of a double click
    bool shift = false, ctrl = false, alt = false;
    uint32_t focus = 0; // stage.focus
};

} // namespace spoolmar::avm2::flash
