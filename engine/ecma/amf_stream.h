// Bytes of AMF (Action Message Format) in network order: a reader that never reads past its end and
// a writer. AMF3's variable-length 29-bit integers (U29) are here too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace spoolmar::ecma {

// AMF3 integers take 29 bits: these are the values the integer marker holds.
constexpr std::int32_t kAmf3IntegerMin = -(1 << 28);
constexpr std::int32_t kAmf3IntegerMax = (1 << 28) - 1;
constexpr std::uint32_t kAmf3U29Max = (1u << 29) - 1;

class AmfInput {
public:
    explicit AmfInput(std::string_view bytes) : bytes_(bytes) {}

    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return bytes_.size() - pos_; }
    bool atEnd() const { return pos_ >= bytes_.size(); }

    std::optional<std::uint8_t> u8();
    std::optional<std::uint16_t> u16();
    std::optional<std::uint32_t> u32();
    std::optional<double> f64();
    // An unsigned U29 (1 to 4 bytes: three of 7 bits with a continuation bit, a last one of 8).
    std::optional<std::uint32_t> u29();
    std::optional<std::string> bytes(std::size_t count);
    // The bytes not yet read, and a step over some of them (false past the end).
    std::string_view rest() const { return bytes_.substr(pos_); }
    bool skip(std::size_t count) {
        if (remaining() < count)
            return false;
        pos_ += count;
        return true;
    }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

class AmfOutput {
public:
    void u8(std::uint8_t v) { out_ += static_cast<char>(v); }
    void u16(std::uint16_t v);
    void u32(std::uint32_t v);
    void f64(double v);
    // Values up to kAmf3U29Max.
    void u29(std::uint32_t v);
    void bytes(std::string_view b) { out_.append(b); }

    std::size_t size() const { return out_.size(); }
    const std::string& data() const { return out_; }
    std::string take() { return std::move(out_); }

private:
    std::string out_;
};

// The signed value of the 29 bits of an AMF3 integer.
inline std::int32_t amf3Signed(std::uint32_t u29) {
    return (u29 & (1u << 28)) ? static_cast<std::int32_t>(u29) - (1 << 29) : static_cast<std::int32_t>(u29);
}

} // namespace spoolmar::ecma
