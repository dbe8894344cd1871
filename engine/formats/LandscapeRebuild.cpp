// Rebuilding a stored landscape chunk: vertices, buffers and its D3DX mesh.
#include "engine/formats/LandscapeRebuild.h"

#include "engine/landscape/LandscapeChunkBuffer.h"
#include "engine/landscape/LandscapeMesh.h"
#include "engine/landscape/LandscapeNormals.h"

#include <algorithm>

namespace qx::LandscapeRebuild {

namespace {

// A height exactly equal to this marks a hole: cellIndices drops every cell with such a corner,
// but gridVertices still places the vertex at that height.
constexpr float kHoleHeight = -1.0f;

// Vertex (row, col) sits at index row * n + col, with x from the column and z from the row, both
// scaled by CellSize and offset by Origin; u and v run from 0 to 1 across the grid (n = 3 gives 0,
// 0.5, 1).
std::vector<NormalVertex> gridVertices(const LandscapeChunk& c, const std::vector<float>& heights)
{
    const int32_t n = c.VertsX;
    // One entry more than the grid; that last vertex stays default-constructed.
    std::vector<NormalVertex> vs(size_t(n) * size_t(n) + 1);
    for (int32_t row = 0; row < n; ++row) {
        for (int32_t col = 0; col < n; ++col) {
            NormalVertex& v = vs[size_t(row * n + col)];
            v.x = float(col) * c.CellSize + c.Origin.x;
            v.y = heights[size_t(row * n + col)];
            v.z = float(row) * c.CellSize + c.Origin.z;
            v.u = float(col) / float(n - 1);
            v.v = float(row) / float(n - 1);
        }
    }
    // A second pass, because vertexNormal reads neighbouring positions, which must all be set
    // before any normal is taken.
    for (int32_t row = 0; row < n; ++row) {
        for (int32_t col = 0; col < n; ++col) {
            const QX_VECTOR3 nrm = LandscapeNormals::vertexNormal(vs, n, row, col);
            NormalVertex& v = vs[size_t(row * n + col)];
            v.nx = nrm.x;
            v.ny = nrm.y;
            v.nz = nrm.z;
        }
    }
    return vs;
}

} // namespace

// Cell (row, col) has corners i, i + 1, i + n and i + n + 1 and gives triangles (i, i+1, i+n) and
// (i+n+1, i+n, i+1); n = 3, row 0, col 1 gives 1, 2, 4, 5, 4, 2. The result is empty when n is
// below 2, and the largest index, n * n - 1, fits 16 bits only while n is at most 256.
std::vector<uint16_t> cellIndices(const std::vector<float>& heights, int32_t n)
{
    std::vector<uint16_t> out;
    for (int32_t row = 0; row + 1 < n; ++row) {
        for (int32_t col = 0; col + 1 < n; ++col) {
            const int32_t i = row * n + col;
            const int32_t corners[4] = {i, i + 1, i + n, i + n + 1};
            if (std::any_of(std::begin(corners), std::end(corners),
                    [&](int32_t k) { return heights[size_t(k)] == kHoleHeight; }))
                continue;
            for (int32_t k : {i, i + 1, i + n, i + n + 1, i + n, i + 1}) out.push_back(uint16_t(k));
        }
    }
    return out;
}

void rebuildChunk(LandscapeChunk& c, const std::vector<float>& heights, const gfx::DevicePtr& device)
{
    const int32_t n = c.VertsX;
    // The extra vertex is left out of the count, so neither the buffer nor the mesh sees it.
    c.VertexCount = n * n;
    c.Vertices = gridVertices(c, heights);
    const std::vector<uint16_t> indices = cellIndices(heights, n);
    c.TriangleIndexCount = int32_t(indices.size());
    c.VertexBuffer = device->CreateVertexBuffer(c.VertexCount * int32_t(sizeof(NormalVertex)), gfx::FVF_NORMALVERTEX);
    // Comes after both Vertices and VertexBuffer are set, since it is handed the chunk holding
    // both.
    LandscapeChunkBuffer::upload(c);
    // One id per possible triangle plus one, counted over all cells, including those dropped for
    // holes: n = 3 gives 9 entries.
    c.Subsets.assign(size_t(2 * (n - 1) * (n - 1) + 1), 1);
    c.Mesh = LandscapeMesh::filled(device, 2 * c.VertexCount, c.Vertices, c.VertexCount, indices);
    c.World = QX_MATRIX{};
}

} // namespace qx::LandscapeRebuild
