// Decoding the bitmaps of a movie into premultiplied ARGB32 images: JPEG (with the movie's JPEGTables
// for DefineBits), PNG and GIF data of DefineBitsJPEG2/3, JPEG3's alpha plane, and the lossless
// formats (colour-mapped, 15-bit, 24/32-bit; DefineBitsLossless2 is premultiplied already).
// Every size is checked against the bitmap limits before anything is allocated.
#pragma once

#include <QImage>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/model/character.h"

namespace spoolmar {

// The decoded image, or a null image with the reason in *error.
QImage decodeBitmap(const BitmapCharacter& bitmap, std::span<const uint8_t> jpegTables,
                    std::string* error = nullptr);

// A JPEG stream (optionally preceded by a tables-only stream) decoded with libjpeg.
QImage decodeJpeg(std::span<const uint8_t> tables, std::span<const uint8_t> data,
                  std::string* error = nullptr);

// Bitmaps decoded ahead on a worker thread (decodeAhead) or, when not ready, when first drawn, and
// kept per character id. get() never waits for the worker: a bitmap it has not reached yet is decoded
// by the caller. Safe to call from several threads.
class BitmapCache {
public:
    // Decoded pixels kept at once: past this the cache starts over (images in use stay alive with
    // their users), so a movie of many huge bitmaps cannot hold them all.
    static constexpr size_t kMaxDecodedBytes = size_t(512) << 20;
    // What decoding ahead may fill: it stops there, leaving the rest to be decoded when drawn.
    static constexpr size_t kMaxAheadBytes = kMaxDecodedBytes / 4;

    // `budget`: the decoded pixels kept at once (kMaxDecodedBytes unless a caller wants fewer).
    explicit BitmapCache(std::shared_ptr<const class Movie> movie, size_t budget = kMaxDecodedBytes);
    ~BitmapCache();
    BitmapCache(const BitmapCache&) = delete;
    BitmapCache& operator=(const BitmapCache&) = delete;

    std::shared_ptr<const QImage> get(uint16_t id);
    // Queues these bitmaps (in this order) for the worker, which starts on the first call.
    void decodeAhead(const std::vector<uint16_t>& ids);
    // Every bitmap of the movie's dictionary, in id order.
    void decodeAllAhead();
    // Bitmaps the worker decoded and kept; and whether it has nothing left to do.
    size_t decodedAhead();
    bool aheadIdle();

private:
    std::shared_ptr<const QImage> decode(uint16_t id) const;
    // Under lock_: keeps `image` unless another decode of the id came first; returns what is kept.
    std::shared_ptr<const QImage> keep(uint16_t id, std::shared_ptr<const QImage> image);
    void workerLoop();

    std::shared_ptr<const Movie> movie_;
    size_t budget_;
    size_t bytes_ = 0;
    std::mutex lock_;
    std::condition_variable wake_;
    std::unordered_map<uint16_t, std::shared_ptr<const QImage>> images_; // null: could not decode
    std::deque<uint16_t> queue_;
    std::thread worker_;
    size_t aheadBytes_ = 0, decodedAhead_ = 0;
    bool busy_ = false, quit_ = false;
};

} // namespace spoolmar
