// LandscapeDataFile: the "TERR" record of a landscape's heights, spheres and normals, read and written.
#pragma once

#include "engine/core/QxTypes.h"

#include "runtime/LoadBudget.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace qx {

// What a landscape data record holds after its spheres.
enum CONST_QX_LANDSAVE : int32_t {
    QX_LANDSAVE_HEIGHT = 0,
    QX_LANDSAVE_NORMALHEIGHT = 1,
    QX_LANDSAVE_ALL = 2,
};

namespace LandscapeDataFile {

struct Sphere {
    QX_VECTOR3 Centre;
    float Radius = 0;
};

// One record as it is stored: Heights and Normals hold grid x n x n + 1 entries (the last one zero)
// when the content carries them, and are empty otherwise.
struct Record {
    int32_t ChunksX = 0;
    int32_t ChunksZ = 0;
    std::vector<Sphere> Spheres; // ChunksX x ChunksZ
    int32_t VertsPerSide = 0;
    int32_t Content = QX_LANDSAVE_HEIGHT;
    std::vector<float> Heights;
    std::vector<QX_VECTOR3> Normals;
};

// Reads count bytes at a 0-based position; what lies past the end of the data reads as zeros.
using ByteSource = std::function<std::vector<uint8_t>(uint64_t position, size_t count)>;

// A source over bytes held in memory.
ByteSource spanSource(std::span<const uint8_t> bytes);

// The layout a record must fit to be loaded: how many chunks there are and each one's vertices per side
// (element 0 for chunk 1).
struct Layout {
    std::vector<int32_t> VertsPerSide;
};

enum class ReadStatus { Ok, WrongMagic };

// Chunks a record covers once a 0 in X or Z counts as 1.
int64_t gridChunks(int32_t chunksX, int32_t chunksZ);

// The size of a record as it is read (a 0 in X or Z counting as 1 for the arrays).
uint64_t recordSize(int32_t chunksX, int32_t chunksZ, int32_t n, int32_t content);

// Reads the record at a 0-based position. WrongMagic when the first four bytes are not "TERR"; throws
// qx::Error for a record the layout cannot take (more chunks than it has, another vertex count, negative
// counts, a size beyond 32 bits). Missing bytes at the end read as zeros. What it reads and makes is charged
// to the load running: a record past the budget of its file fails with an out-of-memory error.
ReadStatus read(const ByteSource& source, uint64_t position, const Layout& layout, Record& out);

// The bytes of a record; the caller fills the heights and normals for its content.
std::vector<uint8_t> encode(const Record& record);

// What loading a record may build per byte of its file: the bytes read and the record made of them (2
// bytes per byte), and each vertex written again into its chunk's buffer (40 bytes per height of 4). The
// allowance takes the zeros of a record cut short for a landscape of up to a few hundred thousand vertices.
inline constexpr rt::ExpansionBound kLoadBound{16, 32u << 20};

} // namespace LandscapeDataFile
} // namespace qx
