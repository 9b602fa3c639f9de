// The compact edge list: every edge comes back as it went in, whatever its coordinates, built by
// appending, at once, or from a file's edge records; copies and moves keep the edges; small steps take
// a byte a number.
#include <gtest/gtest.h>

#include <climits>

#include "engine/model/edge_list.h"

using namespace spoolmar;

namespace {

Edge line(int32_t x, int32_t y) {
    return Edge{{}, {x, y}, false};
}
Edge curve(int32_t cx, int32_t cy, int32_t x, int32_t y) {
    return Edge{{cx, cy}, {x, y}, true};
}

} // namespace

TEST(EdgeList, EdgesComeBackAsTheyWentIn) {
    struct Case {
        const char* name;
        std::vector<Edge> edges;
    };
    const std::vector<Case> cases = {
        {"one line", {line(100, 0)}},
        {"lines and curves", {line(100, 0), curve(150, 50, 100, 100), line(0, 100), line(0, 0)}},
        {"negative steps", {line(-5, -7), curve(-300, 20, -1, -1), line(-64, 64)}},
        {"the widest steps",
         {line(INT32_MAX, INT32_MIN), line(INT32_MIN, INT32_MAX),
          curve(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN)}},
        {"a control beside the straight marker",
         {curve(Edge::kStraight + 1, 3, 0, 0), line(Edge::kStraight, 0)}},
        {"steps across byte widths", {line(63, -64), line(63 + 8191, -64 - 8192), line(1 << 20, -(1 << 27))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EdgeList appended;
        for (const Edge& e : c.edges)
            appended.push_back(e);
        EdgeList assigned;
        assigned.assign(c.edges.begin(), c.edges.end());
        EXPECT_EQ(appended.decoded(), c.edges);
        EXPECT_EQ(assigned.decoded(), c.edges);
        EXPECT_EQ(appended.size(), c.edges.size());
        EXPECT_EQ(appended.endPoint(), c.edges.back().to);
        EXPECT_TRUE(appended == assigned);
        appended.shrink_to_fit();
        EXPECT_EQ(appended.decoded(), c.edges);
    }
}

TEST(EdgeList, CopiesMovesAndComparisons) {
    const EdgeList a = {line(10, 0), curve(20, 5, 30, 0)};
    EdgeList b = a;
    EXPECT_TRUE(b == a);
    b.push_back(line(0, 0));
    EXPECT_FALSE(b == a);
    EXPECT_EQ(a.size(), 2u); // the copy has its own edges
    EdgeList moved = std::move(b);
    EXPECT_EQ(moved.size(), 3u);
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(b.heldBytes(), 0u);
    moved = a;
    EXPECT_TRUE(moved == a);
    moved = {};
    EXPECT_TRUE(moved.empty());
    EXPECT_TRUE(moved == EdgeList());
    // A curve whose control lies on the line is still a curve.
    EXPECT_FALSE(EdgeList({line(20, 0)}) == EdgeList({curve(10, 0, 20, 0)}));
}

TEST(EdgeList, SmallStepsTakeAByteANumber) {
    // 1,000 lines of steps of 20 twips at most: two numbers of one byte each per line.
    std::vector<Edge> edges;
    for (int i = 1; i <= 1000; ++i)
        edges.push_back(i % 2 ? line(10 * i, 10 * (i - 1)) : line(10 * (i - 1), 10 * i));
    EdgeList list;
    list.assign(edges.begin(), edges.end());
    EXPECT_GE(list.heldBytes(), 2000u);
    EXPECT_LE(list.heldBytes(), 2000u + 32);
    // Appended one at a time, the spare room (up to half again) is given back by shrink_to_fit, but
    // for what malloc keeps of a block it shrinks (less than its smallest chunk).
    EdgeList grown;
    for (const Edge& e : edges)
        grown.push_back(e);
    grown.shrink_to_fit();
    EXPECT_EQ(grown.decoded(), edges);
    EXPECT_LE(grown.heldBytes(), list.heldBytes() + 32);
}

TEST(EdgeList, FileRecordsReadInPlaceAndTakeMoreEdges) {
    // Two straight records of 4-bit steps from (10, 20): 11 0010 0 0 0101 (x +5), then
    // 11 0010 0 1 1101 (y -3); the second case has three other bits before them.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint8_t firstBit;
    };
    const std::vector<Case> cases = {
        {"from a byte's first bit", {0xC8, 0x5C, 0x9D}, 0},
        {"from its fourth", {0xB9, 0x0B, 0x93, 0xA0}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EdgeList list;
        list.assignRecords(c.bytes, c.firstBit, 2, {10, 20}, {15, 17});
        EXPECT_EQ(list.decoded(), (std::vector<Edge>{line(15, 20), line(15, 17)}));
        EXPECT_EQ(list.endPoint(), (TwipPoint{15, 17}));
        EXPECT_TRUE(list == EdgeList({line(15, 20), line(15, 17)}));
        list.push_back(line(10, 20));
        EXPECT_EQ(list.decoded(), (std::vector<Edge>{line(15, 20), line(15, 17), line(10, 20)}));
    }
}
