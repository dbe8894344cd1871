// The waypoint graph and its "QXAI" file.
//
// Little-endian, fields one after another with no gaps. An array is an i16 dimension count 1, an i32
// element count (upper bound + 1) and an i32 lower bound 0, then its elements; an array that was never
// sized is the dimension count 0 alone.
//
// | field      | type                   | meaning                                                        |
// |------------|------------------------|----------------------------------------------------------------|
// | magic      | 4 chars                | "QXAI"                                                         |
// | Nodes      | array of node records  | index 0 and any spare slots included                           |
// | NodeCount  | i16                    | nodes 1 to NodeCount; the last two bytes                       |
//
// A node record:
// | Position       | 3 x f32          | x, y, z                                                    |
// | Neighbours     | array of i16     | node numbers; element 0 is never a link                    |
// | NeighbourCount | i16              | links made by the graph build (a search adds one after)    |
// | (unused)       | i16              | 0 as the engine writes it, carried unchanged               |
// | Distances      | array of f32     | length of each link, parallel to Neighbours                |
#pragma once

#include "engine/core/QxTypes.h"
#include "runtime/LoadBudget.h"

#include <cstdint>
#include <span>
#include <vector>

namespace qx {

struct WaypointNode {
    QX_VECTOR3 Position;
    std::vector<int16_t> Neighbours; // empty: never sized
    int16_t NeighbourCount = 0;
    int16_t Unused = 0;
    std::vector<float> Distances; // parallel to Neighbours
};

struct WaypointGraph {
    std::vector<WaypointNode> Nodes; // empty: never sized
    int16_t NodeCount = 0;
};

std::vector<uint8_t> writeWaypointGraph(const WaypointGraph& graph);

// What reading a graph may build for each byte of its file: the smallest node record (20 bytes) becomes a
// 64-byte node, links and distances keep their size; nothing in the file is shared.
inline constexpr rt::ExpansionBound kWaypointBound{4, uint64_t(1) << 20};

// The graph of a whole file, magic included, held to kWaypointBound. Throws rt::FormatError naming the
// fault when an array does not fit the file, a count or bound is out of range, a link names no node, a
// distance is not a length, or the node count exceeds the nodes stored.
WaypointGraph readWaypointGraph(std::span<const uint8_t> bytes);

} // namespace qx
