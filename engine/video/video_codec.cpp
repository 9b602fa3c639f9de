#include "engine/video/video_codec.h"

#include <algorithm>

#include "engine/io/bit_reader.h"
#include "engine/model/character.h"

namespace spoolmar::video {

namespace {

using Codec = VideoCharacter::Codec;

// Sorenson H.263 picture header: start code UB[17] = 1, version UB[5], temporal reference UB[8],
// picture size UB[3] (0 and 1 followed by a custom width and height of 8 or 16 bits), then the
// picture type UB[2]: 0 intra, 1 inter, 2 disposable inter (never a reference), the deblocking flag
// UB[1] and the quantizer UB[5]. The type is -1 when damaged.
int h263Type(std::span<const uint8_t> d, FrameFacts& f) {
    BitReader r(d);
    if (r.ub(17) != 1)
        return -1;
    r.ub(5);
    r.ub(8);
    uint32_t size = r.ub(3);
    if (size == 0)
        r.ub(16);
    else if (size == 1)
        r.ub(32);
    uint32_t type = r.ub(2);
    f.asksDeblocking = r.ub(1) != 0;
    f.quantizer = int(r.ub(5));
    if (r.failed()) {
        f.asksDeblocking = false;
        f.quantizer = 0;
        return -1;
    }
    return int(type);
}

// Screen video 1 and 2: block width UB[4], image width UB[12], block height UB[4], image height UB[12]
// (version 2 then a flags byte), then one block record per block, row by row, each a UB[16] size
// and that many bytes; size 0 keeps the block of the frame before. Version 2 blocks start with a
// flags byte whose low three bits say the block draws on earlier pictures (differences, or zlib
// primed with an earlier block). A frame is key when every block stands alone.
bool screenKey(std::span<const uint8_t> d, bool version2) {
    BitReader r(d);
    uint32_t blockWidth = (r.ub(4) + 1) * 16;
    uint32_t imageWidth = r.ub(12);
    uint32_t blockHeight = (r.ub(4) + 1) * 16;
    uint32_t imageHeight = r.ub(12);
    if (version2) {
        uint32_t flags = r.ub(8);
        if (flags & 1) // palette info: not decoded here
            return false;
    }
    if (r.failed() || imageWidth == 0 || imageHeight == 0)
        return false;
    size_t blocks =
        size_t((imageWidth + blockWidth - 1) / blockWidth) * ((imageHeight + blockHeight - 1) / blockHeight);
    size_t at = r.position();
    for (size_t b = 0; b < blocks; ++b) {
        if (at + 2 > d.size())
            return false;
        size_t size = size_t(d[at]) << 8 | d[at + 1];
        if (size == 0 || at + 2 + size > d.size())
            return false;
        if (version2 && (d[at + 2] & 0x07))
            return false;
        at += 2 + size;
    }
    return true;
}

// H.264: key when one of the frame's NAL units is an IDR slice (type 5); droppable when it has slices
// (types 1 and 5) and none of them is a reference (nal_ref_idc 0). Damaged lengths make neither.
void describeAvc(std::span<const uint8_t> nals, int lengthSize, FrameFacts& f) {
    size_t at = 0;
    bool slices = false, reference = false;
    while (at + size_t(lengthSize) <= nals.size()) {
        size_t length = 0;
        for (int i = 0; i < lengthSize; ++i)
            length = length << 8 | nals[at + size_t(i)];
        at += size_t(lengthSize);
        if (length == 0 || length > nals.size() - at)
            return;
        const int type = nals[at] & 0x1F;
        if (type == 5)
            f.key = true;
        if (type == 1 || type == 5) {
            slices = true;
            reference = reference || (nals[at] & 0x60) != 0;
        }
        at += length;
    }
    f.droppable = slices && !reference && !f.key;
}

// VP6's first byte: frame mode UB[1], quantizer UB[6] (0 the coarsest, 63 the finest), a marker bit;
// the quantizer put on H.263's scale, roughly (the filters only need its size).
int vp6Quantizer(uint8_t first) {
    const int q = (first >> 1) & 0x3F;
    return std::clamp((63 - q) / 2, 1, 31);
}

} // namespace

std::string codecName(uint8_t codecId) {
    switch (Codec(codecId)) {
    case Codec::SorensonH263:
        return "Sorenson H.263";
    case Codec::ScreenVideo:
        return "Screen Video";
    case Codec::Vp6:
        return "On2 VP6";
    case Codec::Vp6Alpha:
        return "On2 VP6 with alpha";
    case Codec::ScreenVideo2:
        return "Screen Video 2";
    case Codec::H264:
        return "H.264";
    }
    return "video codec " + std::to_string(int(codecId));
}

int nalLengthSize(std::span<const uint8_t> config) {
    return config.size() >= 5 ? (config[4] & 3) + 1 : 4;
}

FrameFacts describeFrame(uint8_t codecId, std::span<const uint8_t> d, int nalLength) {
    FrameFacts f;
    f.payload = d;
    switch (Codec(codecId)) {
    case Codec::SorensonH263: {
        const int type = h263Type(d, f);
        f.key = type == 0;
        f.droppable = type == 2;
        break;
    }
    case Codec::ScreenVideo:
        f.key = screenKey(d, false);
        break;
    case Codec::ScreenVideo2:
        f.key = screenKey(d, true);
        break;
    case Codec::Vp6: // frame mode bit: 0 intra
        f.key = !d.empty() && !(d[0] & 0x80);
        f.quantizer = d.empty() ? 0 : vp6Quantizer(d[0]);
        break;
    case Codec::Vp6Alpha: // after the 24-bit offset of the alpha plane's data
        f.key = d.size() > 3 && !(d[3] & 0x80);
        f.quantizer = d.size() > 3 ? vp6Quantizer(d[3]) : 0;
        break;
    case Codec::H264: {
        // AVCVIDEOPACKET: packet type UI8 (0 configuration, 1 NAL units, 2 end of sequence),
        // composition time SI24, data.
        if (d.size() < 4) {
            f.payload = {};
            break;
        }
        f.payload = d.subspan(4);
        f.compositionMs = int32_t(uint32_t(d[1]) << 24 | uint32_t(d[2]) << 16 | uint32_t(d[3]) << 8) >> 8;
        if (d[0] == 0)
            f.config = true;
        else if (d[0] == 1)
            describeAvc(f.payload, nalLength, f);
        if (d[0] != 1)
            f.payload = f.config ? f.payload : std::span<const uint8_t>{};
        break;
    }
    }
    return f;
}

} // namespace spoolmar::video
