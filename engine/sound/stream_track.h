// The stream sound of one timeline (the main one or a sprite's): its head and, for each of the timeline's
// frames, the block that travels with it. Read once from the model and shared by every instance of the
// timeline that plays it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/sound/sound_tag.h"
#include "engine/sound/sound_tags.h"

namespace spoolmar::sound {

struct StreamTrack {
    struct Block {
        bool present = false;
        uint16_t mp3SampleCount = 0;
        int16_t mp3SeekSamples = 0;
        std::span<const uint8_t> data;
    };

    StreamHeadTag head;
    double frameRate = 12;
    std::vector<Block> frames; // one per frame of the timeline

    // Stream sample frames a movie frame lasts.
    double samplesPerFrame() const { return head.stream.rate / frameRate; }
    size_t frameCount() const { return frames.size(); }

    // The track of a timeline from the sound tags of each of its frames (a head and blocks; other tags
    // are ignored). Null when the timeline has no head or no block, or the codec is not decoded: then
    // `notice` says why when it is worth telling (an undecoded codec).
    static std::shared_ptr<const StreamTrack> build(const std::vector<std::vector<SoundTag>>& frameTags,
                                                    double frameRate, std::string* notice = nullptr);
};

} // namespace spoolmar::sound
