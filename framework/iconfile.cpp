#include "iconfile.h"

#include <cstdint>

namespace {

class Bytes {
public:
    explicit Bytes(const QByteArray& data) : m_data(data) {}
    bool has(qsizetype offset, qsizetype count) const {
        return offset >= 0 && count >= 0 && offset <= m_data.size() && count <= m_data.size() - offset;
    }
    uint8_t u8(qsizetype at) const { return static_cast<uint8_t>(m_data[at]); }
    uint16_t u16(qsizetype at) const { return static_cast<uint16_t>(u8(at) | (u8(at + 1) << 8)); }
    uint32_t u32(qsizetype at) const { return u16(at) | (static_cast<uint32_t>(u16(at + 2)) << 16); }

private:
    const QByteArray& m_data;
};

bool fail(std::string* error, const std::string& message) {
    if (error)
        *error = message;
    return false;
}

// One device-independent bitmap at [offset, offset + size): header, palette, colour bits, mask.
bool decodeBitmap(const QByteArray& data, qsizetype offset, qsizetype size, IconImageResource* out,
                  std::string* error) {
    Bytes b(data);
    if (size < 40 || !b.has(offset, size))
        return fail(error, "image data outside the file");
    uint32_t headerSize = b.u32(offset);
    int32_t width = static_cast<int32_t>(b.u32(offset + 4));
    int32_t doubleHeight = static_cast<int32_t>(b.u32(offset + 8));
    uint16_t bits = b.u16(offset + 14);
    uint32_t compression = b.u32(offset + 16);
    uint32_t colours = b.u32(offset + 32);
    if (headerSize < 40 || headerSize > static_cast<uint32_t>(size))
        return fail(error, "bad image header size");
    if (width <= 0 || width > IconFile::maxDimension || doubleHeight <= 0 || doubleHeight % 2 != 0 ||
        doubleHeight / 2 > IconFile::maxDimension)
        return fail(error, "image size out of range");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return fail(error, "unsupported colour depth " + std::to_string(bits));
    if (compression != 0)
        return fail(error, "compressed images are not supported");
    int height = doubleHeight / 2;
    uint32_t maxColours = bits <= 8 ? (1u << bits) : 0;
    if (colours == 0 || colours > maxColours)
        colours = maxColours;
    qsizetype paletteAt = offset + headerSize;
    qsizetype colourStride = ((static_cast<qsizetype>(width) * bits + 31) / 32) * 4;
    qsizetype maskStride = ((width + 31) / 32) * 4;
    qsizetype colourAt = paletteAt + 4 * static_cast<qsizetype>(colours);
    qsizetype maskAt = colourAt + colourStride * height;
    qsizetype end = maskAt + maskStride * height;
    if (end > offset + size || !b.has(offset, end - offset))
        return fail(error, "image bits outside the file");

    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        qsizetype row = colourAt + colourStride * (height - 1 - y);
        qsizetype maskRow = maskAt + maskStride * (height - 1 - y);
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            bool transparent = (b.u8(maskRow + x / 8) >> (7 - x % 8)) & 1;
            QRgb rgb = 0;
            if (bits <= 8) {
                int perByte = 8 / bits;
                int shift = 8 - bits * (x % perByte + 1);
                uint32_t index = (b.u8(row + x / perByte) >> shift) & ((1u << bits) - 1);
                if (index < colours) {
                    qsizetype p = paletteAt + 4 * static_cast<qsizetype>(index);
                    rgb = qRgb(b.u8(p + 2), b.u8(p + 1), b.u8(p));
                }
                line[x] = transparent ? 0 : rgb | 0xFF000000u;
            } else {
                qsizetype p = row + x * (bits / 8);
                uint8_t alpha = bits == 32 ? b.u8(p + 3) : 255;
                line[x] = transparent ? 0 : qRgba(b.u8(p + 2), b.u8(p + 1), b.u8(p), alpha);
            }
        }
    }
    out->image = image;
    out->bitCount = bits;
    return true;
}

} // namespace

std::vector<IconImageResource> IconFile::decode(const QByteArray& data, std::string* error) {
    Bytes b(data);
    if (!b.has(0, 6))
        return fail(error, "file shorter than its header"), std::vector<IconImageResource>{};
    uint16_t kind = b.u16(2);
    int count = b.u16(4);
    if (b.u16(0) != 0 || (kind != 1 && kind != 2))
        return fail(error, "not an icon or cursor file"), std::vector<IconImageResource>{};
    if (count == 0 || count > maxImages)
        return fail(error, "image count out of range"), std::vector<IconImageResource>{};
    if (!b.has(6, 16 * count))
        return fail(error, "directory outside the file"), std::vector<IconImageResource>{};
    std::vector<IconImageResource> images;
    for (int i = 0; i < count; ++i) {
        qsizetype entry = 6 + 16 * i;
        qsizetype size = b.u32(entry + 8);
        qsizetype offset = b.u32(entry + 12);
        IconImageResource image;
        if (kind == 2) {
            image.hotSpotX = b.u16(entry + 4);
            image.hotSpotY = b.u16(entry + 6);
        }
        if (!b.has(offset, size))
            return fail(error, "image data outside the file"), std::vector<IconImageResource>{};
        if (size >= 8 && data.mid(offset, 8) == QByteArray("\x89PNG\r\n\x1a\n", 8)) {
            image.image =
                QImage::fromData(data.mid(offset, size), "PNG").convertToFormat(QImage::Format_ARGB32);
            image.bitCount = 32;
            if (image.image.isNull() || image.image.width() > maxDimension ||
                image.image.height() > maxDimension)
                return fail(error, "unreadable PNG image"), std::vector<IconImageResource>{};
        } else if (!decodeBitmap(data, offset, size, &image, error)) {
            return {};
        }
        images.push_back(std::move(image));
    }
    return images;
}
