// Clip events: the handlers a PlaceObject2/3 CLIPACTIONS record attaches to an instance
// (onClipEvent(load), enterFrame, mouseDown...), read from the raw bytes the movie model keeps.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace spoolmar::script {

// Event bits, as the file's event flags read little-endian (32 bits from version 6, 16 before).
enum ClipEvent : std::uint32_t {
    kEventLoad = 1u << 0,
    kEventEnterFrame = 1u << 1,
    kEventUnload = 1u << 2,
    kEventMouseMove = 1u << 3,
    kEventMouseDown = 1u << 4,
    kEventMouseUp = 1u << 5,
    kEventKeyDown = 1u << 6,
    kEventKeyUp = 1u << 7,
    kEventData = 1u << 8,
    kEventInitialize = 1u << 9,
    kEventPress = 1u << 10,
    kEventRelease = 1u << 11,
    kEventReleaseOutside = 1u << 12,
    kEventRollOver = 1u << 13,
    kEventRollOut = 1u << 14,
    kEventDragOver = 1u << 15,
    kEventDragOut = 1u << 16,
    kEventKeyPress = 1u << 17,
    kEventConstruct = 1u << 18,
};

struct ClipEventHandler {
    std::uint32_t events = 0;
    std::uint8_t keyCode = 0;              // kEventKeyPress: the key, as button key codes name it
    std::span<const std::uint8_t> actions; // into the raw bytes given to parseClipEvents
};

// Reads CLIPACTIONS from its reserved 16 bits on. A record that runs past the end ends the list; the
// handlers read before it are kept.
std::vector<ClipEventHandler> parseClipEvents(std::span<const std::uint8_t> raw, int swfVersion);

// Button key codes (DefineButton2 CondKeyPress) from a key: 1..19 are the special keys, 32..126 ASCII.
enum ButtonKey : std::uint8_t {
    kButtonKeyLeft = 1,
    kButtonKeyRight = 2,
    kButtonKeyHome = 3,
    kButtonKeyEnd = 4,
    kButtonKeyInsert = 5,
    kButtonKeyDelete = 6,
    kButtonKeyBackspace = 8,
    kButtonKeyEnter = 13,
    kButtonKeyUp = 14,
    kButtonKeyDown = 15,
    kButtonKeyPageUp = 16,
    kButtonKeyPageDown = 17,
    kButtonKeyTab = 18,
    kButtonKeyEscape = 19,
};

} // namespace spoolmar::script
