// Chunk builder: the strip, vertex grid, sampled heights, normals, smoothing, bounds and patch tree.
#include "LandscapeTestSupport.h"

#include "engine/landscape/LandscapeStrip.h"

#include <set>
#include <tuple>

namespace landtest {
namespace {

TEST(LandscapeStripTest, LengthsByPrecision)
{
    const std::pair<int, size_t> cases[] = {{9, 160}, {17, 576}, {33, 2176}, {65, 8448}};
    for (const auto& [n, length] : cases) EXPECT_EQ(LandscapeStrip::indices(n).size(), length) << n;
}

// Every cell gets exactly its two triangles, all wound the same way seen from above.
TEST(LandscapeStripTest, CoversEveryCellOnceClockwiseFromAbove)
{
    for (int n : {9, 17, 33, 65}) {
        const std::vector<uint16_t> s = LandscapeStrip::indices(n);
        std::multiset<std::set<int>> triangles;
        for (size_t k = 0; k + 2 < s.size(); ++k) {
            int a = s[k], b = s[k + 1], c = s[k + 2];
            if (a == b || b == c || a == c) continue;
            if (k % 2 == 1) std::swap(a, b);
            const auto x = [n](int v) { return v % n; };
            const auto z = [n](int v) { return v / n; };
            // Cross product of the edges, y component: negative is clockwise seen from +Y in this frame.
            const int cy = (z(b) - z(a)) * (x(c) - x(a)) - (x(b) - x(a)) * (z(c) - z(a));
            if (cy == 0) continue;
            EXPECT_GT(cy, 0) << "n " << n << " triangle " << k;
            triangles.insert({a, b, c});
        }
        EXPECT_EQ(triangles.size(), size_t(2 * (n - 1) * (n - 1))) << n;
        for (int row = 0; row + 1 < n; ++row)
            for (int col = 0; col + 1 < n; ++col) {
                const int v = row * n + col;
                const int onCell = int(triangles.count({v, v + 1, v + n})) + int(triangles.count({v + n, v + 1, v + n + 1})) +
                                   int(triangles.count({v, v + 1, v + n + 1})) + int(triangles.count({v, v + n, v + n + 1}));
                EXPECT_EQ(onCell, 2) << "n " << n << " cell " << col << "," << row;
            }
    }
}

TEST_F(LandscapeTest, ChunkGridPositionsAndIndexCountPerPrecision)
{
    const std::tuple<int, int, int> cases[] = {{4, 65, 8448}, {8, 33, 2176}, {16, 17, 576}, {32, 9, 160}};
    for (const auto& [precision, n, strip] : cases) {
        Landscape8& l = newLandscape();
        l.CreateEmptyTerrain(precision, 1, 1, 512, 256);
        const LandscapeChunk& c = chunkOf(l, 1);
        EXPECT_EQ(c.VertsX, n);
        EXPECT_EQ(c.VertexCount, n * n);
        EXPECT_FLOAT_EQ(c.Vertices[static_cast<size_t>(n - 1)].x, 512 + 256);
        EXPECT_FLOAT_EQ(c.Vertices[static_cast<size_t>(n * (n - 1))].z, 256 + 256);
        EXPECT_EQ(c.VertexBuffer->Length(), n * n * 40);
        EXPECT_EQ(l.state().IndexCount, strip);
        EXPECT_EQ(l.state().IndexBuffer->Length(), strip * 2);
        EXPECT_EQ(c.TriangleIndexCount, 6 * (n - 1) * (n - 1));
        EXPECT_EQ(c.Subsets.size(), size_t(2 * (n - 1) * (n - 1) + 1));
    }
}

// Precision 4 over a 256 x 256 map: column col samples pixel 4 col, the last one pixel 255.
TEST_F(LandscapeTest, SamplesThePixelUnderEachVertex)
{
    const std::string map = greyMap("ramp.bmp", 256, 256, [](int x, int y) { return (x + 3 * y) % 256; });
    Landscape8& l = newLandscape();
    l.GenerateTerrain(map, QX_PRECISION_BEST, 0, 0);
    for (int row : {0, 7, 64})
        for (int col : {0, 1, 33, 63, 64}) {
            const int px = std::min(4 * col, 255), pz = std::min(4 * row, 255);
            EXPECT_FLOAT_EQ(vertexY(l, 1, col, row), float((px + 3 * pz) % 256)) << col << "," << row;
        }
    EXPECT_FALSE(l.heightMapLoaded());
}

// The colour choice reads the blue, green, red and blue byte of a pixel.
TEST_F(LandscapeTest, HeightMapColourPicksAByte)
{
    const std::string map = writeBmp("rgb.bmp", 8, 8, 0x102030u); // red 0x10, green 0x20, blue 0x30
    const std::pair<int, float> cases[] = {{QX_HEIGHTMAP_RED, 0x30}, {QX_HEIGHTMAP_GREEN, 0x20},
                                           {QX_HEIGHTMAP_BLUE, 0x10}, {QX_HEIGHTMAP_ALLRGB, 0x30}, {7, 0}};
    for (const auto& [colour, expected] : cases) {
        Landscape8& l = newLandscape();
        l.SetHeightMapColor(colour);
        l.SetFactorY(2.0f);
        l.GenerateTerrain(map, QX_PRECISION_LOW, 0, 0);
        EXPECT_FLOAT_EQ(vertexY(l, 1, 3, 3), expected * 2.0f) << colour;
    }
}

// Normals follow the grid's cross products: down on flat ground, tilted against a ramp along X.
TEST_F(LandscapeTest, NormalsPointAsTheGridCrossProductsGive)
{
    Landscape8& l = newLandscape();
    l.CreateEmptyTerrain(QX_PRECISION_LOW, 1, 1, 0, 0);
    for (const NormalVertex& v : std::vector<NormalVertex>(chunkOf(l, 1).Vertices.begin(), chunkOf(l, 1).Vertices.end() - 1)) {
        EXPECT_FLOAT_EQ(v.nx, 0);
        EXPECT_FLOAT_EQ(v.ny, -1);
        EXPECT_FLOAT_EQ(v.nz, 0);
    }
    // A ramp rising 1 per unit along X: (1, 1, 0) x (0, 0, 1) = (1, -1, 0) before normalising.
    const std::string map = greyMap("rampx.bmp", 257, 257, [](int x, int) { return x / 2; });
    Landscape8& r = newLandscape();
    r.SetFactorY(2.0f);
    r.GenerateTerrain(map, QX_PRECISION_LOW, 0, 0);
    const LandscapeChunk& c = chunkOf(r, 1);
    for (int v : {0, 10, 40}) {
        const NormalVertex& p = c.Vertices[size_t(v)];
        const NormalVertex& right = c.Vertices[size_t(v + 1)];
        const NormalVertex& ahead = c.Vertices[size_t(v + 9)];
        const float ax = right.x - p.x, ay = right.y - p.y, az = right.z - p.z;
        const float bx = ahead.x - p.x, by = ahead.y - p.y, bz = ahead.z - p.z;
        float nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
        const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
        EXPECT_NEAR(p.nx, nx / len, 1e-5f);
        EXPECT_NEAR(p.ny, ny / len, 1e-5f);
        EXPECT_NEAR(p.nz, nz / len, 1e-5f);
        EXPECT_LT(p.ny, 0);
    }
}

// With smoothing of radius 1 a vertex of the last column is the mean of column n - 2 in the rows around it.
TEST_F(LandscapeTest, SmoothingLeavesOutTheLastRowAndColumn)
{
    const std::string map = greyMap("rows.bmp", 256, 256, [](int x, int y) { return (x * 7 + y * 13) % 200; });
    std::shared_ptr<Landscape8> rawLand = Landscape8::create();
    const Landscape8& raw = *rawLand;
    rawLand->GenerateTerrain(map, QX_PRECISION_LOW, 0, 0);
    Landscape8& l = newLandscape();
    std::string file = map;
    l.BuildChunk(file, QX_PRECISION_LOW, 0, 0, 0, 0, 1, 1, "", true, true, false);
    const int n = 9;
    for (int row : {3, 8}) {
        double sum = 0;
        int count = 0;
        for (int r = row - 1; r <= row + 1; ++r)
            if (r >= 0 && r <= n - 2) {
                sum += vertexY(raw, 1, n - 2, r);
                ++count;
            }
        EXPECT_NEAR(vertexY(l, 1, n - 1, row), sum / count, 1e-4) << row;
    }
}

// Smoothing with radius 0 finds no usable neighbour on the last row and column: the height stays.
TEST_F(LandscapeTest, SmoothingWithoutNeighboursKeepsTheHeight)
{
    const std::string map = greyMap("flat40.bmp", 64, 64, [](int, int) { return 40; });
    Landscape8& l = newLandscape();
    l.SetAffineDetail(0);
    std::string file = map;
    l.BuildChunk(file, QX_PRECISION_LOW, 0, 0, 0, 0, 1, 1, "", true, true, false);
    for (int i = 0; i < 9; ++i) {
        EXPECT_FLOAT_EQ(vertexY(l, 1, 8, i), 40.0f);
        EXPECT_FLOAT_EQ(vertexY(l, 1, i, 8), 40.0f);
    }
}

TEST_F(LandscapeTest, BoundsAndPatchTree)
{
    const std::string map = greyMap("peak.bmp", 64, 64, [](int x, int y) { return x == 40 && y == 40 ? 200 : 10; });
    Landscape8& l = newLandscape();
    l.GenerateTerrain(map, QX_PRECISION_AVERAGE, 0, 0);
    const LandscapeChunk& c = chunkOf(l, 1);
    EXPECT_FLOAT_EQ(c.BoxMin.y, 10);
    EXPECT_FLOAT_EQ(c.BoxMax.y, 200);
    EXPECT_FLOAT_EQ(c.BoxMax.x, 256);
    const LandscapePatch& root = c.Patches[0];
    EXPECT_EQ(root.MinCellX, 0);
    EXPECT_EQ(root.MaxCellX, 15);
    EXPECT_EQ(c.Patches[1].MaxCellX, 7);
    EXPECT_EQ(c.Patches[2].MinCellX, 8);
    EXPECT_EQ(c.Patches[5].MinCellX, 0);
    EXPECT_EQ(c.Patches[5].MaxCellX, 3);
    EXPECT_EQ(c.PatchCount, 84);
    for (const LandscapePatch& p : c.Patches) {
        if (p.IsLeaf == 1) {
            EXPECT_EQ(p.MaxCellX - p.MinCellX, 1);
        }
    }
    // The patch over the peak's vertex holds its height, the one far from it does not.
    EXPECT_FLOAT_EQ(c.Patches[4].Max.y, 200);
    EXPECT_FLOAT_EQ(c.Patches[1].Max.y, 10);
    for (const auto& v : c.Vertices) {
        if (&v == &c.Vertices.back()) break;
        const float d = std::hypot(v.x - c.SphereCentre.x, v.y - c.SphereCentre.y, v.z - c.SphereCentre.z);
        EXPECT_LE(d, c.Radius);
    }

    Landscape8& fine = newLandscape();
    fine.CreateEmptyTerrain(QX_PRECISION_BEST, 1, 1, 0, 0);
    EXPECT_EQ(chunkOf(fine, 1).Patches.size(), 1365u);
}

// Chunks of different precisions each draw with the strip of their own grid.
TEST_F(LandscapeTest, EachPrecisionKeepsItsStrip)
{
    Landscape8& l = newLandscape();
    l.CreateEmptyTerrain(QX_PRECISION_LOW, 1, 1, 0, 0);
    l.CreateEmptyTerrain(QX_PRECISION_AVERAGE, 1, 1, 256, 0);
    EXPECT_EQ(l.state().Strips.at(9).Count, 160);
    EXPECT_EQ(l.state().Strips.at(17).Count, 576);
    EXPECT_EQ(l.state().IndexCount, 576);
}

// A window reaching past the image logs the builder's line and gives those vertices height 0.
TEST_F(LandscapeTest, AWindowOutsideTheImageGivesHeightZero)
{
    const std::string map = greyMap("grey.bmp", 32, 32, [](int, int) { return 90; });
    Landscape8& l = newLandscape();
    std::string file = map;
    l.BuildChunk(file, QX_PRECISION_LOW, 0, 0, 0.5f, 0, 1.0f, 1.0f, "", true, false, false);
    EXPECT_FLOAT_EQ(vertexY(l, 1, 0, 0), 90.0f);
    EXPECT_FLOAT_EQ(vertexY(l, 1, 8, 0), 0.0f);
    EXPECT_TRUE(logHas("GENERATE TERRAIN : 9 "));
}

TEST_F(LandscapeTest, PrecisionOutsideTheGridLimitsIsRefused)
{
    Landscape8& l = newLandscape();
    for (int precision : {0, 1, -4, 257}) {
        EXPECT_EQ(errorCode([&] { l.CreateEmptyTerrain(precision, 1, 1, 0, 0); }), QX_ERR_INVALID_CALL) << precision;
    }
    EXPECT_EQ(l.state().ChunkCount, 0);
}

} // namespace
} // namespace landtest
