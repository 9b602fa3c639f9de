#include "edge_list.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace spoolmar {

namespace {

// A step between two int32 coordinates needs 33 bits; zigzagged, five bytes of seven bits.
constexpr size_t kMaxNumberBytes = 5;
constexpr size_t kMaxEdgeBytes = 4 * kMaxNumberBytes;
// The encoding buffer of a huge list is let go after it, not kept by the thread.
constexpr size_t kMaxKeptScratch = size_t(1) << 20;

uint64_t zigzag(int64_t v) {
    return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63);
}

int64_t unzigzag(uint64_t u) {
    return static_cast<int64_t>(u >> 1) ^ -static_cast<int64_t>(u & 1);
}

uint8_t* put(uint8_t* at, uint64_t u) {
    if (u < 0x80) { // most steps of real shapes
        *at = static_cast<uint8_t>(u);
        return at + 1;
    }
    do {
        *at++ = static_cast<uint8_t>(u | 0x80);
        u >>= 7;
    } while (u >= 0x80);
    *at++ = static_cast<uint8_t>(u);
    return at;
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

void EdgeList::const_iterator::decode() {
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
        block_->count = o.block_->count;
        block_->bytes = o.block_->bytes;
        block_->end = o.block_->end;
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
    const size_t widest = edges.size() * kMaxEdgeBytes;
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
    if (block_ && block_->capacity >= used + bytes)
        return;
    const size_t held = block_ ? block_->capacity : 0;
    // Appending one at a time grows by half again, so a long list is copied a few times only.
    const size_t capacity = std::max(used + bytes, block_ ? held + held / 2 : used + bytes);
    auto* grown = static_cast<Block*>(std::realloc(block_, sizeof(Block) + capacity));
    if (!grown)
        throw std::bad_alloc();
    if (!block_)
        *grown = Block{0, 0, 0, {}};
    block_ = grown;
    block_->capacity = static_cast<uint32_t>(capacity);
}

void EdgeList::push_back(const Edge& e) {
    reserveBytes(kMaxEdgeBytes);
    uint8_t* at = encode(data() + block_->bytes, e, block_->end);
    block_->bytes = static_cast<uint32_t>(at - data());
    ++block_->count;
    block_->end = e.to;
}

void EdgeList::clear() {
    std::free(block_);
    block_ = nullptr;
}

void EdgeList::shrink_to_fit() {
    if (!block_ || block_->capacity == block_->bytes)
        return;
    if (block_->count == 0)
        return clear();
    if (auto* fitted = static_cast<Block*>(std::realloc(block_, sizeof(Block) + block_->bytes))) {
        block_ = fitted;
        block_->capacity = block_->bytes;
    }
}

size_t EdgeList::heldBytes() const {
    return block_ ? sizeof(Block) + block_->capacity : 0;
}

bool EdgeList::operator==(const EdgeList& o) const {
    if (size() != o.size())
        return false;
    return empty() || (block_->bytes == o.block_->bytes && std::memcmp(data(), o.data(), block_->bytes) == 0);
}

} // namespace spoolmar
