// Dynamic water: the grid and its spiral strip, refused sizes, waves, one simulation step and the draw.
#include "MeshDeviceTestSupport.h"

#include "MeshTestSupport.h"
#include "engine/mesh/DeviceBuffers.h"

namespace {

using namespace qx;

// This fixture only renames the device fixture for the water tests.
class MeshWater : public meshtest::MeshDeviceTest {};

// Sizes 0, 1, 3, 5, 6, 128 and -4 are each refused with QX_ERR_INVALID_CALL, and the mesh is not
// turned into water.
TEST_F(MeshWater, SizesOtherThanPowersOfTwoUpTo64AreRefused)
{
    useRecordingDevice();
    for (const int16_t d : {int16_t(0), int16_t(1), int16_t(3), int16_t(5), int16_t(6), int16_t(128), int16_t(-4)}) {
        Mesh8 m = createMeshInTable("");
        EXPECT_EQ(errorCode([&] { m.AddDynamicWater(0, 0, 0, d); }), QX_ERR_INVALID_CALL) << d;
        EXPECT_EQ(m.record().Water.IsWater, 0) << d;
    }
}

TEST_F(MeshWater, FourCellGridSpiralsFromTheOutsideIn)
{
    useRecordingDevice();
    Mesh8 m = createMeshInTable("");
    m.AddDynamicWater(1, 2, 3, 4);
    const WaterGrid& w = m.record().Water;
    EXPECT_EQ(w.IsWater, -1);
    // A grid of 4 x 4 gives 16 vertices and takes 2 indices per vertex in its single strip, 32 in
    // all. Vertex numbers run row by row, row x 4 + column.
    EXPECT_EQ(w.GridVertexCount, 16);
    EXPECT_EQ(w.GridIndexCount, 32);
    EXPECT_EQ(m.record().Geometry.VertexCount, 16);
    // The strip pairs row 0 with row 1, then repeats 7 at the turn before running back along the
    // next side.
    const std::vector<int16_t> start(w.GridIndices.begin(), w.GridIndices.begin() + 12);
    const std::vector<int16_t> expected = {0, 4, 1, 5, 2, 6, 3, 7, 7, 6, 11, 10};
    EXPECT_EQ(start, expected);
    // The inner ring of size 2 follows the 24 indices of the outer one.
    const std::vector<int16_t> inner(w.GridIndices.begin() + 24, w.GridIndices.begin() + 32);
    const std::vector<int16_t> expectedInner = {5, 9, 6, 10, 10, 9, 9, 5};
    EXPECT_EQ(inner, expectedInner);
    qxtest::expectVector(m.GetPosition(), 1, 2, 3);
    // Vertex (row 3, column 2) rests at (4 x 2 / 64, 0, 4 x 3 / 64) with coordinates (2 / 4, 3 / 4).
    const WaterVertex& v = w.GridVertices[14];
    EXPECT_FLOAT_EQ(v.x, 0.125f);
    EXPECT_FLOAT_EQ(v.z, 0.1875f);
    EXPECT_FLOAT_EQ(v.u, 0.5f);
    EXPECT_FLOAT_EQ(v.v, 0.75f);
    EXPECT_EQ(uint32_t(v.diffuse), 0xFFFFFFFFu);
    EXPECT_EQ(m.record().Geometry.SphereValid, 0) << "a water mesh is never culled";
}

// A size of 64 gives 4096 vertices spaced one unit apart and 8192 indices. The draw covers all
// 4096 vertices with 8192 - 2 = 8190 strip triangles, and the stream is unbound afterwards.
TEST_F(MeshWater, LargestGridDrawsOneStripAddedToTheFrame)
{
    auto dev = useRecordingDevice();
    Mesh8 m = createMeshInTable("");
    m.AddDynamicWater(0, 0, 0, 64);
    const WaterGrid& w = m.record().Water;
    EXPECT_EQ(w.GridVertexCount, 4096);
    EXPECT_EQ(w.GridIndexCount, 8192);
    EXPECT_FLOAT_EQ(w.GridVertices[1].x - w.GridVertices[0].x, 1.0f);
    // The calls made while building the grid are dropped so that only Render's calls are compared.
    dev->clearCalls();
    m.Render();
    const std::vector<std::string> expected = {"SetTexture(0, none)", "SetMaterial()", "SetRenderState(27, 1)",
        "SetRenderState(137, 0)", "SetRenderState(19, 2)", "SetRenderState(20, 2)",
        "SetRenderState(141, 4294967295)", "SetTransform(256)", "SetVertexShader(338)",
        "SetStreamSource(0, buffer, 36)", "SetIndices(buffer, 0)", "DrawIndexedPrimitive(5, 0, 4096, 0, 8190)",
        "SetStreamSource(0, none, 0)"};
    EXPECT_EQ(dev->calls(), expected);
}

// Waves on border cells (x or z equal to 0 or 7) do nothing. A wave at (3, 3) spreads in one step:
// -0.2475 at the centre, half of that on each of 4 neighbours and a quarter on each of 4
// diagonals, -0.99 in all. That total over 64 cells is removed as the mean, so every height is
// raised by 0.99 / 64.
TEST_F(MeshWater, WaveOnAStillGridSpreadsAfterOneStep)
{
    useRecordingDevice();
    Mesh8 m = createMeshInTable("");
    m.AddDynamicWater(0, 0, 0, 8);
    for (const auto& [x, z] : std::vector<std::pair<int32_t, int32_t>>{{0, 3}, {3, 0}, {7, 3}, {3, 7}})
        m.MakeWave(x, z, 1.0f);
    for (const WaterCell& c : m.record().Water.Cells)
        EXPECT_EQ(c.Velocity, 0.0f) << "a wave on a border cell changes nothing";
    m.MakeWave(3, 3, 1.0f);
    m.UpdateWater();
    const WaterGrid& w = m.record().Water;
    const float mean = 0.99f / 64;
    EXPECT_NEAR(w.MeanLevel, -mean, 1e-6f);
    const auto height = [&w](int x, int z) { return w.Cells[size_t(z * 8 + x)].Height; };
    EXPECT_NEAR(height(3, 3), -0.2475f + mean, 1e-5f);
    for (const auto& [x, z] : std::vector<std::pair<int, int>>{{2, 3}, {4, 3}, {3, 2}, {3, 4}})
        EXPECT_NEAR(height(x, z), -0.12375f + mean, 1e-5f);
    for (const auto& [x, z] : std::vector<std::pair<int, int>>{{2, 2}, {4, 2}, {2, 4}, {4, 4}})
        EXPECT_NEAR(height(x, z), -0.061875f + mean, 1e-5f);
    EXPECT_NEAR(height(6, 6), mean, 1e-6f);
    EXPECT_NEAR(height(0, 0), mean, 1e-6f);
    // Each grid vertex's height follows its cell: vertex row x 8 + column.
    EXPECT_FLOAT_EQ(w.GridVertices[3 * 8 + 3].y, height(3, 3));
}

// With the camera 50 above the corner, a still surface has normals (0, 1, 0). The coordinates
// there are x / 64 + 0.5 and z / 64 + 0.5.
TEST_F(MeshWater, StillSurfaceHasUprightNormalsAndPlainCoordinatesAwayFromTheCorner)
{
    useRecordingDevice();
    engineState().device.CameraPosition = {0, 50, 0};
    Mesh8 m = createMeshInTable("");
    m.AddDynamicWater(0, 0, 0, 64);
    m.UpdateWater();
    const WaterGrid& w = m.record().Water;
    const WaterVertex& far = w.GridVertices[size_t(40 * 64 + 30)]; // at (30, 0, 40), 50 units from the corner
    EXPECT_FLOAT_EQ(far.ny, 1.0f);
    EXPECT_FLOAT_EQ(far.nx, 0.0f);
    EXPECT_FLOAT_EQ(far.u, 30.0f / 64 + 0.5f);
    EXPECT_FLOAT_EQ(far.v, 40.0f / 64 + 0.5f);
    // Looking straight down the normal: entry 255 of the table, black.
    EXPECT_EQ(uint32_t(w.GridVertices[0].diffuse) & 0xFFFFFFu, 0u);
}

// Drawn through the GL device offscreen, water is added to the frame, so fresh white vertices
// saturate the blue background to white.
TEST_F(MeshWater, WaterAddsItsShadeToTheFrameOffscreen)
{
    auto dev = useGlDevice();
    auto scene = Scene8::create();
    scene->SetSceneBackGround(0, 0, 0.5f);
    Mesh8 m = meshtest::waterBelowCamera(*scene);
    const gfx::SurfaceData s = scenetest::renderFrame(*scene, *dev);
    // Fresh vertices are white: added to the blue background they give white.
    EXPECT_TRUE(scenetest::near(scenetest::pixel(s, 64, 48), 0xFFFFFF)) << std::hex << scenetest::pixel(s, 64, 48);
}

// MakeWave runs outside errorCode, so it must not throw on a mesh that is not water, while
// UpdateWater throws some error.
TEST_F(MeshWater, NotWaterCannotStepAndIgnoresWaves)
{
    useRecordingDevice();
    Mesh8 m = createMeshInTable("");
    m.MakeWave(1, 1, 1.0f);
    EXPECT_NE(errorCode([&] { m.UpdateWater(); }), 0);
}

} // namespace
