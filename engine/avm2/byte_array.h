// flash.utils.ByteArray's bytes: a position that reads and writes move, an order for multi-byte
// numbers, and the AMF encoding readObject and writeObject use. Reads past the end throw EOFError 2030.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/avm2/machine.h"
#include "engine/avm2/object.h"

namespace spoolmar::avm2 {

// Bytes one ByteArray may hold (as domain memory may): a script filling one without end is stopped.
inline constexpr size_t kMaxByteArrayBytes = 64u << 20;

struct ByteArrayData final : HostData {
    size_t bytes() const override { return sizeof(*this) + bytes_.capacity(); }

    std::vector<uint8_t> bytes_;
    size_t position_ = 0;
    bool littleEndian_ = false;
    uint32_t objectEncoding_ = 3; // AMF3; 0 for AMF0
};

// The ByteArray `v` is, or nullptr.
ByteArrayData* byteArrayOf(Value v);
// A new, empty ByteArray.
Value newByteArray(Machine& m);
// Throws flash.errors::EOFError 2030.
[[noreturn]] void throwEof(Machine& m);
// Bytes `n` more at the position; EOFError when fewer are left.
const uint8_t* readAt(Machine& m, ByteArrayData& d, size_t n);
// Room for `n` bytes at the position (the array grows, within kMaxByteArrayBytes).
uint8_t* writeAt(Machine& m, ByteArrayData& d, size_t n);

// readObject and writeObject (byte_array_amf.cpp). `owner` is the ByteArray holding `d`, when there
// is one: an externalizable object's readExternal then reads from it, at the object's body.
Value readAmfObject(Machine& m, ByteArrayData& d, Value owner = Value());
void writeAmfObject(Machine& m, ByteArrayData& d, Value v);

} // namespace spoolmar::avm2
