// The "QXAI" waypoint file written out byte by byte from its layout: what the reader puts in each field of
// each node, and the writer giving the same bytes back.
#include "engine/levels/WaypointFile.h"

#include "runtime/BinaryRecord.h"

#include <gtest/gtest.h>

namespace leveltest {
namespace {

using namespace qx;

// An array inside a record: dimension count 1, element count, lower bound 0.
void arrayHeader(rt::BinaryWriter& w, int32_t count)
{
    w.writeI16(1);
    w.writeI32(count);
    w.writeI32(0);
}

// Three node slots: node 0 with lists never sized, node 1 linked to 2 (length 12.5) with 7 in the field the
// engine never sets, node 2 linked twice to 1 (lengths 9.75 and 3); two nodes.
std::vector<uint8_t> threeSlots()
{
    rt::BinaryWriter w;
    w.writeFixedString("QXAI", 4);
    arrayHeader(w, 3);
    for (float f : {0.5f, 1.5f, 2.5f}) w.writeF32(f);
    w.writeI16(0); // neighbours never sized
    w.writeI16(0); // link count
    w.writeI16(0); // the unused field
    w.writeI16(0); // distances never sized
    for (float f : {10.0f, 20.0f, 30.0f}) w.writeF32(f);
    arrayHeader(w, 2);
    w.writeI16(0);
    w.writeI16(2);
    w.writeI16(1);
    w.writeI16(7);
    arrayHeader(w, 2);
    w.writeF32(0);
    w.writeF32(12.5f);
    for (float f : {-1.0f, -2.0f, -3.0f}) w.writeF32(f);
    arrayHeader(w, 3);
    for (int16_t n : {0, 1, 1}) w.writeI16(n);
    w.writeI16(2);
    w.writeI16(0);
    arrayHeader(w, 3);
    for (float f : {0.0f, 9.75f, 3.0f}) w.writeF32(f);
    w.writeI16(2);
    return w.bytes();
}

TEST(WaypointFileLayout, EachFieldOfEachNodeComesFromItsPlace)
{
    const std::vector<uint8_t> bytes = threeSlots();
    const WaypointGraph g = readWaypointGraph(bytes);
    ASSERT_EQ(g.Nodes.size(), 3u);
    EXPECT_EQ(g.NodeCount, 2);
    EXPECT_EQ(g.Nodes[0].Position.x, 0.5f);
    EXPECT_EQ(g.Nodes[0].Position.y, 1.5f);
    EXPECT_EQ(g.Nodes[0].Position.z, 2.5f);
    EXPECT_TRUE(g.Nodes[0].Neighbours.empty());
    EXPECT_TRUE(g.Nodes[0].Distances.empty());
    const WaypointNode& a = g.Nodes[1];
    EXPECT_EQ(a.Position.y, 20.0f);
    EXPECT_EQ(a.Neighbours, (std::vector<int16_t>{0, 2}));
    EXPECT_EQ(a.NeighbourCount, 1);
    EXPECT_EQ(a.Unused, 7);
    EXPECT_EQ(a.Distances, (std::vector<float>{0, 12.5f}));
    const WaypointNode& b = g.Nodes[2];
    EXPECT_EQ(b.Position.z, -3.0f);
    EXPECT_EQ(b.Neighbours, (std::vector<int16_t>{0, 1, 1}));
    EXPECT_EQ(b.NeighbourCount, 2);
    EXPECT_EQ(b.Unused, 0);
    EXPECT_EQ(b.Distances, (std::vector<float>{0, 9.75f, 3.0f}));
    EXPECT_EQ(writeWaypointGraph(g), bytes) << "the writer gives the same bytes back";
}

// The link count may reach the last list element and no further; the node count likewise the last slot.
TEST(WaypointFileLayout, CountsUpToTheLastElementAreAcceptedAndOnePastIsRefused)
{
    std::vector<uint8_t> bytes = threeSlots();
    const size_t nodeCount = bytes.size() - 2;
    bytes[nodeCount] = 3; // node slots 0..2: 3 is past the last
    EXPECT_ANY_THROW(readWaypointGraph(bytes));
    // Node 2's link count (after its position and its neighbour list of three) to 3, past its last link 2.
    bytes = threeSlots();
    const size_t node2 = 4 + 10 + (12 + 2 + 2 + 2 + 2) + (12 + 10 + 4 + 2 + 2 + 10 + 8);
    const size_t linkCount = node2 + 12 + 10 + 6;
    ASSERT_EQ(bytes[linkCount], 2);
    bytes[linkCount] = 3;
    EXPECT_ANY_THROW(readWaypointGraph(bytes));
    bytes[linkCount] = 2;
    EXPECT_NO_THROW(readWaypointGraph(bytes));
}

} // namespace
} // namespace leveltest
