// Landscape8 water grid: the per-chunk water meshes over the cells below the water, and the grid points' raise.
#include "engine/landscape/Landscape8.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/landscape/LandscapeMesh.h"
#include "engine/mesh/DxMesh.h"
#include "runtime/Rounding.h"

#include <cmath>
#include <cstring>

namespace qx {

namespace {

// The most grid points kept (16 bytes each); nothing reads more than the raise touches.
constexpr double kMaxGridPoints = double(1 << 24);

std::shared_ptr<DxMesh> waterMesh(const std::vector<NormalVertex>& vertices, int32_t count,
                                  const std::vector<uint16_t>& indices)
{
    const int32_t faces = int32_t(indices.size() / 3);
    // A chunk with no cell under water gets a null mesh.
    if (faces == 0) return nullptr;
    return LandscapeMesh::filled(engineState().device.Device3D, faces, vertices, count, indices);
}

} // namespace

void Landscape8::BuildHeightGrid(int32_t step, float altitude)
{
    LandscapeWater& w = State.Water;
    if (step <= 0 || step > 256)
        throw Error(QX_ERR_INVALID_CALL, "Landscape8.BuildHeightGrid", "the grid step must be 1 to 256");
    // Example: step 8 over a 2 x 1 grid gives 32*2*1*32 + 1 = 2049 points.
    const double points = rt::roundHalfEven(256.0 / step * w.GridChunksX * w.GridChunksZ * 256.0 / step) + 1;
    if (points > kMaxGridPoints) throw Error(QX_ERR_OUT_OF_MEMORY, "Landscape8.BuildHeightGrid", "Out of memory");
    // Vertices per side of each water mesh. Example: step 8 gives 33, while step 1 gives 257,
    // whose 66049 vertices exceed 16-bit indices and are rejected.
    const int32_t e = int32_t(rt::roundHalfEven(256.0 / step + 1));
    if (e * e > 65536) throw Error(QX_ERR_OVERFLOW, "Landscape8.BuildHeightGrid", "too many vertices for a water mesh");
    // Every check comes before any state changes.
    w.GridBuilt = true;
    w.Altitude = altitude;
    w.GridStep = step;
    w.GridPoints.assign(static_cast<size_t>(points), {});
    const float s = float(step);
    // Chunks are numbered row by row as the creators build them, so a grid of any shape is covered.
    for (int32_t b = 0; b < w.GridChunksZ; ++b) {
        for (int32_t a = 0; a < w.GridChunksX; ++a) {
            LandscapeChunk& c = chunk(b * w.GridChunksX + a + 1);
            // Positions are local, starting from 0, with normals pointing down and UVs running
            // 0..1 over the chunk.
            c.WaterVertices.assign(static_cast<size_t>(e * e + 1), NormalVertex{});
            for (int32_t row = 0; row < e; ++row) {
                for (int32_t col = 0; col < e; ++col) {
                    NormalVertex& v = c.WaterVertices[static_cast<size_t>(row * e + col)];
                    v = {float(col) * s, 0, float(row) * s, 0, -1, 0, float(col) / float(e - 1), float(row) / float(e - 1), 0, 0};
                }
            }
            std::vector<uint16_t> indices;
            for (int32_t row = 0; row + 1 < e; ++row) {
                for (int32_t col = 0; col + 1 < e; ++col) {
                    const float ground = GetHeight(c.Origin.x + float(col) * s + s / 2, c.Origin.z + float(row) * s + s / 2);
                    // A cell gets water when the ground at its centre lies below altitude + 10; a
                    // NaN ground height also counts. Example: altitude 50 covers centres below 60.
                    if (!(altitude + 10 > ground)) continue;
                    const auto v = static_cast<uint16_t>(row * e + col), n = static_cast<uint16_t>(e);
                    // Two triangles per cell: (v, v+1, v+e) and (v+e+1, v+e, v+1).
                    indices.insert(indices.end(), {v, uint16_t(v + 1), uint16_t(v + n), uint16_t(v + n + 1), uint16_t(v + n),
                                                   uint16_t(v + 1)});
                }
            }
            c.WaterMesh = waterMesh(c.WaterVertices, e * e, indices);
        }
    }
}

void Landscape8::RaiseHeightGrid(float X, float Z, float value)
{
    LandscapeWater& w = State.Water;
    if (!w.GridBuilt || w.GridStep <= 0) return;
    const double col = std::floor(rt::roundHalfEven(X) / w.GridStep);
    const double row = std::floor(rt::roundHalfEven(Z) / w.GridStep);
    // R is the number of points per grid row across all chunks. Example: step 8 with 2 chunks
    // across gives 64.
    const double R = std::floor(double(w.GridChunksX) * 256.0 / w.GridStep);
    const double first = row * R + col;
    // The corners i, i+1, i+R and i+R+1 must lie inside GridPoints, and a NaN position fails the
    // first test.
    if (!(first >= 0) || first + R + 1 >= double(w.GridPoints.size()))
        throw Error(QX_ERR_SUBSCRIPT, "Landscape8.RaiseHeightGrid", "Subscript out of range");
    const auto i = static_cast<size_t>(first), r = static_cast<size_t>(R);
    // Only the third component of each of the four corner points is raised.
    for (size_t k : {i, i + 1, i + r, i + r + 1}) w.GridPoints[k][2] += value;
}

} // namespace qx
