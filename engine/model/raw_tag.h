// A tag kept as it was in the file, for the rooms that parse it themselves (sound, scripts).
#pragma once

#include <cstdint>
#include <vector>

namespace spoolmar {

struct RawTag {
    uint16_t code = 0;         // a TagCode value
    std::vector<uint8_t> body; // the tag's bytes after its header
    bool operator==(const RawTag&) const = default;
};

} // namespace spoolmar
