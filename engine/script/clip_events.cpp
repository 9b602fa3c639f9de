#include "clip_events.h"

namespace spoolmar::script {

std::vector<ClipEventHandler> parseClipEvents(std::span<const std::uint8_t> raw, int swfVersion) {
    std::vector<ClipEventHandler> out;
    const std::size_t flagBytes = swfVersion >= 6 ? 4 : 2;
    std::size_t i = 2 + flagBytes; // reserved, then every event the records use
    auto read = [&](std::size_t n, std::uint32_t& v) {
        if (i + n > raw.size())
            return false;
        v = 0;
        for (std::size_t k = 0; k < n; ++k)
            v |= static_cast<std::uint32_t>(raw[i + k]) << (8 * k);
        i += n;
        return true;
    };
    while (true) {
        std::uint32_t events = 0, size = 0;
        if (!read(flagBytes, events) || events == 0)
            break;
        if (!read(4, size))
            break;
        if (size > raw.size() - i)
            break;
        std::size_t end = i + size;
        ClipEventHandler h;
        h.events = events;
        if ((events & kEventKeyPress) && i < end)
            h.keyCode = raw[i++];
        h.actions = raw.subspan(i, end - i);
        out.push_back(h);
        i = end;
    }
    return out;
}

} // namespace spoolmar::script
