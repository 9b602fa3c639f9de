#include "engine/sound/pcm_decoder.h"

#include <algorithm>
#include <vector>

namespace spoolmar::sound {

void decodePcm(const SoundFormat& format, std::span<const uint8_t> data, PcmBuffer& out, size_t maxFrames) {
    if (out.rate == 0)
        out.rate = format.rate;
    const size_t channels = size_t(format.channels());
    const size_t bytesPerSample = format.sixteenBit ? 2 : 1;
    const size_t have = out.frames();
    if (have >= maxFrames)
        return;
    const size_t frames = std::min(data.size() / (channels * bytesPerSample), maxFrames - have);
    std::vector<int16_t> samples(frames * channels);
    for (size_t i = 0; i < samples.size(); ++i) {
        if (format.sixteenBit)
            samples[i] = int16_t(data[2 * i] | data[2 * i + 1] << 8);
        else
            samples[i] = int16_t((int(data[i]) - 128) * 256);
    }
    out.append(samples, int(channels), maxFrames);
}

} // namespace spoolmar::sound
