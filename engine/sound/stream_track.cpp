#include "engine/sound/stream_track.h"

#include <algorithm>

namespace spoolmar::sound {

std::shared_ptr<const StreamTrack> StreamTrack::build(const std::vector<std::vector<SoundTag>>& frameTags,
                                                      double frameRate, std::string* notice) {
    auto track = std::make_shared<StreamTrack>();
    track->frameRate = frameRate > 0.01 ? frameRate : 12;
    track->frames.resize(frameTags.size());
    bool haveHead = false;
    bool haveBlock = false;
    for (size_t f = 0; f < frameTags.size(); ++f) {
        for (const SoundTag& tag : frameTags[f]) {
            if (tag.code == kTagSoundStreamHead || tag.code == kTagSoundStreamHead2) {
                auto head = readStreamHead(tag.body);
                if (!head)
                    continue;
                // One stream per timeline: the first head decides it.
                if (!haveHead) {
                    track->head = *head;
                    haveHead = true;
                }
            } else if (tag.code == kTagSoundStreamBlock && haveHead) {
                auto block = readStreamBlock(tag.body, track->head.stream.codec);
                if (!block)
                    continue;
                Block& b = track->frames[f];
                b.present = true;
                b.mp3SampleCount = block->mp3SampleCount;
                b.mp3SeekSamples = block->mp3SeekSamples;
                b.data = block->data;
                haveBlock = true;
            }
        }
    }
    if (!haveHead || !haveBlock)
        return nullptr;
    if (!isDecodable(track->head.stream.codec)) {
        if (notice)
            *notice = "This movie's sound uses " + codecName(track->head.stream.codec) +
                      ", which this player does not decode";
        return nullptr;
    }
    return track;
}

} // namespace spoolmar::sound
