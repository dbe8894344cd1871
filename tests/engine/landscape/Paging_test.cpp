// Landscape paging: the tiles around the camera, stitched borders, heights across a seam and paged pixels.
#include "LandscapeTestSupport.h"

#include "engine/core/Math3D.h"
#include "engine/landscape/LandscapePaging.h"

namespace landtest {
namespace {

class PagingTest : public LandscapeViewTest {
protected:
    size_t draws(Landscape8& l, bool renderWater = true)
    {
        recorder->clearCalls();
        l.Render(true, renderWater);
        const auto calls = recorder->calls();
        return size_t(std::count_if(calls.begin(), calls.end(),
                                    [](const std::string& c) { return c.rfind("DrawIndexedPrimitive", 0) == 0; }));
    }
};

// The camera at x = -10 over a grid 4 chunks wide: positions -5..5 around its chunk.
TEST(PagingSlots, PositionsWrapIntoTheGridAndShiftByWholeTiles)
{
    const int32_t cam = LandscapePaging::cameraChunk(-10, 0, 1);
    EXPECT_EQ(cam, 0);
    const int32_t columns[] = {3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1};
    const int32_t tiles[] = {-2, -1, -1, -1, -1, 0, 0, 0, 0, 1, 1};
    for (int32_t a = -5; a <= 5; ++a) {
        const LandscapePaging::Slot s = LandscapePaging::wrap(cam + a, 4);
        EXPECT_EQ(s.Index, columns[a + 5]) << a;
        EXPECT_EQ(s.Tile, tiles[a + 5]) << a;
    }
    // Halves round to even, in landscape units and then in chunks.
    EXPECT_EQ(LandscapePaging::cameraChunk(128, 0, 1), 0);
    EXPECT_EQ(LandscapePaging::cameraChunk(384, 0, 1), 2);
    EXPECT_EQ(LandscapePaging::cameraChunk(800, 0, 2), 2);
    EXPECT_THROW(LandscapePaging::wrap(3, 0), qx::Error);
}

TEST_F(PagingTest, EveryPositionWithinTheRadiusIsDrawnWithoutWaterPasses)
{
    Landscape8& l = newLandscape();
    l.CreateEmptyTerrain(QX_PRECISION_LOW, 2, 2, 0, 0);
    l.state().Water.Enabled = true;
    l.state().Water.ReflectionEnabled = true;
    l.SetPagingSystem(true, 0);
    EXPECT_EQ(draws(l), 1u);
    EXPECT_EQ(chunkOf(l, 1).Visible, 1);
    l.SetPagingSystem(true, 1);
    EXPECT_EQ(draws(l), 9u);
    EXPECT_EQ(engineState().core.TriangleCount, 10 * 158);
    const auto calls = recorder->calls();
    EXPECT_TRUE(std::none_of(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("SetClipPlane", 0) == 0; }));
    // The last position drawn (a = b = 1) is chunk 4 shifted by one tile in X and Z; the water surface, drawn
    // after the tiles, would leave its own world transform.
    EXPECT_EQ(draws(l, false), 9u);
    const QX_MATRIX world = recorder->GetTransform(gfx::TS_WORLD);
    EXPECT_FLOAT_EQ(world.m[3][0], 0);
    EXPECT_FLOAT_EQ(world.m[3][2], 0);
    engineState().device.CameraPosition = {600, 0, 0}; // chunk column 2: positions 1..3
    draws(l, false);
    EXPECT_FLOAT_EQ(recorder->GetTransform(gfx::TS_WORLD).m[3][0], 512);
    EXPECT_FALSE(logHas("LANDSCAPE ERROR"));
}

TEST_F(PagingTest, AGridOfNoChunksFailsThePagedPassOnly)
{
    Landscape8& l = newLandscape();
    l.CreateEmptyTerrain(QX_PRECISION_LOW, 1, 1, 0, 0);
    l.SetPagingSystem(true, 0);
    l.state().ChunksX = 0;
    EXPECT_EQ(draws(l), 0u);
    EXPECT_TRUE(logHas("LANDSCAPE ERROR :11"));
    // Stitching a grid whose borders name no chunk reports the failure to the caller.
    EXPECT_THROW(l.SetPagingSystem(true, 0), qx::Error);
}

TEST_F(PagingTest, StitchedBordersMeetAndTheHeightIsContinuousAcrossTheSeam)
{
    const std::string map = greyMap("ramp.bmp", 64, 64, [](int x, int y) { return x * 3 + y; });
    Landscape8& l = newLandscape();
    l.GenerateHugeTerrain(map, QX_PRECISION_LOW, 2, 2, 0, 0);
    const float westBefore = vertexY(l, 1, 0, 4), eastBefore = vertexY(l, 2, 8, 4);
    ASSERT_GT(std::abs(eastBefore - westBefore), 20.0f);
    const float across = std::abs(l.GetHeight(511.9f, 140) - l.GetHeight(0.1f, 140));
    l.SetPagingSystem(true);
    EXPECT_FLOAT_EQ(vertexY(l, 1, 0, 4), (westBefore + eastBefore) / 2);
    for (int chunkRow : {0, 1})
        for (int j = 0; j < 9; ++j)
            EXPECT_FLOAT_EQ(vertexY(l, 2 * chunkRow + 1, 0, j), vertexY(l, 2 * chunkRow + 2, 8, j));
    for (int k : {1, 2})
        for (int j = 0; j < 9; ++j) EXPECT_FLOAT_EQ(vertexY(l, k, j, 0), vertexY(l, k + 2, j, 8));
    // Paged heights repeat the grid, and the seam no longer steps.
    EXPECT_NEAR(l.GetHeight(512 + 100, 512 + 30), l.GetHeight(100, 30), 1e-3f);
    const float seam = std::abs(l.GetHeight(511.9f, 140) - l.GetHeight(512.1f, 140));
    EXPECT_LT(seam, 1.0f);
    EXPECT_GT(across, 20.0f);
    // Switching paging off keeps the stitched heights.
    const float stitched = vertexY(l, 1, 0, 4);
    l.SetPagingSystem(false);
    EXPECT_EQ(l.state().PagingEnabled, 0);
    EXPECT_FLOAT_EQ(vertexY(l, 1, 0, 4), stitched);
}

// Offscreen: looking at ground left of the grid, the paged landscape shows its tiles there.
TEST_F(PagingTest, PixelsShowTilesBeyondTheGrid)
{
    const gfx::DevicePtr dev = useGlDevice(128, 96);
    Landscape8& l = newLandscape();
    l.CreateEmptyTerrain(QX_PRECISION_LOW, 1, 1, 0, 0);
    l.SetTexture(TextureFactory8().LoadTexture(writeBmp("green.bmp", 8, 8, 0x20C040), "green"));
    l.SetMaterial(MaterialFactory8().CreateMaterial("Lit"));
    engineState().device.CameraPosition = {-300, 300, 128};
    dev->SetTransform(gfx::TS_VIEW, Math3D::MatrixLookAtLH({-300, 300, 128}, {-300, 0, 129}, {0, 1, 0}));
    dev->SetTransform(gfx::TS_PROJECTION, Math3D::MatrixPerspectiveFovLH(1.0f, 128.0f / 96.0f, 1, 1000));
    const auto frame = [&] {
        dev->Clear(gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, 0, 1.0f, 0);
        dev->BeginScene();
        l.Render();
        dev->EndScene();
        return dev->ReadBackBuffer();
    };
    const gfx::SurfaceData plain = frame();
    EXPECT_EQ(scenetest::pixel(plain, 64, 48), 0u);
    l.SetPagingSystem(true, 1);
    const gfx::SurfaceData paged = frame();
    for (const auto& p : {std::pair{64, 48}, std::pair{5, 5}, std::pair{120, 90}})
        EXPECT_TRUE(scenetest::near(scenetest::pixel(paged, p.first, p.second), 0x20C040, 10))
            << std::hex << scenetest::pixel(paged, p.first, p.second);
    EXPECT_FALSE(logHas("LANDSCAPE ERROR"));
}

} // namespace
} // namespace landtest
