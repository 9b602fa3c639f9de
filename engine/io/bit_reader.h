// Reads the format's little-endian fields and bit fields from a span of bytes, never past its end.
// A read past the end returns zeros and marks the reader failed; callers check failed() once after a
// group of reads (a tag) and report it, so no read depends on an unchecked length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "engine/model/graphics_types.h"

namespace spoolmar {

class BitReader {
public:
    explicit BitReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    bool failed() const { return failed_; }
    void fail() { failed_ = true; }
    size_t position() const { return pos_ - size_t(cacheBits_ / 8); }
    // The bit the next bit field starts at, counted from the first byte's most significant bit.
    size_t bitPosition() const { return pos_ * 8 - size_t(cacheBits_); }
    size_t remaining() const { return failed_ ? 0 : bytes_.size() - position(); }
    bool atEnd() const { return position() >= bytes_.size(); }
    std::span<const uint8_t> bytes() const { return bytes_; }

    // Byte-aligned reads (each first drops any partly read byte).
    uint8_t u8() {
        align();
        if (pos_ + 1 > bytes_.size())
            return overrun();
        return bytes_[pos_++];
    }
    uint16_t u16() {
        align();
        if (pos_ + 2 > bytes_.size())
            return overrun();
        uint16_t v = uint16_t(bytes_[pos_] | bytes_[pos_ + 1] << 8);
        pos_ += 2;
        return v;
    }
    int16_t s16() { return int16_t(u16()); }
    uint32_t u32() {
        align();
        if (pos_ + 4 > bytes_.size())
            return overrun();
        uint32_t v = uint32_t(bytes_[pos_]) | uint32_t(bytes_[pos_ + 1]) << 8 |
                     uint32_t(bytes_[pos_ + 2]) << 16 | uint32_t(bytes_[pos_ + 3]) << 24;
        pos_ += 4;
        return v;
    }
    // 8.8 and 16.16 fixed point.
    double fixed8() { return s16() / 256.0; }
    double fixed16() { return int32_t(u32()) / 65536.0; }
    // Variable-length 32-bit integer (7 bits a byte, at most 5 bytes).
    uint32_t encodedU32() {
        uint32_t v = 0;
        for (int i = 0; i < 5; ++i) {
            uint8_t b = u8();
            v |= uint32_t(b & 0x7F) << (7 * i);
            if (!(b & 0x80))
                break;
        }
        return v;
    }

    // A span of n bytes, or an empty span and failed() when fewer remain.
    std::span<const uint8_t> take(size_t n) {
        align();
        if (n > bytes_.size() - pos_) {
            overrun();
            return {};
        }
        auto s = bytes_.subspan(pos_, n);
        pos_ += n;
        return s;
    }
    std::span<const uint8_t> rest() {
        align();
        return take(bytes_.size() - std::min(pos_, bytes_.size()));
    }
    void skip(size_t n) { take(n); }

    // A null-terminated string (the terminator is consumed); at most maxBytes long.
    std::string string(size_t maxBytes = 1'000'000) {
        align();
        size_t end = pos_;
        while (end < bytes_.size() && bytes_[end] != 0)
            ++end;
        if (end >= bytes_.size() || end - pos_ > maxBytes) {
            overrun();
            pos_ = bytes_.size();
            return {};
        }
        std::string s(reinterpret_cast<const char*>(bytes_.data() + pos_), end - pos_);
        pos_ = end + 1;
        return s;
    }
    // A string of a stated length (no terminator).
    std::string fixedString(size_t length) {
        auto s = take(length);
        return std::string(reinterpret_cast<const char*>(s.data()), s.size());
    }

    // Bit fields, most significant bit first.
    uint32_t ub(int bits) {
        if (bits <= 0)
            return 0;
        if (bits > 32)
            return overrun();
        if (cacheBits_ < bits) {
            refill();
            if (cacheBits_ < bits)
                return overrun();
        }
        uint32_t v = uint32_t(cache_ >> (64 - bits));
        cache_ <<= bits;
        cacheBits_ -= bits;
        return v;
    }
    // True when the next `bits` bits (at most 56) are there; then the unchecked reads below may take them.
    bool has(int bits) {
        if (cacheBits_ < bits)
            refill();
        return cacheBits_ >= bits;
    }
    uint32_t ubUnchecked(int bits) {
        uint32_t v = uint32_t(cache_ >> (64 - bits));
        cache_ <<= bits;
        cacheBits_ -= bits;
        return v;
    }
    int32_t sbUnchecked(int bits) {
        int32_t v = int32_t(ubUnchecked(bits));
        if (bits < 32)
            v = int32_t(uint32_t(v) << (32 - bits)) >> (32 - bits);
        return v;
    }

    int32_t sb(int bits) {
        if (bits <= 0)
            return 0;
        uint32_t v = ub(bits);
        if (bits < 32 && (v & (1u << (bits - 1))))
            v |= ~0u << bits;
        return int32_t(v);
    }
    double fb(int bits) { return sb(bits) / 65536.0; }
    bool flag() { return ub(1) != 0; }
    // Drops the rest of a partly read byte; whole bytes read ahead go back to the byte position.
    void align() {
        pos_ -= size_t(cacheBits_ / 8);
        cache_ = 0;
        cacheBits_ = 0;
    }

    // Composite records of the format.
    Rect rect() {
        align();
        int n = int(ub(5));
        Rect r;
        r.xmin = sb(n);
        r.xmax = sb(n);
        r.ymin = sb(n);
        r.ymax = sb(n);
        align();
        return r;
    }
    Matrix matrix() {
        align();
        Matrix m;
        if (flag()) {
            int n = int(ub(5));
            m.a = fb(n);
            m.d = fb(n);
        }
        if (flag()) {
            int n = int(ub(5));
            m.b = fb(n);
            m.c = fb(n);
        }
        int n = int(ub(5));
        m.tx = sb(n);
        m.ty = sb(n);
        align();
        return m;
    }
    ColorTransform colorTransform(bool withAlpha) {
        align();
        ColorTransform cx;
        bool hasAdd = flag(), hasMul = flag();
        int n = int(ub(4));
        if (hasMul) {
            cx.rMul = sb(n);
            cx.gMul = sb(n);
            cx.bMul = sb(n);
            if (withAlpha)
                cx.aMul = sb(n);
        }
        if (hasAdd) {
            cx.rAdd = sb(n);
            cx.gAdd = sb(n);
            cx.bAdd = sb(n);
            if (withAlpha)
                cx.aAdd = sb(n);
        }
        align();
        return cx;
    }
    RGBA rgb() {
        RGBA c;
        c.r = u8();
        c.g = u8();
        c.b = u8();
        return c;
    }
    RGBA rgba() {
        RGBA c = rgb();
        c.a = u8();
        return c;
    }
    RGBA argb() {
        RGBA c;
        c.a = u8();
        c.r = u8();
        c.g = u8();
        c.b = u8();
        return c;
    }

private:
    uint8_t overrun() {
        failed_ = true;
        pos_ = bytes_.size();
        cache_ = 0;
        cacheBits_ = 0;
        return 0;
    }
    // Loads whole bytes into the bit cache, most significant first, while they fit.
    void refill() {
        if (cacheBits_ <= 56 && bytes_.size() - pos_ >= 8) {
            uint64_t word;
            std::memcpy(&word, bytes_.data() + pos_, 8);
            word = __builtin_bswap64(word); // first byte most significant
            int take = (64 - cacheBits_) / 8;
            cache_ |= word >> cacheBits_;
            cacheBits_ += take * 8;
            pos_ += size_t(take);
            cache_ &= ~uint64_t(0) << (64 - cacheBits_);
            return;
        }
        while (cacheBits_ <= 56 && pos_ < bytes_.size()) {
            cache_ |= uint64_t(bytes_[pos_++]) << (56 - cacheBits_);
            cacheBits_ += 8;
        }
    }

    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
    uint64_t cache_ = 0; // bits not yet read, most significant first
    int cacheBits_ = 0;
    bool failed_ = false;
};

} // namespace spoolmar
