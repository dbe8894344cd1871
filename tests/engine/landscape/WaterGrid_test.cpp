// The inline water grid: water meshes over the cells below the water, their drawing and the grid points' raise.
#include "LandscapeTestSupport.h"

#include "engine/mesh/DxMesh.h"

namespace landtest {
namespace {

TEST_F(LandscapeTest, WaterMeshesCoverTheCellsBelowTheWater)
{
    Landscape8& l = newLandscape();
    const std::string map = greyMap("basin.bmp", 64, 32, [](int x, int) { return x < 32 ? 0 : 100; });
    l.GenerateHugeTerrain(map, QX_PRECISION_LOW, 2, 1, 0, 0);
    l.BuildHeightGrid(32, 5);
    const LandscapeWater& w = l.state().Water;
    EXPECT_TRUE(w.GridBuilt);
    EXPECT_EQ(w.GridStep, 32);
    EXPECT_EQ(w.GridPoints.size(), size_t(8 * 2 * 1 * 8 + 1));
    const LandscapeChunk& low = chunkOf(l, 1);
    ASSERT_TRUE(low.WaterMesh);
    // Every cell of the low chunk lies below altitude + 10 except where the rise starts at its far edge.
    int expectedFaces = 0;
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col)
            if (5 + 10 > l.GetHeight(float(col * 32 + 16), float(row * 32 + 16))) expectedFaces += 2;
    EXPECT_EQ(low.WaterMesh->GetNumFaces(), expectedFaces);
    EXPECT_GT(expectedFaces, 100);
    EXPECT_EQ(low.WaterMesh->GetNumVertices(), 81);
    const NormalVertex& corner = low.WaterVertices[80];
    EXPECT_FLOAT_EQ(corner.x, 256);
    EXPECT_FLOAT_EQ(corner.z, 256);
    EXPECT_FLOAT_EQ(corner.ny, -1);
    EXPECT_FLOAT_EQ(corner.u, 1);
    EXPECT_FALSE(chunkOf(l, 2).WaterMesh) << "the high chunk has no cell under water";

    // Drawn at the water's altitude over the chunks drawn this frame; the dry chunk draws nothing.
    l.state().Water.TextureIndex = 0;
    recorder->clearCalls();
    l.Render();
    EXPECT_NEAR(recorder->GetTransform(gfx::TS_WORLD).m[3][1], 5, 1e-6);
    EXPECT_EQ(recorder->callsStartingWith("DrawIndexedPrimitive(4").size(), 1u);
    EXPECT_FALSE(logHas("LANDSCAPE ERROR"));
}

TEST_F(LandscapeTest, RaisingTheGridAddsToFourPoints)
{
    Landscape8& l = newLandscape();
    l.CreateEmptyTerrain(QX_PRECISION_LOW, 2, 2, 0, 0);
    l.state().Water.GridChunksX = l.state().Water.GridChunksZ = 2;
    l.RaiseHeightGrid(10, 10, 1); // before the grid exists: nothing
    l.BuildHeightGrid(64, 0);
    for (int c = 1; c <= 4; ++c) EXPECT_EQ(chunkOf(l, c).WaterMesh->GetNumFaces(), 32) << c;
    l.RaiseHeightGrid(130, 70, 2.5f);
    const auto& p = l.state().Water.GridPoints;
    const size_t R = 8, first = 1 * R + 2;
    for (size_t k : {first, first + 1, first + R, first + R + 1}) EXPECT_FLOAT_EQ(p[k][2], 2.5f) << k;
    EXPECT_FLOAT_EQ(p[first + 2][2], 0);
    EXPECT_EQ(errorCode([&] { l.RaiseHeightGrid(-100, 0, 1); }), QX_ERR_SUBSCRIPT);
    EXPECT_EQ(errorCode([&] { l.RaiseHeightGrid(0, 5000, 1); }), QX_ERR_SUBSCRIPT);
    EXPECT_EQ(errorCode([&] { l.BuildHeightGrid(0, 0); }), QX_ERR_INVALID_CALL);
}

} // namespace
} // namespace landtest
