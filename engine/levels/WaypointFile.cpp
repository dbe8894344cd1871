// The "QXAI" waypoint graph file: writer and the reader that distrusts every size in it.
#include "engine/levels/WaypointFile.h"

#include "engine/core/VectorRecord.h"
#include "runtime/BinaryRecord.h"
#include "runtime/Errors.h"

#include <cmath>
#include <string>

namespace qx {

namespace {

// Length of the "QXAI" tag at the start of the file.
constexpr size_t kMagicBytes = 4;
// The smallest node record: a position, two unsized arrays and the two 16-bit fields.
constexpr uint64_t kSmallestNodeBytes = 12 + 2 + 2 + 2 + 2;

// An empty vector is written as a lone dimension count of 0, and the reader turns that back into
// an empty list, so emptiness survives a round trip.
template <typename T, typename WriteOne>
void writeWaypointList(rt::BinaryWriter& out, const std::vector<T>& list, WriteOne writeOne)
{
    if (list.empty()) {
        out.writeI16(0);
        return;
    }
    out.writeI16(1);
    // Count is element count, upper bound + 1; the lower bound written after it is always 0.
    out.writeI32(int32_t(list.size()));
    out.writeI32(0);
    for (const T& item : list)
        writeOne(item);
}

// The element count of the array that starts here: 0 for one never sized.
size_t readWaypointListHeader(rt::BinaryReader& in, uint64_t elementBytes, const char* what)
{
    // A dimension count of 0 is the only way to get back 0 elements; a sized array must have at
    // least one.
    const int16_t dimensions = in.readI16();
    if (dimensions == 0) return 0;
    if (dimensions != 1)
        throw rt::FormatError(std::string(what) + " has " + std::to_string(dimensions) + " dimensions");
    const int32_t count = in.readI32();
    const int32_t lowerBound = in.readI32();
    if (lowerBound != 0)
        throw rt::FormatError(std::string(what) + " starts at " + std::to_string(lowerBound) + ", not 0");
    if (count < 1) throw rt::FormatError(std::string(what) + " has " + std::to_string(count) + " elements");
    // The count is held to the bytes left in the file before any vector is sized by it.
    in.requireRecords(uint64_t(count), elementBytes);
    return size_t(count);
}

// Fields are read in the order the writer's lambda emits them.
WaypointNode readWaypointNode(rt::BinaryReader& in)
{
    WaypointNode node;
    node.Position = readVector3(in);
    const size_t links = readWaypointListHeader(in, 2, "a neighbour list");
    // Each list is charged to the running load before it is allocated.
    rt::chargeLoad(links, sizeof(int16_t));
    node.Neighbours.resize(links);
    for (int16_t& n : node.Neighbours)
        n = in.readI16();
    // The link count is checked only once the whole graph is read, in checkWaypointNode.
    node.NeighbourCount = in.readI16();
    node.Unused = in.readI16();
    const size_t distances = readWaypointListHeader(in, 4, "a distance list");
    rt::chargeLoad(distances, sizeof(float));
    node.Distances.resize(distances);
    for (float& d : node.Distances)
        d = in.readF32();
    return node;
}

// Links must name stored nodes with real lengths, and the link count must fit the lists, since a search
// indexes by them.
void checkWaypointNode(const WaypointNode& node, size_t index, size_t nodeSlots)
{
    const std::string where = "node " + std::to_string(index);
    if (node.Neighbours.size() != node.Distances.size())
        throw rt::FormatError(where + ": " + std::to_string(node.Neighbours.size()) + " links but " +
                              std::to_string(node.Distances.size()) + " distances");
    // Element 0 is never a link, so a list of 5 elements allows a link count from 0 to 4, and
    // empty lists allow only 0.
    const size_t upper = node.Neighbours.empty() ? 0 : node.Neighbours.size() - 1;
    if (node.NeighbourCount < 0 || size_t(node.NeighbourCount) > upper)
        throw rt::FormatError(where + ": link count " + std::to_string(node.NeighbourCount) + " outside its lists");
    // Every element past 0 is checked, including those beyond NeighbourCount, because a search
    // later adds links there.
    for (size_t k = 1; k < node.Neighbours.size(); ++k) {
        const int16_t n = node.Neighbours[k];
        // Node 0 is not a node, so a link must name a slot from 1 to nodeSlots - 1.
        if (n < 1 || size_t(n) >= nodeSlots)
            throw rt::FormatError(where + ": link to node " + std::to_string(n) + ", which is not stored");
        const float d = node.Distances[k];
        // NaN, infinities and negative lengths are all refused.
        if (!std::isfinite(d) || d < 0)
            throw rt::FormatError(where + ": link " + std::to_string(k) + " has no valid length");
    }
}

} // namespace

std::vector<uint8_t> writeWaypointGraph(const WaypointGraph& graph)
{
    rt::BinaryWriter out;
    // The tag is the first 4 bytes; NodeCount, written last, is the file's final 2 bytes.
    out.writeFixedString("QXAI", kMagicBytes);
    writeWaypointList(out, graph.Nodes, [&out](const WaypointNode& node) {
        writeVector3(out, node.Position);
        writeWaypointList(out, node.Neighbours, [&out](int16_t n) { out.writeI16(n); });
        out.writeI16(node.NeighbourCount);
        out.writeI16(node.Unused);
        writeWaypointList(out, node.Distances, [&out](float d) { out.writeF32(d); });
    });
    out.writeI16(graph.NodeCount);
    return out.bytes();
}

WaypointGraph readWaypointGraph(std::span<const uint8_t> bytes)
{
    rt::BinaryReader in(bytes);
    // The tag is tested before any budget is opened or anything is built.
    if (in.readFixedString(kMagicBytes) != "QXAI") throw rt::FormatError("the magic is not QXAI");
    rt::LoadBudget budget("waypoint graph", bytes.size(), kWaypointBound);
    WaypointGraph graph;
    // Each node takes at least 20 bytes (a 12-byte position, two empty-array markers and two
    // 16-bit fields), so a count whose nodes cannot fit the file is refused here.
    const size_t slots = readWaypointListHeader(in, kSmallestNodeBytes, "the node array");
    // The node structs are charged against the file's size before the vector is reserved.
    budget.charge(slots, sizeof(WaypointNode));
    graph.Nodes.reserve(slots);
    for (size_t i = 0; i < slots; ++i)
        graph.Nodes.push_back(readWaypointNode(in));
    graph.NodeCount = in.readI16();
    const size_t upper = graph.Nodes.empty() ? 0 : graph.Nodes.size() - 1;
    // Slot 0 holds no node, so NodeCount ranges from 0 to slots - 1; with no slots it must be 0.
    if (graph.NodeCount < 0 || size_t(graph.NodeCount) > upper)
        throw rt::FormatError("node count " + std::to_string(graph.NodeCount) + " but " + std::to_string(upper) +
                              " node slots");
    // Nodes are checked after all are read, when the number of slots their links may name is
    // known.
    for (size_t i = 0; i < graph.Nodes.size(); ++i)
        checkWaypointNode(graph.Nodes[i], i, graph.Nodes.size());
    return graph;
}

} // namespace qx
