#include "engine/sound/adpcm_decoder.h"

#include <algorithm>
#include <vector>

namespace spoolmar::sound {

const int16_t kAdpcmSteps[kAdpcmStepCount] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

int adpcmIndexAdjust(int bits, int magnitude) {
    static const int k2[] = {-1, 2};
    static const int k3[] = {-1, -1, 2, 4};
    static const int k4[] = {-1, -1, -1, -1, 2, 4, 6, 8};
    static const int k5[] = {-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16};
    static const int* tables[] = {k2, k3, k4, k5};
    return tables[bits - 2][magnitude & ((1 << (bits - 1)) - 1)];
}

namespace {

// Most-significant-bit-first reader that knows how many bits are left.
class Bits {
public:
    explicit Bits(std::span<const uint8_t> data) : data_(data) {}
    size_t left() const { return data_.size() * 8 - pos_; }
    uint32_t take(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++pos_)
            v = (v << 1) | ((data_[pos_ >> 3] >> (7 - (pos_ & 7))) & 1);
        return v;
    }

private:
    std::span<const uint8_t> data_;
    size_t pos_ = 0;
};

struct Channel {
    int sample = 0;
    int index = 0;

    int16_t next(uint32_t code, int bits) {
        const uint32_t signBit = 1u << (bits - 1);
        int step = kAdpcmSteps[index];
        int diff = step >> (bits - 1);
        for (uint32_t mask = signBit >> 1; mask; mask >>= 1, step >>= 1)
            if (code & mask)
                diff += step;
        sample += (code & signBit) ? -diff : diff;
        sample = std::clamp(sample, -32768, 32767);
        index = std::clamp(index + adpcmIndexAdjust(bits, int(code & (signBit - 1))), 0, kAdpcmStepCount - 1);
        return int16_t(sample);
    }
};

} // namespace

void decodeAdpcm(std::span<const uint8_t> data, int channels, int rate, PcmBuffer& out, size_t maxFrames) {
    if (channels < 1 || channels > 2 || data.empty())
        return;
    if (out.rate == 0)
        out.rate = rate;
    Bits in(data);
    const int bits = int(in.take(2)) + 2;
    const size_t headerBits = size_t(22 * channels);
    const size_t frameBits = size_t(bits * channels);
    Channel state[2];
    std::vector<int16_t> samples;
    samples.reserve(std::min(data.size() * 8 / frameBits, size_t(maxFrames)) * size_t(channels));
    size_t frames = out.frames();
    while (in.left() >= headerBits && frames < maxFrames) {
        for (int c = 0; c < channels; ++c) {
            state[c].sample = int16_t(in.take(16));
            state[c].index = int(in.take(6));
            state[c].index = std::min(state[c].index, kAdpcmStepCount - 1);
            samples.push_back(int16_t(state[c].sample));
        }
        ++frames;
        for (int i = 1; i < kAdpcmSamplesPerPacket && in.left() >= frameBits && frames < maxFrames;
             ++i, ++frames)
            for (int c = 0; c < channels; ++c)
                samples.push_back(state[c].next(in.take(bits), bits));
    }
    out.append(samples, channels, maxFrames);
}

} // namespace spoolmar::sound
