// The "QXAI" waypoint file written out byte by byte from its layout: what the reader puts in each field of
// each node, and the writer giving the same bytes back; and the link rules at their boundary values.
#include "LevelTestSupport.h"

#include "engine/levels/AI8.h"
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

class WaypointLinks : public LevelTest {};

// A link needs a distance below the search radius and a drop below the altitude limit; the limits
// themselves refuse it. Climbing is never refused.
TEST_F(WaypointLinks, EachLimitItselfRefusesTheLink)
{
    const struct {
        QX_VECTOR3 b;
        float radius, drop;
        bool aToB, bToA;
        const char* what;
    } cases[] = {
        {{40, 0, 0}, 40, 50, false, false, "a distance equal to the radius"},
        {{39.99f, 0, 0}, 40, 50, true, true, "a distance just below the radius"},
        {{0, 30, 0}, 60, 30, true, false, "a drop equal to the limit"},
        {{0, 29.99f, 0}, 60, 30, true, true, "a drop just below the limit"},
    };
    for (const auto& c : cases) {
        AI8 ai;
        ai.SetFindPathParameters(c.radius, c.drop);
        ai.AddNode({0, 0, 0});
        ai.AddNode(c.b);
        ai.CreateAIGraph();
        EXPECT_EQ(ai.Nodes[1].NeighbourCount, c.aToB ? 1 : 0) << c.what;
        EXPECT_EQ(ai.Nodes[2].NeighbourCount, c.bToA ? 1 : 0) << c.what;
    }
}

} // namespace
} // namespace leveltest
