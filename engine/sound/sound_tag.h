// A sound tag as the movie model keeps it: its code and its body bytes (which the movie owns; they stay
// valid as long as the movie is loaded).
#pragma once

#include <cstdint>
#include <span>

namespace spoolmar::sound {

struct SoundTag {
    uint16_t code = 0;
    std::span<const uint8_t> body;
};

inline constexpr uint16_t kTagDefineSound = 14;
inline constexpr uint16_t kTagStartSound = 15;
inline constexpr uint16_t kTagDefineButtonSound = 17;
inline constexpr uint16_t kTagSoundStreamHead = 18;
inline constexpr uint16_t kTagSoundStreamBlock = 19;
inline constexpr uint16_t kTagSoundStreamHead2 = 45;
inline constexpr uint16_t kTagStartSound2 = 89;

} // namespace spoolmar::sound
