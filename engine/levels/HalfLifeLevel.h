// HalfLifeLevel: the arrays of a Half-Life (version 30) BSP file, and the reader that checks every index.
#pragma once

#include "engine/core/QxTypes.h"
#include "runtime/LoadBudget.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qx {

// The file: a 32-bit version, then 15 (offset, length) pairs of 32-bit integers, offsets from the file start.
//   lump  contents      record   kept as
//   0     entities      text     EntityText (trailing NUL included)
//   1     planes        20 B     normal (3 floats), distance, type (32-bit)
//   2     textures      -        count n, n offsets from the lump start, 40-byte headers at them
//   3     vertexes      12 B     X, Y, Z (X negated after reading)
//   4     visibility    bytes    run-length rows, one per leaf
//   5     nodes         24 B     plane (32-bit), children (2 x 16-bit), box (6 x 16-bit), first face, count (u16)
//   6     texinfo       40 B     S axis + offset, T axis + offset (floats), texture index, flags (32-bit)
//   7     faces         20 B     plane, side (16-bit), first surfedge (32-bit), edge count, texinfo (16-bit),
//                                4 style bytes, lightmap byte offset (32-bit, negative for none)
//   8     lighting      bytes    3 bytes per luxel
//   9     clipnodes     -        not read
//   10    leaves        28 B     contents, vis offset (32-bit), box (6 x 16-bit), first mark surface, count
//                                (u16), 4 ambient bytes
//   11    marksurfaces  2 B      face number (u16)
//   12    edges         4 B      two vertex numbers (u16)
//   13    surfedges     4 B      signed edge number (negative: walked from its second vertex)
//   14    models        64 B     box and origin (9 floats), 4 head nodes, vis leaves, first face, face count
// Counts of face, edge and mark-surface numbers are unsigned 16-bit: maps with more than 32,767 of them
// are common. Children, boxes, plane, side and texinfo indices are signed.
struct HlPlane {
    QX_VECTOR3 Normal;
    float Distance = 0;
    int32_t Type = 0;
};

struct HlFace {
    int16_t PlaneIndex = 0;
    int16_t Side = 0;
    int32_t FirstSurfEdge = 0;
    int16_t EdgeCount = 0;
    int16_t TexInfo = 0;
    std::array<uint8_t, 4> Styles{};
    int32_t LightOffset = -1;
};

struct HlNode {
    int32_t PlaneIndex = 0;
    std::array<int16_t, 2> Children{}; // a negative child -(n + 1) names leaf n
    std::array<int16_t, 3> Mins{};
    std::array<int16_t, 3> Maxs{};
    uint16_t FirstFace = 0;
    uint16_t FaceCount = 0;
};

struct HlLeaf {
    int32_t Contents = 0; // -2 solid
    int32_t VisOffset = -1;
    std::array<int16_t, 3> Mins{};
    std::array<int16_t, 3> Maxs{};
    uint16_t FirstMarkSurface = 0;
    uint16_t MarkSurfaceCount = 0;
    std::array<uint8_t, 4> Ambient{};
};

struct HlTexInfo {
    QX_VECTOR3 S;
    float SOffset = 0;
    QX_VECTOR3 T;
    float TOffset = 0;
    int32_t MipTex = 0;
    int32_t Flags = 0;
};

struct HlEdge {
    std::array<uint16_t, 2> Vertex{};
};

struct HlModel {
    QX_VECTOR3 Mins, Maxs, Origin;
    std::array<int32_t, 4> HeadNodes{};
    int32_t VisLeaves = 0;
    int32_t FirstFace = 0;
    int32_t FaceCount = 0;
};

struct HlMipTex {
    std::string Name; // cut at its first NUL, blank-padded to 16 characters
    int32_t Width = 0;
    int32_t Height = 0;
    std::array<int32_t, 4> Offsets{};
};

struct HalfLifeLevel {
    int32_t Version = 0;
    std::string EntityText;
    std::vector<HlPlane> Planes;
    std::vector<HlMipTex> MipTex;
    std::vector<QX_VECTOR3> Vertexes;
    std::vector<uint8_t> VisData;
    std::vector<HlNode> Nodes;
    std::vector<HlTexInfo> TexInfo;
    std::vector<HlFace> Faces;
    std::vector<uint8_t> Lighting;
    std::vector<HlLeaf> Leaves;
    std::vector<uint16_t> MarkSurfaces;
    std::vector<HlEdge> Edges;
    std::vector<int32_t> SurfEdges;
    std::vector<HlModel> Models;
    // Counts as read (the arrays are dropped by the world build, the counts stay).
    int32_t PlaneCount = 0, VertexCount = 0, NodeCount = 0, TexInfoCount = 0, FaceCount = 0, LeafCount = 0,
            MarkSurfaceCount = 0, EdgeCount = 0, SurfEdgeCount = 0, ModelCount = 0, VisDataSize = 0;
    // Texture names without a NUL inside their 16 bytes (each one logged load error).
    int32_t UncutNames = 0;
};

// What a load may build for each byte of a Half-Life file. Each corner of a face costs about 100 bytes
// (point, vertex, its buffer copy, indices) for the 10 to 12 bytes of surfedge, edge and vertex a real map
// spends on it, and a lightmap about twice its luxels' bytes; a file whose faces all name one edge builds
// 26 bytes per byte. Faces sharing one block of luxels (up to 770 bytes per byte) are what is refused.
inline constexpr rt::ExpansionBound kHalfLifeBound{32, uint64_t(8) << 20};

// Reads a whole Half-Life BSP file. Every lump lies inside the file, every record inside its lump, and
// every index the file holds names an existing record; otherwise qx::Error (code 62 for data past the
// end, 9 for an index out of range) names what is wrong. Vertex X comes back negated. What it keeps is
// charged to the running load (read alone, to kHalfLifeBound): rt::FormatError when it passes it.
HalfLifeLevel readHalfLifeLevel(std::span<const uint8_t> file);

// A 16-byte name field cut at its first NUL (all 16 characters when it has none) and blank-padded to 16.
std::string cutName16(std::span<const uint8_t> field, bool* hadNul = nullptr);

} // namespace qx
