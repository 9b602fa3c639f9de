#include "bitmap_decoder.h"

#include <algorithm>

#include <QBuffer>
#include <QImageReader>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include "engine/io/decompress.h"
#include "engine/io/read_limits.h"
#include "engine/model/movie.h"

namespace spoolmar {

namespace {

bool sizeAllowed(uint64_t w, uint64_t h, std::string* error) {
    if (w == 0 || h == 0 || w > limits::kMaxBitmapSide || h > limits::kMaxBitmapSide ||
        w * h > limits::kMaxBitmapPixels) {
        if (error)
            *error = "bitmap size " + std::to_string(w) + "x" + std::to_string(h) + " is out of range";
        return false;
    }
    return true;
}

struct JpegError {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void jpegErrorExit(j_common_ptr cinfo) {
    JpegError* err = reinterpret_cast<JpegError*>(cinfo->err);
    cinfo->err->format_message(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

void jpegQuiet(j_common_ptr, int) {}

bool startsWith(std::span<const uint8_t> d, std::initializer_list<uint8_t> prefix) {
    if (d.size() < prefix.size())
        return false;
    return std::equal(prefix.begin(), prefix.end(), d.begin());
}

// Some files put an end-of-image and start-of-image pair (FF D9 FF D8) where none belongs: before the
// real start, or between the tables and the image. Removes every such pair.
std::vector<uint8_t> withoutStrayMarkers(std::span<const uint8_t> d) {
    std::vector<uint8_t> out;
    out.reserve(d.size());
    size_t i = 0;
    while (i < d.size()) {
        if (i + 3 < d.size() && d[i] == 0xFF && d[i + 1] == 0xD9 && d[i + 2] == 0xFF && d[i + 3] == 0xD8) {
            i += 4;
            continue;
        }
        out.push_back(d[i++]);
    }
    return out;
}

// zlib data inflated into exactly `size` bytes; missing bytes stay zero. False when nothing came out.
bool inflateExactly(std::span<const uint8_t> in, size_t size, std::vector<uint8_t>* out) {
    *out = inflateUpTo(in, size).bytes;
    const size_t produced = out->size();
    out->resize(size, 0);
    return produced > 0 || size == 0;
}

QImage decodeWithQt(std::span<const uint8_t> data, std::string* error) {
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()),
                                               static_cast<qsizetype>(data.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QSize size = reader.size();
    if (!size.isValid() || !sizeAllowed(size.width(), size.height(), error)) {
        if (error && error->empty())
            *error = "image data cannot be read";
        return {};
    }
    QImage image = reader.read();
    if (image.isNull()) {
        if (error)
            *error = "image data cannot be decoded: " + reader.errorString().toStdString();
        return {};
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage decodeLossless(const BitmapCharacter& b, std::string* error) {
    const bool withAlpha = b.encoding == BitmapCharacter::Encoding::Lossless2;
    const uint32_t w = b.width, h = b.height;
    if (!sizeAllowed(w, h, error))
        return {};
    size_t tableBytes = 0, rowBytes = 0;
    switch (b.losslessFormat) {
    case 3:
        tableBytes = size_t(b.colorTableSize) * (withAlpha ? 4 : 3);
        rowBytes = (w + 3) & ~3u;
        break;
    case 4:
        rowBytes = (size_t(w) * 2 + 3) & ~size_t(3);
        break;
    case 5:
        rowBytes = size_t(w) * 4;
        break;
    default:
        if (error)
            *error = "unknown lossless bitmap format " + std::to_string(b.losslessFormat);
        return {};
    }
    std::vector<uint8_t> raw;
    if (!inflateExactly(b.data, tableBytes + rowBytes * h, &raw)) {
        if (error)
            *error = "lossless bitmap data cannot be inflated";
        return {};
    }
    QImage image(static_cast<int>(w), static_cast<int>(h), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        if (error)
            *error = "no memory for the bitmap";
        return {};
    }
    auto argb = [](uint32_t a, uint32_t r, uint32_t g, uint32_t bl) {
        return a << 24 | r << 16 | g << 8 | bl;
    };
    // Premultiplied input must not have a colour above its alpha.
    auto premulClamp = [&](uint32_t a, uint32_t r, uint32_t g, uint32_t bl) {
        return argb(a, std::min(r, a), std::min(g, a), std::min(bl, a));
    };
    std::vector<uint32_t> table;
    if (b.losslessFormat == 3) {
        table.assign(256, argb(0, 0, 0, 0));
        for (size_t i = 0; i < b.colorTableSize && i < 256; ++i) {
            const uint8_t* e = raw.data() + i * (withAlpha ? 4 : 3);
            table[i] = withAlpha ? premulClamp(e[3], e[0], e[1], e[2]) : argb(255, e[0], e[1], e[2]);
        }
    }
    const uint8_t* pixels = raw.data() + tableBytes;
    for (uint32_t y = 0; y < h; ++y) {
        uint32_t* out = reinterpret_cast<uint32_t*>(image.scanLine(static_cast<int>(y)));
        const uint8_t* row = pixels + rowBytes * y;
        for (uint32_t x = 0; x < w; ++x) {
            switch (b.losslessFormat) {
            case 3:
                out[x] = table[row[x]];
                break;
            case 4: {
                uint32_t v = uint32_t(row[2 * x]) << 8 | row[2 * x + 1];
                uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, bl = v & 31;
                out[x] = argb(255, r << 3 | r >> 2, g << 3 | g >> 2, bl << 3 | bl >> 2);
                break;
            }
            default: {
                const uint8_t* p = row + 4 * x;
                out[x] = withAlpha ? premulClamp(p[0], p[1], p[2], p[3]) : argb(255, p[1], p[2], p[3]);
                break;
            }
            }
        }
    }
    return image;
}

} // namespace

QImage decodeJpeg(std::span<const uint8_t> tables, std::span<const uint8_t> data, std::string* error) {
    std::vector<uint8_t> stream;
    if (!tables.empty()) {
        // The tables stream without its end marker, then the image without its start marker.
        std::vector<uint8_t> t = withoutStrayMarkers(tables);
        if (t.size() >= 2 && t[t.size() - 2] == 0xFF && t.back() == 0xD9)
            t.resize(t.size() - 2);
        std::vector<uint8_t> d = withoutStrayMarkers(data);
        size_t skip = (d.size() >= 2 && d[0] == 0xFF && d[1] == 0xD8) ? 2 : 0;
        if (t.empty()) {
            stream = std::move(d);
        } else {
            stream = std::move(t);
            stream.insert(stream.end(), d.begin() + static_cast<std::ptrdiff_t>(skip), d.end());
        }
    } else {
        stream = withoutStrayMarkers(data);
    }
    if (stream.size() < 4) {
        if (error)
            *error = "JPEG data is too short";
        return {};
    }
    jpeg_decompress_struct cinfo{};
    JpegError jerr{};
    cinfo.err = jpeg_std_error(&jerr.base);
    jerr.base.error_exit = jpegErrorExit;
    jerr.base.emit_message = jpegQuiet;
    // Declared before the jump point, so a jump back never skips a destructor.
    QImage image;
    std::vector<uint8_t> row;
    if (setjmp(jerr.jump)) {
        jpeg_destroy_decompress(&cinfo);
        if (error)
            *error = std::string("JPEG data cannot be decoded: ") + jerr.message;
        return {};
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, stream.data(), static_cast<unsigned long>(stream.size()));
    jpeg_read_header(&cinfo, TRUE);
    if (!sizeAllowed(cinfo.image_width, cinfo.image_height, error)) {
        jpeg_destroy_decompress(&cinfo);
        return {};
    }
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    image = QImage(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height),
                   QImage::Format_ARGB32_Premultiplied);
    if (image.isNull() || cinfo.output_components != 3) {
        jpeg_destroy_decompress(&cinfo);
        if (error)
            *error = "JPEG data has an unusual layout";
        return {};
    }
    row.resize(size_t(cinfo.output_width) * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        int y = static_cast<int>(cinfo.output_scanline);
        JSAMPROW rows[1] = {row.data()};
        if (jpeg_read_scanlines(&cinfo, rows, 1) != 1)
            break;
        uint32_t* out = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (JDIMENSION x = 0; x < cinfo.output_width; ++x)
            out[x] =
                0xFF000000u | uint32_t(row[3 * x]) << 16 | uint32_t(row[3 * x + 1]) << 8 | row[3 * x + 2];
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return image;
}

QImage decodeBitmap(const BitmapCharacter& b, std::span<const uint8_t> jpegTables, std::string* error) {
    using E = BitmapCharacter::Encoding;
    if (b.encoding == E::Lossless || b.encoding == E::Lossless2)
        return decodeLossless(b, error);
    std::span<const uint8_t> data = b.data;
    const bool png = startsWith(data, {0x89, 'P', 'N', 'G'});
    const bool gif = startsWith(data, {'G', 'I', 'F', '8'});
    if (png || gif)
        return decodeWithQt(data, error);
    QImage image =
        decodeJpeg(b.encoding == E::JpegWithTables ? jpegTables : std::span<const uint8_t>{}, data, error);
    if (image.isNull() || b.encoding != E::JpegWithAlpha || b.alphaData.empty())
        return image;
    std::vector<uint8_t> alpha;
    const size_t pixels = size_t(image.width()) * image.height();
    if (!inflateExactly(b.alphaData, pixels, &alpha))
        return image; // a broken alpha plane leaves the picture opaque
    for (int y = 0; y < image.height(); ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
        const uint8_t* a = alpha.data() + size_t(y) * image.width();
        for (int x = 0; x < image.width(); ++x) {
            uint32_t v = row[x], av = a[x];
            auto mul = [&](uint32_t c) { return (c * av + 127) / 255; };
            row[x] = av << 24 | mul((v >> 16) & 255) << 16 | mul((v >> 8) & 255) << 8 | mul(v & 255);
        }
    }
    return image;
}

BitmapCache::BitmapCache(std::shared_ptr<const Movie> movie, size_t budget)
    : movie_(std::move(movie)), budget_(budget) {}

BitmapCache::~BitmapCache() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        quit_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    if (worker_.joinable())
        worker_.join();
}

std::shared_ptr<const QImage> BitmapCache::decode(uint16_t id) const {
    if (!movie_)
        return nullptr;
    const BitmapCharacter* b = movie_->get<BitmapCharacter>(id);
    if (!b)
        return nullptr;
    QImage decoded = decodeBitmap(*b, movie_->jpegTables);
    if (decoded.isNull())
        return nullptr;
    return std::make_shared<const QImage>(std::move(decoded));
}

std::shared_ptr<const QImage> BitmapCache::keep(uint16_t id, std::shared_ptr<const QImage> image) {
    if (auto it = images_.find(id); it != images_.end())
        return it->second;
    if (image) {
        const size_t bytes = static_cast<size_t>(image->sizeInBytes());
        if (bytes_ + bytes > budget_) {
            images_.clear();
            bytes_ = 0;
        }
        bytes_ += bytes;
    }
    images_.emplace(id, image);
    return image;
}

std::shared_ptr<const QImage> BitmapCache::get(uint16_t id) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (auto it = images_.find(id); it != images_.end())
            return it->second;
    }
    // Decoded here without the lock: the worker may be decoding another (or this) one meanwhile.
    std::shared_ptr<const QImage> image = decode(id);
    std::lock_guard<std::mutex> guard(lock_);
    return keep(id, std::move(image));
}

void BitmapCache::decodeAhead(const std::vector<uint16_t>& ids) {
    if (ids.empty() || !movie_)
        return;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (quit_)
            return;
        queue_.insert(queue_.end(), ids.begin(), ids.end());
        if (!worker_.joinable())
            worker_ = std::thread([this] { workerLoop(); });
    }
    wake_.notify_all();
}

void BitmapCache::decodeAllAhead() {
    if (!movie_)
        return;
    std::vector<uint16_t> ids;
    for (const auto& [id, c] : movie_->characters())
        if (as<BitmapCharacter>(c.get()))
            ids.push_back(id);
    std::sort(ids.begin(), ids.end());
    decodeAhead(ids);
}

size_t BitmapCache::decodedAhead() {
    std::lock_guard<std::mutex> guard(lock_);
    return decodedAhead_;
}

bool BitmapCache::aheadIdle() {
    std::lock_guard<std::mutex> guard(lock_);
    return queue_.empty() && !busy_;
}

void BitmapCache::workerLoop() {
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        wake_.wait(guard, [&] { return quit_ || !queue_.empty(); });
        if (quit_)
            return;
        const uint16_t id = queue_.front();
        queue_.pop_front();
        if (images_.count(id))
            continue;
        busy_ = true;
        guard.unlock();
        std::shared_ptr<const QImage> image = decode(id);
        guard.lock();
        busy_ = false;
        if (quit_)
            return;
        const size_t bytes = image ? static_cast<size_t>(image->sizeInBytes()) : 0;
        if (aheadBytes_ + bytes > std::min(kMaxAheadBytes, budget_ / 4)) {
            queue_.clear(); // the rest is decoded when drawn
            continue;
        }
        if (images_.count(id) == 0) {
            aheadBytes_ += bytes;
            ++decodedAhead_;
        }
        keep(id, std::move(image));
    }
}

} // namespace spoolmar
