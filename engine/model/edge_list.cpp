#include "edge_list.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>
#include <stdexcept>

namespace spoolmar {

namespace {

// A step between two int32 coordinates needs 33 bits; zigzagged, five bytes of seven bits.
constexpr size_t kMaxNumberBytes = 5;
constexpr size_t kMaxEdgeBytes = 4 * kMaxNumberBytes;
// Numbers are stored eight bytes at a time: room past the last one's bytes.
constexpr size_t kPutSlack = 8 - 1;
// The encoding buffer of a huge list is let go after it, not kept by the thread.
constexpr size_t kMaxKeptScratch = size_t(1) << 20;

uint64_t zigzag(int64_t v) {
    return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63);
}

int64_t unzigzag(uint64_t u) {
    return static_cast<int64_t>(u >> 1) ^ -static_cast<int64_t>(u & 1);
}

// Writes u (below 2^35) in as many bytes as it takes, storing eight at once: `at` must have
// kPutSlack bytes of room past the number's own.
uint8_t* put(uint8_t* at, uint64_t u) {
    const int n = (std::bit_width(u | 1) + 6) / 7;
    uint64_t v = (u & 0x7F) | (u << 1 & 0x7F00) | (u << 2 & 0x7F0000) | (u << 3 & 0x7F000000) |
                 (u << 4 & 0x7F00000000);
    v |= ((uint64_t(1) << (8 * (n - 1))) - 1) & 0x8080808080; // more follows, on all but the last
    std::memcpy(at, &v, sizeof v);
    return at + n;
}

uint64_t get(const uint8_t*& at) {
    uint64_t u = *at++;
    if (u < 0x80)
        return u;
    u &= 0x7F;
    for (int shift = 7;; shift += 7) {
        const uint64_t b = *at++;
        u |= (b & 0x7F) << shift;
        if (b < 0x80)
            return u;
    }
}

int64_t step(int32_t from, int32_t to) {
    return int64_t(to) - int64_t(from);
}

// Writes an edge stepping from `from`; returns the end of what it wrote.
uint8_t* encode(uint8_t* at, const Edge& e, TwipPoint from) {
    if (!e.curve()) {
        at = put(at, zigzag(step(from.x, e.to.x)) << 1);
        return put(at, zigzag(step(from.y, e.to.y)));
    }
    at = put(at, zigzag(step(from.x, e.control.x)) << 1 | 1);
    at = put(at, zigzag(step(from.y, e.control.y)));
    at = put(at, zigzag(step(e.control.x, e.to.x)));
    return put(at, zigzag(step(e.control.y, e.to.y)));
}

int32_t stepped(int32_t from, int64_t by) {
    return static_cast<int32_t>(static_cast<uint32_t>(from) + static_cast<uint32_t>(by));
}

} // namespace

uint32_t EdgeList::const_iterator::bits(int n) {
    const size_t byte = bit_ >> 3;
    uint64_t word = 0;
    if (byte + 8 <= bytes_) {
        std::memcpy(&word, data_ + byte, 8);
        word = __builtin_bswap64(word); // first byte most significant
    } else {
        for (size_t i = byte; i < bytes_; ++i)
            word |= uint64_t(data_[i]) << (56 - 8 * (i - byte));
    }
    word <<= bit_ & 7;
    bit_ += size_t(n);
    return static_cast<uint32_t>(word >> (64 - n));
}

int32_t EdgeList::const_iterator::signedBits(int n) {
    const uint32_t v = bits(n);
    return static_cast<int32_t>(v << (32 - n)) >> (32 - n);
}

// An edge record as the file holds it: the type and straight flags, four bits of size (two less
// than the bits of each number), then a straight edge's general and vertical flags and steps, or a
// curve's control step and its end's step from the control.
void EdgeList::const_iterator::decodeRecord() {
    const uint32_t head = bits(6);
    const int n = int(head & 0x0F) + 2;
    const TwipPoint from = edge_.to;
    if (head & 0x10) {
        int32_t dx = 0, dy = 0;
        if (bits(1)) {
            dx = signedBits(n);
            dy = signedBits(n);
        } else if (bits(1)) {
            dy = signedBits(n);
        } else {
            dx = signedBits(n);
        }
        edge_.control = {Edge::kStraight, 0};
        edge_.to = {stepped(from.x, dx), stepped(from.y, dy)};
        return;
    }
    const int32_t cx = stepped(from.x, signedBits(n));
    const int32_t cy = stepped(from.y, signedBits(n));
    edge_.setControl({cx, cy});
    const int32_t tx = stepped(cx, signedBits(n));
    edge_.to = {tx, stepped(cy, signedBits(n))};
}

EdgeList::const_iterator EdgeList::begin() const {
    if (!block_)
        return {};
    if (block_->records)
        return const_iterator(data(), block_->bytes, block_->firstBit, block_->count, block_->origin);
    return const_iterator(data(), block_->count, block_->origin);
}

void EdgeList::const_iterator::decodeStep() {
    const TwipPoint from = edge_.to;
    const uint64_t head = get(at_);
    const int32_t x = stepped(from.x, unzigzag(head >> 1));
    const int32_t y = stepped(from.y, unzigzag(get(at_)));
    if (head & 1) {
        edge_.control = {x, y};
        const int32_t tx = stepped(x, unzigzag(get(at_)));
        edge_.to = {tx, stepped(y, unzigzag(get(at_)))};
    } else {
        edge_.control = {Edge::kStraight, 0};
        edge_.to = {x, y};
    }
}

EdgeList::EdgeList(const EdgeList& o) {
    *this = o;
}

EdgeList& EdgeList::operator=(const EdgeList& o) {
    if (this == &o)
        return *this;
    clear();
    if (o.block_ && o.block_->count) {
        reserveBytes(o.block_->bytes);
        std::memcpy(data(), o.data(), o.block_->bytes);
        *block_ = *o.block_;
    }
    return *this;
}

EdgeList& EdgeList::operator=(EdgeList&& o) noexcept {
    if (this != &o) {
        std::free(block_);
        block_ = o.block_;
        o.block_ = nullptr;
    }
    return *this;
}

EdgeList::~EdgeList() {
    std::free(block_);
}

void EdgeList::assign(std::span<const Edge> edges) {
    clear();
    if (edges.empty())
        return;
    // Encoded into a buffer of the widest size first, then kept at the size it took.
    thread_local std::vector<uint8_t> scratch;
    const size_t widest = edges.size() * kMaxEdgeBytes + kPutSlack;
    if (scratch.size() < widest)
        scratch.resize(widest);
    uint8_t* at = scratch.data();
    TwipPoint from;
    for (const Edge& e : edges) {
        at = encode(at, e, from);
        from = e.to;
    }
    const size_t bytes = static_cast<size_t>(at - scratch.data());
    reserveBytes(bytes);
    std::memcpy(data(), scratch.data(), bytes);
    block_->count = static_cast<uint32_t>(edges.size());
    block_->bytes = static_cast<uint32_t>(bytes);
    block_->end = from;
    if (scratch.size() > kMaxKeptScratch)
        std::vector<uint8_t>().swap(scratch);
}

void EdgeList::reserveBytes(size_t bytes) {
    const size_t used = block_ ? block_->bytes : 0;
    const size_t held = capacity();
    if (block_ && held >= used + bytes)
        return;
    // Appending one at a time grows by half again, so a long list is copied a few times only.
    const size_t room = std::max(used + bytes, block_ ? held + held / 2 : used + bytes);
    auto* grown = static_cast<Block*>(std::realloc(block_, sizeof(Block) + room));
    if (!grown)
        throw std::bad_alloc();
    if (!block_)
        *grown = Block{0, 0, 0, 0, {}, {}};
    block_ = grown;
}

void EdgeList::makeSteps() {
    const std::vector<Edge> edges = decoded();
    assign(std::span<const Edge>(edges));
}

void EdgeList::push_back(const Edge& e) {
    if (block_ && block_->records)
        makeSteps();
    // Encoded beside the list, then copied in: the list keeps no room for the eight-byte stores.
    uint8_t buffer[kMaxEdgeBytes + kPutSlack];
    const size_t bytes = static_cast<size_t>(encode(buffer, e, block_ ? block_->end : TwipPoint()) - buffer);
    reserveBytes(bytes);
    std::memcpy(data() + block_->bytes, buffer, bytes);
    uint8_t* at = data() + block_->bytes + bytes;
    block_->bytes = static_cast<uint32_t>(at - data());
    if (block_->count == kMaxEdges)
        throw std::length_error("more edges than an edge list holds");
    ++block_->count;
    block_->end = e.to;
}

void EdgeList::assignRecords(std::span<const uint8_t> records, uint8_t firstBit, uint32_t count,
                             TwipPoint origin, TwipPoint end) {
    clear();
    if (count == 0)
        return;
    reserveBytes(records.size());
    std::memcpy(data(), records.data(), records.size());
    *block_ =
        Block{std::min(count, kMaxEdges), 1, firstBit, static_cast<uint32_t>(records.size()), origin, end};
}

void EdgeList::clear() {
    std::free(block_);
    block_ = nullptr;
}

void EdgeList::shrink_to_fit() {
    if (!block_ || capacity() < block_->bytes + 16) // malloc's granule: nothing to give back
        return;
    if (block_->count == 0)
        return clear();
    if (auto* fitted = static_cast<Block*>(std::realloc(block_, sizeof(Block) + block_->bytes))) {
        block_ = fitted;
    }
}

size_t EdgeList::heldBytes() const {
    return block_ ? malloc_usable_size(block_) : 0;
}

size_t EdgeList::capacity() const {
    // The room malloc gave, which the block does not count itself: a head of a few bytes.
    return block_ ? malloc_usable_size(block_) - sizeof(Block) : 0;
}

bool EdgeList::operator==(const EdgeList& o) const {
    if (size() != o.size())
        return false;
    if (empty())
        return true;
    if (!block_->records && !o.block_->records) // steps are canonical: equal edges, equal bytes
        return block_->bytes == o.block_->bytes && std::memcmp(data(), o.data(), block_->bytes) == 0;
    for (auto a = begin(), b = o.begin(); a != end(); ++a, ++b)
        if (!(*a == *b))
            return false;
    return true;
}

} // namespace spoolmar
