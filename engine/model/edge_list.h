// The edges of one outline path, and the compact list that holds them: each edge as variable-width
// deltas from the point before (as movie files store them), so a shape's model stays near the size of
// its records. Lists are read in order, decoding as they go; they are built by appending.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <span>
#include <vector>

#include "graphics_types.h"

namespace spoolmar {

// A point of an outline in whole twips, as movie files store them: half the size of a Point, which
// it reads as. Made from a Point (a morph's or a drawing script's), it is rounded to the nearest twip
// and held to +-2^30.
struct TwipPoint {
    int32_t x = 0, y = 0;
    constexpr TwipPoint() = default;
    constexpr TwipPoint(int32_t px, int32_t py) : x(px), y(py) {}
    TwipPoint(Point p) : x(rounded(p.x)), y(rounded(p.y)) {}
    operator Point() const { return {double(x), double(y)}; }
    bool operator==(const TwipPoint&) const = default;

private:
    static int32_t rounded(double v) {
        constexpr double kLimit = 1 << 30;
        if (!(v > -kLimit)) // NaN too
            return v == v ? -(1 << 30) : 0;
        return v < kLimit ? static_cast<int32_t>(std::lround(v)) : (1 << 30);
    }
};

// One edge: a straight line or a quadratic Bezier from the previous point to `to`. A straight edge
// has no control point: its control holds a marker no twip position takes.
struct Edge {
    static constexpr int32_t kStraight = INT32_MIN;

    TwipPoint control{kStraight, 0}; // curves only
    TwipPoint to;

    constexpr Edge() = default;
    constexpr Edge(TwipPoint c, TwipPoint end, bool isCurve = false)
        : control(isCurve ? c : straight()), to(end) {}
    bool curve() const { return control.x != kStraight; }
    // Makes the edge a curve through `c` (held off the marker).
    void setControl(TwipPoint c) { control = {c.x == kStraight ? kStraight + 1 : c.x, c.y}; }
    bool operator==(const Edge&) const = default;

private:
    static constexpr TwipPoint straight() { return {kStraight, 0}; }
};

// Edges in one heap block: a small head (count, bytes used, where the edges start and
// end) and the encoded edges, in one of two forms:
// - the edge records of a movie file, bit for bit as the file holds them (a shape read from a file
//   keeps them so, at the size of the file's own records);
// - steps appended one edge at a time (drawn, placed or interpolated shapes): zigzag LEB128
//   numbers, the first the x step with the curve flag in its low bit, then the y step; a curve gives
//   the control's steps, then the end's from the control.
// An empty list holds no block at all: a list is the size of a pointer.
class EdgeList {
public:
    // Edges one list holds at most.
    static constexpr uint32_t kMaxEdges = (uint32_t(1) << 28) - 1;

    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = Edge;
        using difference_type = std::ptrdiff_t;
        using pointer = const Edge*;
        using reference = const Edge&;

        const_iterator() = default;
        const Edge& operator*() const { return edge_; }
        const Edge* operator->() const { return &edge_; }
        const_iterator& operator++() {
            if (--left_ > 0)
                decode();
            return *this;
        }
        void operator++(int) { ++*this; }
        bool operator==(const const_iterator& o) const { return left_ == o.left_; }

    private:
        friend class EdgeList;
        const_iterator(const uint8_t* at, uint32_t left, TwipPoint origin) : at_(at), left_(left) {
            edge_.to = origin;
            if (left_ > 0)
                decode();
        }
        const_iterator(const uint8_t* records, size_t bytes, uint8_t firstBit, uint32_t left,
                       TwipPoint origin)
            : data_(records), bit_(firstBit), bytes_(bytes), left_(left), records_(true) {
            edge_.to = origin;
            if (left_ > 0)
                decode();
        }
        void decode() { records_ ? decodeRecord() : decodeStep(); }

        void decodeStep();
        void decodeRecord();
        uint32_t bits(int n); // of the file's records, most significant first
        int32_t signedBits(int n);

        const uint8_t* at_ = nullptr;
        const uint8_t* data_ = nullptr; // the file's records: bit_ counts from here up to bytes_
        size_t bit_ = 0, bytes_ = 0;
        uint32_t left_ = 0;
        bool records_ = false;
        Edge edge_;
    };
    using value_type = Edge;

    EdgeList() = default;
    EdgeList(std::initializer_list<Edge> edges) {
        assign(std::span<const Edge>(edges.begin(), edges.size()));
    }
    EdgeList(const EdgeList& o);
    EdgeList(EdgeList&& o) noexcept : block_(o.block_) { o.block_ = nullptr; }
    EdgeList& operator=(const EdgeList& o);
    EdgeList& operator=(EdgeList&& o) noexcept;
    EdgeList& operator=(std::initializer_list<Edge> edges) {
        assign(std::span<const Edge>(edges.begin(), edges.size()));
        return *this;
    }
    ~EdgeList();

    size_t size() const { return block_ ? block_->count : 0; }
    bool empty() const { return block_ == nullptr || block_->count == 0; }
    const_iterator begin() const;
    const_iterator end() const { return {}; }
    // Where the last edge ends (the list must not be empty): kept in the head, so it costs no walk.
    TwipPoint endPoint() const { return block_->end; }
    // The edges as a plain vector, for code that needs them at random.
    std::vector<Edge> decoded() const { return {begin(), end()}; }

    void push_back(const Edge& e);
    // Replaces the edges, in one block of the exact size.
    void assign(std::span<const Edge> edges);
    template <class It> void assign(It first, It last) {
        if constexpr (std::contiguous_iterator<It>) {
            assign(std::span<const Edge>(std::to_address(first), static_cast<size_t>(last - first)));
        } else {
            const std::vector<Edge> edges(first, last);
            assign(std::span<const Edge>(edges));
        }
    }
    // Replaces the edges with `count` edge records of a movie file, from bit `firstBit` (0..7) of
    // `records`, stepping from `origin` and ending at `end`. The records must have been read through
    // already: they are decoded again without checks.
    void assignRecords(std::span<const uint8_t> records, uint8_t firstBit, uint32_t count, TwipPoint origin,
                       TwipPoint end);
    void clear();
    // Lets go of room kept for appending.
    void shrink_to_fit();
    // What the list holds on the heap.
    size_t heldBytes() const;

    bool operator==(const EdgeList& o) const;

private:
    struct Block {
        uint32_t count : 28;   // up to kMaxEdges
        uint32_t records : 1;  // the file's edge records, else steps
        uint32_t firstBit : 3; // records: where the first starts in the first byte
        uint32_t bytes;
        TwipPoint origin; // where the first edge steps from
        TwipPoint end;    // the last edge's end, where the next edge steps from
    };
    void makeSteps();        // records turned into steps, so more can be appended
    size_t capacity() const; // bytes of edges the block has room for
    uint8_t* data() const { return reinterpret_cast<uint8_t*>(block_ + 1); }
    void reserveBytes(size_t bytes);

    Block* block_ = nullptr;
};

} // namespace spoolmar
