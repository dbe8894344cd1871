// QspLevel: the arrays of the engine's own compiled level format (QBSP), and the reader that checks them.
#pragma once

#include "engine/core/QxTypes.h"
#include "engine/platform/gfx/GfxTypes.h"
#include "runtime/LoadBudget.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qx {

// The file: "QBSP", then 12 (offset, record count) pairs of 32-bit integers; the header is 100 bytes.
//   lump  contents       record
//   0     textures       16-bit length + name, 32-bit (unused), 16-bit TextureIndex
//   1     nodes          36 B: two 12-byte records, back child @24, front child @28, plane @32
//   2     leaves         54 B: leaf-face count @42 (16-bit), first leaf face @46 (16-bit), vis offset @50
//   3     planes         16 B: normal, distance, in the file's axes (world (x, y, z) is (x, -z, -y))
//   4     lightmaps      14 B: three factors (32, 32, 16-bit) whose product is the page length, offset
//   5     faces          18 B: nine 16-bit fields; [2] index count, [4] first index, [6] texture record
//   6     vertices       40 B NormalVertex, world axes
//   7     indices        16-bit
//   9     visibility     run-length bytes per leaf
//   10    60 B records   read, never used
//   11    leaf faces     32-bit, low 16 bits used
struct QspTexture {
    std::string Name;
    int32_t Unused = 0;
    int16_t TextureIndex = 0; // replaced by the texture-table slot (0: not found)
};

struct QspNode {
    int32_t Back = 0, Front = 0, Plane = 0; // a child n < 0 names leaf -(n + 1)
};

struct QspLeaf {
    int16_t LeafFaceCount = 0;
    int16_t FirstLeafFace = 0;
    int32_t VisOffset = 0;
};

struct QspPlane {
    QX_VECTOR3 Normal;
    float Distance = 0;
};

struct QspLightmapRecord {
    int32_t Factor1 = 0, Factor2 = 0;
    int16_t Factor3 = 0;
    int32_t Offset = 0;
};

struct QspFace {
    std::array<int16_t, 9> Fields{};
    int16_t indexCount() const { return Fields[2]; }
    int16_t firstIndex() const { return Fields[4]; }
    int16_t texture() const { return Fields[6]; }
};

inline constexpr int32_t kQspPageSide = 256;
inline constexpr size_t kQspPageBytes = size_t(kQspPageSide) * kQspPageSide * 2;

struct QspLevel {
    std::vector<QspTexture> Textures;
    std::vector<QspNode> Nodes;
    std::vector<QspLeaf> Leaves;
    std::vector<QspPlane> Planes;
    std::vector<std::vector<uint8_t>> LightmapPages; // R5G6B5, 512-byte rows
    std::vector<QspFace> Faces;
    std::vector<gfx::NormalVertex> Vertices;
    std::vector<uint16_t> Indices;
    std::vector<uint8_t> Visibility;
    std::vector<std::array<uint8_t, 60>> Lump10;
    std::vector<int32_t> LeafFaces;
};

struct TextureBatch {
    std::vector<uint16_t> Indices;
    int32_t Capacity = 100;
    int32_t Count = 0;
    int32_t Start = 0;
    int16_t TextureIndex = 0;
};

// What a load may build for each byte of a QSP file. A file whose records each own their data builds
// about 4.5 bytes per byte (a 128 KB lightmap page becomes a copy, a 16-bit block, a picture and a
// texture; an index its staging, buffer and batch copies); records sharing a page or an index run are
// legal, and only their total is bounded.
inline constexpr rt::ExpansionBound kQspBound{16, uint64_t(8) << 20};

// Reads a whole QSP file. Every lump's records must lie inside the file (counts are thus capped by the
// file size); a lightmap page must be one whole 256 x 256 page inside the file; each face's indices, each
// index's vertex, each leaf's leaf faces, each leaf face's face, each face's texture record and each node's
// plane and children must exist. Otherwise qx::Error (62 past the end, 9 an index out of range). What it
// keeps is charged to the running load (read alone, to kQspBound): rt::FormatError when it passes it.
QspLevel readQspLevel(std::span<const uint8_t> file);

} // namespace qx
