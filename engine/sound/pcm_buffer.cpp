#include "engine/sound/pcm_buffer.h"

#include <algorithm>

namespace spoolmar::sound {

void PcmBuffer::append(std::span<const int16_t> interleaved, int fromChannels, size_t maxFrames) {
    if (fromChannels < 1 || fromChannels > 2)
        return;
    if (channels == 0)
        channels = fromChannels;
    size_t have = frames();
    if (have >= maxFrames)
        return;
    size_t count = std::min(interleaved.size() / size_t(fromChannels), maxFrames - have);
    if (fromChannels == channels) {
        samples.insert(samples.end(), interleaved.begin(), interleaved.begin() + count * size_t(channels));
        return;
    }
    samples.reserve(samples.size() + count * size_t(channels));
    for (size_t i = 0; i < count; ++i) {
        if (fromChannels == 1) {
            samples.push_back(interleaved[i]);
            samples.push_back(interleaved[i]);
        } else {
            samples.push_back(int16_t((int(interleaved[2 * i]) + int(interleaved[2 * i + 1])) / 2));
        }
    }
}

} // namespace spoolmar::sound
