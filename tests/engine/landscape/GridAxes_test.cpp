// Landscape grids that are not square: the image window each chunk of a 3 x 2 grid samples from a map wider
// than high, the smoothed seams of a 2 x 3 grid along both axes, the byte places of a 3 x 2 TERR record, and
// texture repeats that differ along U and V.
#include "LandscapeTestSupport.h"

#include "runtime/BinaryRecord.h"

#include <cstring>

namespace landtest {
namespace {

class GridAxes : public LandscapeTest {
protected:
    static constexpr int n = 9; // vertices per side at QX_PRECISION_LOW
};

// A 48 x 32 map whose pixel (x, y) holds x + 5 y, spread over 3 chunks across and 2 along Z at precision 32:
// vertex (col, row) of chunk (i, j) samples pixel (16 i + 2 col, 16 j + 2 row), the last column and row
// taking the image's last pixel, and stands at (256 i + 32 col, 256 j + 32 row).
TEST_F(GridAxes, EachChunkOfAWideGridSamplesItsOwnWindowOfAWideMap)
{
    const std::string map = greyMap("wide.bmp", 48, 32, [](int x, int y) { return x + 5 * y; });
    Landscape8& l = newLandscape();
    l.GenerateHugeTerrain(map, QX_PRECISION_LOW, 3, 2, 0, 0);
    ASSERT_EQ(l.state().ChunkCount, 6);
    EXPECT_EQ(l.state().ChunksX, 3);
    EXPECT_EQ(l.state().ChunksZ, 2);
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 3; ++i)
            for (const auto& [col, row] : {std::pair{0, 0}, std::pair{8, 0}, std::pair{0, 8}, std::pair{3, 5}, std::pair{8, 8}}) {
                const int chunk = 3 * j + i + 1;
                const int px = std::min(16 * i + 2 * col, 47), pz = std::min(16 * j + 2 * row, 31);
                const NormalVertex& v = chunkOf(l, chunk).Vertices.at(size_t(row * n + col));
                EXPECT_FLOAT_EQ(v.y, float(px + 5 * pz)) << "chunk " << chunk << " vertex " << col << "," << row;
                EXPECT_FLOAT_EQ(v.x, float(256 * i + 32 * col)) << "chunk " << chunk;
                EXPECT_FLOAT_EQ(v.z, float(256 * j + 32 * row)) << "chunk " << chunk;
            }
}

// Smoothed seams of a grid 2 chunks across and 3 along Z: chunk c meets c + 1 along X (within a row) and
// c + 2 along Z; each pair's border vertices end equal, and the first takes the second's normals.
TEST_F(GridAxes, SmoothedSeamsOfADeepGridJoinEachChunkToItsNeighbourOnBothAxes)
{
    const std::string map = greyMap("bumps.bmp", 40, 56, [](int x, int y) { return (x * 7 + y * 13 + x * y) % 200; });
    Landscape8& l = newLandscape();
    l.GenerateHugeTerrain(map, QX_PRECISION_LOW, 2, 3, 0, 0, true);
    ASSERT_EQ(l.state().ChunkCount, 6);
    const auto v = [&](int c, int k) -> const NormalVertex& { return chunkOf(l, c).Vertices.at(size_t(k)); };
    int differing = 0;
    for (int c : {1, 3, 5}) // along X: c's last column and c + 1's first
        for (int k = 0; k < n; ++k) {
            EXPECT_FLOAT_EQ(v(c, k * n + n - 1).y, v(c + 1, k * n).y) << "x seam " << c << " row " << k;
            differing += v(c, k * n + n - 2).y != v(c + 1, k * n + 1).y ? 1 : 0;
        }
    for (int c : {1, 2, 3, 4}) // along Z: c's last row and c + 2's first
        for (int k = 0; k < n; ++k) {
            EXPECT_FLOAT_EQ(v(c, n * (n - 1) + k).y, v(c + 2, k).y) << "z seam " << c << " column " << k;
            EXPECT_FLOAT_EQ(v(c, n * (n - 1) + k).nx, v(c + 2, k).nx) << "z seam " << c << " column " << k;
            EXPECT_FLOAT_EQ(v(c, n * (n - 1) + k).nz, v(c + 2, k).nz) << "z seam " << c << " column " << k;
        }
    EXPECT_GT(differing, 0) << "the heights beside the seams differ: the map is not flat there";
}

// A 3 x 2 grid saved with heights and normals: X before Z, the spheres of chunks 1 to 6 (centre, radius),
// n, the content, every chunk's heights in vertex order, one spare, the normals (x, y, z) the same way.
TEST_F(GridAxes, AWideGridsRecordPutsEveryValueInItsPlace)
{
    Landscape8& l = newLandscape();
    l.CreateEmptyTerrain(QX_PRECISION_LOW, 3, 2, 0, 0);
    for (int c = 1; c <= 6; ++c) {
        LandscapeChunk& ch = l.state().Chunks[size_t(c)];
        ch.SphereCentre = {float(10 * c + 1), float(10 * c + 2), float(10 * c + 3)};
        ch.Radius = float(10 * c + 4);
        for (int j = 0; j < n * n; ++j) {
            ch.Vertices[size_t(j)].y = float(1000 * c + j);
            ch.Vertices[size_t(j)].nx = float(c) + 0.25f;
            ch.Vertices[size_t(j)].ny = float(j) + 0.5f;
            ch.Vertices[size_t(j)].nz = -float(c * j);
        }
    }
    const std::string file = folder() + "/wide.ter";
    l.SaveTerrainData(file, QX_LANDSAVE_NORMALHEIGHT);
    std::vector<uint8_t> bytes = readBytes(file);
    constexpr size_t heights = 12 + 6 * 16 + 8, normals = heights + 4 * (6 * n * n + 1);
    ASSERT_EQ(bytes.size(), normals + 12 * (6 * n * n + 1));
    const auto i32 = [&](size_t at) { int32_t v; std::memcpy(&v, bytes.data() + at, 4); return v; };
    const auto f32 = [&](size_t at) { float v; std::memcpy(&v, bytes.data() + at, 4); return v; };
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "TERR");
    EXPECT_EQ(i32(4), 3);
    EXPECT_EQ(i32(8), 2);
    for (int c = 1; c <= 6; ++c)
        for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(f32(12 + 16 * size_t(c - 1) + 4 * size_t(k)), float(10 * c + 1 + k)) << c;
    EXPECT_EQ(i32(108), n);
    EXPECT_EQ(i32(112), QX_LANDSAVE_NORMALHEIGHT);
    for (const auto& [c, j] : {std::pair{1, 0}, std::pair{2, 5}, std::pair{4, 80}, std::pair{6, 77}}) {
        const size_t k = size_t((c - 1) * n * n + j);
        EXPECT_FLOAT_EQ(f32(heights + 4 * k), float(1000 * c + j)) << c << "," << j;
        EXPECT_FLOAT_EQ(f32(normals + 12 * k), float(c) + 0.25f) << c << "," << j;
        EXPECT_FLOAT_EQ(f32(normals + 12 * k + 4), float(j) + 0.5f) << c << "," << j;
        EXPECT_FLOAT_EQ(f32(normals + 12 * k + 8), -float(c * j)) << c << "," << j;
    }
    EXPECT_EQ(f32(normals - 4), 0.0f) << "the spare height";

    // Read back: a record changed in three places changes those three things.
    const auto put = [&](size_t at, float value) { std::memcpy(bytes.data() + at, &value, 4); };
    put(12 + 16 * 3 + 4, -7.5f);                                  // chunk 4's centre y
    put(heights + 4 * size_t(4 * n * n + 10), 123.25f);           // chunk 5, vertex 10
    put(normals + 12 * size_t(5 * n * n + 80) + 8, 0.875f);       // chunk 6, vertex 80, normal z
    writeBytes("changed.ter", bytes);
    l.LoadTerrainData(folder() + "/changed.ter");
    EXPECT_FLOAT_EQ(chunkOf(l, 4).SphereCentre.y, -7.5f);
    EXPECT_FLOAT_EQ(chunkOf(l, 4).SphereCentre.x, 41);
    EXPECT_FLOAT_EQ(chunkOf(l, 5).Vertices[10].y, 123.25f);
    EXPECT_FLOAT_EQ(chunkOf(l, 5).Vertices[11].y, 5011);
    EXPECT_FLOAT_EQ(chunkOf(l, 6).Vertices[80].nz, 0.875f);
    EXPECT_FLOAT_EQ(chunkOf(l, 6).Vertices[80].ny, 80.5f);
    EXPECT_FLOAT_EQ(chunkOf(l, 3).Vertices[80].nz, -240);
}

// A texture repeated twice along U (X) and five times along V (Z): the far column reaches u 2, the far row v 5.
TEST_F(GridAxes, TextureRepeatsFollowTheirOwnAxis)
{
    Landscape8& l = newLandscape();
    l.CreateEmptyTerrain(QX_PRECISION_LOW, 2, 1, 0, 0);
    l.SetTextureScale(2, 5);
    for (int c : {1, 2}) {
        EXPECT_FLOAT_EQ(chunkOf(l, c).Vertices[size_t(n - 1)].u, 2) << c;
        EXPECT_FLOAT_EQ(chunkOf(l, c).Vertices[size_t(n - 1)].v, 0) << c;
        EXPECT_FLOAT_EQ(chunkOf(l, c).Vertices[size_t(n * (n - 1))].u, 0) << c;
        EXPECT_FLOAT_EQ(chunkOf(l, c).Vertices[size_t(n * (n - 1))].v, 5) << c;
    }
    l.SetDetailTextureScale(3, 7, 1);
    EXPECT_FLOAT_EQ(chunkOf(l, 1).Vertices[size_t(n * n - 1)].u2, 3);
    EXPECT_FLOAT_EQ(chunkOf(l, 1).Vertices[size_t(n * n - 1)].v2, 7);
    EXPECT_FLOAT_EQ(chunkOf(l, 2).Vertices[size_t(n * n - 1)].u2, 0) << "chunk 2 is not chosen";
}

} // namespace
} // namespace landtest
