// Quake3Level: the arrays of a Quake 3 (IBSP) level file, and the reader that checks every lump.
#pragma once

#include "engine/core/QxTypes.h"
#include "runtime/LoadBudget.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qx {

// The file: "IBSP", a 32-bit version (not tested), then 17 (offset, length) pairs of 32-bit integers.
//   lump  contents      record   kept as
//   0     entities      text     EntityText (trailing NUL included)
//   1     shaders       72 B     name (64 bytes), surface flags, content flags
//   2     planes        16 B     normal, distance (file coordinates)
//   3     nodes         36 B     plane, front, back child, box (6 x 32-bit)
//   4     leafs         48 B     cluster, area, box, first leafface, count, first leafbrush, count
//   5     leaffaces     4 B      face number
//   7     models        40 B     box (6 floats), first face, count, first brush, count
//   10    vertexes      44 B     position (X negated after reading), surface s t, lightmap s t, normal, RGBA
//   11    meshverts     4 B      offsets from a face's first vertex
//   13    faces         104 B    shader, effect, type, vertex range, meshvert range, lightmap, ..., patch size
//   14    lightmaps     bytes    128 x 128 RGB pages of 49,152 bytes
//   16    visdata       bytes    cluster count, row size, then count x row size bytes
// Lumps 6, 8, 9, 12 and 15 are not read.
struct Q3Shader {
    std::string Name; // 64 characters as stored
    int32_t SurfaceFlags = 0; // replaced by the engine shader index (or -1) by the world build
    int32_t ContentFlags = 0;
};

struct Q3Plane {
    QX_VECTOR3 Normal;
    float Distance = 0;
};

struct Q3Node {
    int32_t Plane = 0;
    std::array<int32_t, 2> Children{}; // front, back; a negative child -(n + 1) names leaf n
    std::array<int32_t, 3> Mins{}, Maxs{};
};

struct Q3Leaf {
    int32_t Cluster = 0;
    int32_t Area = 0;
    std::array<int32_t, 3> Mins{}, Maxs{};
    int32_t FirstLeafFace = 0, LeafFaceCount = 0;
    int32_t FirstLeafBrush = 0, LeafBrushCount = 0;
};

struct Q3Model {
    QX_VECTOR3 Mins, Maxs;
    int32_t FirstFace = 0, FaceCount = 0, FirstBrush = 0, BrushCount = 0;
};

struct Q3Vertex {
    QX_VECTOR3 Position;
    std::array<float, 2> Surface{}, Lightmap{};
    QX_VECTOR3 Normal;
    std::array<uint8_t, 4> Colour{};
};

struct Q3Face {
    int32_t Shader = 0, Effect = 0, Type = 0;
    int32_t FirstVertex = 0, VertexCount = 0, FirstMeshVert = 0, MeshVertCount = 0;
    int32_t Lightmap = -1;
    std::array<int32_t, 2> LightmapStart{}, LightmapSize{};
    QX_VECTOR3 LightmapOrigin, LightmapS, LightmapT, Normal;
    std::array<int32_t, 2> PatchSize{}; // control points across and down (type 2)
};

struct Quake3Level {
    int32_t Version = 0;
    std::string EntityText;
    std::vector<Q3Shader> Shaders;
    std::vector<Q3Plane> Planes;
    std::vector<Q3Node> Nodes;
    std::vector<Q3Leaf> Leafs;
    std::vector<int32_t> LeafFaces;
    std::vector<Q3Model> Models;
    std::vector<Q3Vertex> Vertexes;
    std::vector<int32_t> MeshVerts;
    std::vector<Q3Face> Faces;
    std::vector<uint8_t> Lighting;
    int32_t ClusterCount = 0;
    int32_t ClusterRowSize = 0;
    std::vector<uint8_t> VisBytes;
    int32_t VisLumpLength = 0;
};

inline constexpr size_t kQ3LightmapPageBytes = 128 * 128 * 3;

// What a load may build for each byte of a Quake 3 file, at a curve subdivision level (0 to 4): see the
// figures at kQuake3Factor. Each level multiplies what a patch builds by four.
rt::ExpansionBound quake3Bound(int32_t curveLevel);

// Reads a whole Quake 3 level file. Every lump must lie inside the file (qx::Error 62 names the one that
// does not); counts are whole records of their lumps, so they never exceed what the file holds. The
// visibility header is read only when its lump holds it and its rows fit inside the lump; otherwise the
// level has no visibility data (ClusterCount 0). Indices between records are not checked here: the world
// build checks each face it uses. Vertex X comes back negated. What it keeps is charged to the running
// load (read alone, to the bound of level 0): rt::FormatError when it passes it.
Quake3Level readQuake3Level(std::span<const uint8_t> file);

} // namespace qx
