// FLV files written by the tests: the header, tags with their sizes, onMetaData with numbers, and a
// stream of the test pattern's pictures.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "tests/video/video_encoder.h"

namespace flvtest {

using Bytes = std::vector<uint8_t>;

// `v` as `n` big-endian bytes.
inline void be(Bytes& b, uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// An FLV file: its header, then each tag (type, time in milliseconds, body) and the size after it.
struct FlvWriter {
    Bytes bytes{'F', 'L', 'V', 1, 0x05, 0, 0, 0, 9, 0, 0, 0, 0};
    FlvWriter& tag(uint8_t type, uint32_t timeMs, const Bytes& body) {
        bytes.push_back(type);
        be(bytes, body.size(), 3);
        be(bytes, timeMs & 0xFFFFFF, 3);
        bytes.push_back(uint8_t(timeMs >> 24));
        be(bytes, 0, 3);
        bytes.insert(bytes.end(), body.begin(), body.end());
        be(bytes, body.size() + 11, 4);
        return *this;
    }
    // onMetaData with an ECMA array of numbers.
    FlvWriter& metadata(std::initializer_list<std::pair<const char*, double>> members) {
        Bytes b{2};
        auto string = [&b](const std::string& s) {
            be(b, s.size(), 2);
            b.insert(b.end(), s.begin(), s.end());
        };
        string("onMetaData");
        b.push_back(8);
        be(b, members.size(), 4);
        for (const auto& [name, value] : members) {
            string(name);
            b.push_back(0);
            uint64_t bits;
            std::memcpy(&bits, &value, 8);
            be(b, bits, 8);
        }
        b.insert(b.end(), {0, 0, 9});
        return tag(18, 0, b);
    }
};

// `count` frames of the test pattern as Sorenson H.263, 100 ms apart, at 64 x 48.
inline Bytes patternFlv(int count) {
    FlvWriter w;
    uint32_t time = 0;
    for (const auto& f : videotest::encodeVideo(AV_CODEC_ID_FLV1, 64, 48, count, 8)) {
        Bytes body{uint8_t((f.key ? 0x10 : 0x20) | 2)};
        body.insert(body.end(), f.data.begin(), f.data.end());
        w.tag(9, time, body);
        time += 100;
    }
    return w.bytes;
}

} // namespace flvtest
