// Landscape rendering: the order of device calls, cached bindings, texture stages, the water passes and pixels.
#include "LandscapeTestSupport.h"

#include "engine/core/Math3D.h"
#include "engine/mesh/DxMesh.h"
#include "engine/scene/LightEngine8.h"

namespace landtest {
namespace {

class RenderTest : public LandscapeTest {
protected:
    // Every test starts with a depth buffer, single-pass multitexturing and an add-signed detail
    // op, and with no frustum planes and no clip planes enabled. Chunk culling and the water
    // passes then depend only on what each test sets.
    void SetUp() override
    {
        LandscapeTest::SetUp();
        DeviceState& ds = engineState().device;
        ds.DepthBufferMode = 1;
        ds.SinglePassMultitexture = true;
        ds.DetailTextureOp = gfx::TOP_ADDSIGNED;
        engineState().core.FrustumPlanes = {};
        // The bit of each clip plane, as engine start-up fills it.
        for (int i = 0; i < 31; ++i) engineState().core.BitMaskTable[size_t(i)] = int32_t(1) << i;
        engineState().core.ClipPlaneEnabled = {};
    }
    void TearDown() override
    {
        // SinglePassMultitexture lives in the engine's shared device state, so it is put back
        // before the base teardown, ready for later tests.
        engineState().device.SinglePassMultitexture = false;
        LandscapeTest::TearDown();
    }

    // An 8 by 8 bitmap of one colour, written to a file and loaded under the given name.
    Texture8 texture(const std::string& name, uint32_t colour)
    {
        return TextureFactory8().LoadTexture(writeBmp(name + ".bmp", 8, 8, colour), name);
    }

    // The calls of one Render, the device's start states set.
    std::vector<std::string> renderCalls(Landscape8& l, bool water = true)
    {
        // Clearing first leaves only this Render's calls, made with the first argument true and
        // water as given.
        recorder->clearCalls();
        l.Render(true, water);
        return recorder->calls();
    }

    // Keeps, in their order, the calls that begin with any of the prefixes. The break adds a call
    // that matches several prefixes only once.
    static std::vector<std::string> matching(const std::vector<std::string>& calls, const std::vector<std::string>& starts)
    {
        std::vector<std::string> out;
        for (const std::string& c : calls)
            for (const std::string& s : starts)
                if (c.rfind(s, 0) == 0) {
                    out.push_back(c);
                    break;
                }
        return out;
    }
};

TEST_F(RenderTest, StateOrderOfOneChunk)
{
    Landscape8& l = newLandscape();
    l.CreateEmptyTerrain(QX_PRECISION_LOW, 1, 1, 0, 0);
    l.SetTexture(texture("ground", 0x808080));
    l.SetMaterial(MaterialFactory8().CreateMaterial("Land"));
    // One LOW chunk draws its 81 vertices as 158 triangles in one indexed draw. The cull state 22,
    // set to 3 at the start and back to 1 after the draw, brackets the terrain part.
    const std::vector<std::string> expected = {
        "SetVertexShader(530)", "SetRenderState(22, 3)", "SetTextureStageState(0, 11, 0)", "SetRenderState(27, 0)",
        "SetRenderState(137, 1)", "SetRenderState(7, 1)", "SetRenderState(14, 1)", "SetIndices(buffer, 0)",
        "SetTransform(256)", "SetStreamSource(0, buffer, 40)", "SetTexture(0, texture)", "SetMaterial()",
        "DrawIndexedPrimitive(5, 0, 81, 0, 158)", "SetRenderState(22, 1)",
        // The sky objects' states, set also when there are none; fog back as it was.
        "SetRenderState(28, 0)", "SetRenderState(14, 0)", "SetRenderState(137, 1)", "SetRenderState(27, 1)",
        "SetRenderState(19, 2)", "SetRenderState(20, 2)", "SetRenderState(28, 0)", "SetRenderState(14, 1)"};
    EXPECT_EQ(renderCalls(l), expected);
    // TriangleCount grows by the 158 triangles of the single draw, and drawing marks the chunk
    // visible.
    EXPECT_EQ(engineState().core.TriangleCount, 158);
    EXPECT_EQ(chunkOf(l, 1).Visible, 1);
    EXPECT_FALSE(logHas("LANDSCAPE ERROR"));
}

// A chunk without texture or material empties the cache: the next chunk binds its own again.
TEST_F(RenderTest, BindingsAreCachedAndResetByUnboundChunks)
{
    Landscape8& l = newLandscape();
    // Four chunks get the texture and material from the calls without an index. Chunk 3 then loses
    // its texture and its material.
    l.CreateEmptyTerrain(QX_PRECISION_LOW, 4, 1, 0, 0);
    const Texture8 t = texture("rock", 0x404040);
    const int16_t m = MaterialFactory8().CreateMaterial("Rock");
    l.SetTexture(t);
    l.SetMaterial(m);
    l.SetTexture(Texture8{}, 3);
    l.DeleteMaterial(3);
    const auto binds = matching(renderCalls(l), {"SetTexture(0", "SetMaterial"});
    const std::vector<std::string> expected = {"SetTexture(0, texture)", "SetMaterial()", // chunk 1
                                               // chunk 2 shares both
                                               "SetTexture(0, none)", "SetMaterial()", // chunk 3: none, default
                                               "SetTexture(0, texture)", "SetMaterial()"}; // chunk 4 again
    EXPECT_EQ(binds, expected);
    // A deleted material reads back as 0 while the other chunks keep m. GetMaterial without an
    // index returns m as well.
    EXPECT_EQ(l.GetMaterial(3), 0);
    EXPECT_EQ(l.GetMaterial(2), m);
    EXPECT_EQ(l.GetMaterial(), m);
}

TEST_F(RenderTest, ChunksOutsideTheViewAreCulledAndNotPickable)
{
    Landscape8& l = newLandscape();
    l.CreateEmptyTerrain(QX_PRECISION_LOW, 2, 1, 0, 0);
    showAll(l);
    // A near plane far above the ground: every chunk lies behind it.
    engineState().core.FrustumPlanes[4] = QX_PLANE{0, 1, 0, -10000};
    // Render culls both chunks, so nothing is drawn and both Visible flags stay 0. A vertical ray
    // through chunk 1 then finds no collision.
    const auto calls = renderCalls(l);
    EXPECT_TRUE(matching(calls, {"DrawIndexedPrimitive"}).empty());
    EXPECT_EQ(chunkOf(l, 1).Visible, 0);
    EXPECT_EQ(chunkOf(l, 2).Visible, 0);
    EXPECT_FALSE(l.AdvancedCollide({10, 100, 10}, {10, -100, 10})->IsCollision());
}

TEST_F(RenderTest, DetailAndLightMapStages)
{
    Landscape8& l = newLandscape();
    l.CreateEmptyTerrain(QX_PRECISION_LOW, 1, 1, 0, 0);
    l.SetDetailTexture(texture("detail", 0x808080));
    l.SetCustomLightMap(texture("light", 0xFFFFFF));
    // The detail texture takes stage 1 and the custom light map stage 2. After the draw both are
    // unbound and their stage states are set back, stage 1 twice.
    const auto stages = matching(renderCalls(l), {"SetTexture(1", "SetTexture(2", "SetTextureStageState(1", "SetTextureStageState(2"});
    const std::vector<std::string> expected = {
        "SetTexture(1, texture)", "SetTextureStageState(1, 1, 8)", "SetTextureStageState(1, 2, 2)",
        "SetTextureStageState(1, 3, 1)", "SetTextureStageState(1, 11, 1)", "SetTexture(2, texture)",
        "SetTextureStageState(2, 1, 4)", "SetTextureStageState(2, 2, 2)", "SetTextureStageState(2, 3, 1)",
        "SetTextureStageState(2, 11, 0)", "SetTexture(1, none)", "SetTexture(2, none)", "SetTextureStageState(2, 1, 1)",
        "SetTextureStageState(1, 1, 1)", "SetTextureStageState(1, 1, 1)"};
    EXPECT_EQ(stages, expected);

    // Without single-pass multitexturing the light map is left out; without detail it takes stage 1.
    l.SetDetailTexture(Texture8{});
    engineState().device.SinglePassMultitexture = false;
    EXPECT_TRUE(matching(renderCalls(l), {"SetTexture(1", "SetTexture(2"}).empty());
    engineState().device.SinglePassMultitexture = true;
    // With the detail texture gone, the light map moves down to stage 1 and stage 2 stays
    // untouched.
    const auto single = matching(renderCalls(l), {"SetTexture(1", "SetTexture(2"});
    EXPECT_EQ(single, std::vector<std::string>{"SetTexture(1, texture)"});
}

class WaterRenderTest : public RenderTest {
protected:
    // One LOW chunk with water and its reflection on. The plane (0, 1, 0, -5) is the level Y = 5.
    Landscape8& waterLandscape()
    {
        Landscape8& l = newLandscape();
        l.CreateEmptyTerrain(QX_PRECISION_LOW, 1, 1, 0, 0);
        LandscapeWater& w = l.state().Water;
        w.Enabled = true;
        w.ReflectionEnabled = true;
        w.Plane = QX_PLANE{0, 1, 0, -5};
        return l;
    }
};

// Built chunks have no mesh of their own: the reflection draws from their buffers between the clip planes.
TEST_F(WaterRenderTest, ReflectionDrawsFromTheChunkBuffers)
{
    Landscape8& l = waterLandscape();
    // The reflection pass clips against the water plane and the terrain pass against its negation.
    // State 152 goes to 1 before each draw and back to 0 at the end.
    const auto calls = matching(renderCalls(l), {"SetClipPlane", "SetRenderState(152", "DrawIndexedPrimitive"});
    const std::vector<std::string> expected = {
        "SetClipPlane(0, 0, 1, 0, -5)", "SetRenderState(152, 1)", "DrawIndexedPrimitive(5, 0, 81, 0, 158)",
        "SetClipPlane(0, 0, -1, 0, 5)", "SetRenderState(152, 1)", "DrawIndexedPrimitive(5, 0, 81, 0, 158)",
        "SetRenderState(152, 0)"};
    EXPECT_EQ(calls, expected);
    // Two draws of 158 triangles make 316.
    EXPECT_EQ(engineState().core.TriangleCount, 316);
    EXPECT_FALSE(logHas("LANDSCAPE ERROR"));
}

// Without the reflection pass the water's clip plane goes off right after the terrain.
TEST_F(WaterRenderTest, ClipPlaneIsSwitchedOffWithoutTheReflection)
{
    Landscape8& l = waterLandscape();
    const auto calls = renderCalls(l, false);
    // Without the reflection only one draw runs, and state 152 is back at 0 before the cull reset
    // that ends the terrain part. The engine's clip flag 0 is left false.
    const auto clip = matching(calls, {"SetRenderState(152", "DrawIndexedPrimitive", "SetRenderState(22, 1)"});
    const std::vector<std::string> expected = {"SetRenderState(152, 1)", "DrawIndexedPrimitive(5, 0, 81, 0, 158)",
                                               "SetRenderState(152, 0)", "SetRenderState(22, 1)"};
    EXPECT_EQ(clip, expected);
    EXPECT_FALSE(engineState().core.ClipPlaneEnabled[0]);
}

// The inline water of a chunk without a water texture binds none, never slot 0.
TEST_F(WaterRenderTest, InlineWaterWithoutATextureBindsNone)
{
    Landscape8& l = waterLandscape();
    LandscapeWater& w = l.state().Water;
    w.ReflectionEnabled = false;
    // TextureIndex 0 marks a chunk without a water texture. The mesh of 2 faces and 4 vertices
    // gives the chunk inline water to draw.
    w.GridBuilt = true;
    w.TextureIndex = 0;
    auto water = std::make_shared<DxMesh>(engineState().device.Device3D, 2, 4, 0, gfx::FVF_NORMALVERTEX);
    l.state().Chunks[1].WaterMesh = water;
    const auto calls = renderCalls(l);
    const auto after = std::find(calls.begin(), calls.end(), "DrawIndexedPrimitive(5, 0, 81, 0, 158)");
    ASSERT_NE(after, calls.end());
    // Right after the terrain draw the water binds no texture and then sets its world transform,
    // whose Y translation is 0 here.
    EXPECT_EQ(*std::next(after), "SetTexture(0, none)");
    EXPECT_EQ(*std::next(after, 2), "SetTransform(256)");
    EXPECT_EQ(recorder->GetTransform(gfx::TS_WORLD).m[3][1], 0) << "the last transform is the water's";
    EXPECT_FALSE(logHas("LANDSCAPE ERROR"));
}

TEST_F(RenderTest, FailingStatementsAreLoggedAndTheRestRuns)
{
    Landscape8& l = newLandscape();
    // A landscape of no chunks: Render logs error 9 but carries on, still resetting the cull state
    // and ending with SetRenderState(14, 1).
    const auto calls = renderCalls(l);
    EXPECT_TRUE(logHas("LANDSCAPE ERROR :9 "));
    EXPECT_EQ(calls.back(), "SetRenderState(14, 1)");
    EXPECT_TRUE(std::find(calls.begin(), calls.end(), "SetRenderState(22, 1)") != calls.end());

    // Paging over a grid of no chunks fails clearly, and no clip plane or terrain pass runs.
    l.CreateEmptyTerrain(QX_PRECISION_LOW, 1, 1, 0, 0);
    // With paging on and ChunksX at 0, the wrap would divide by zero. Render logs error 11 and
    // issues neither a clip plane nor a draw, even though water and reflection are on.
    l.state().PagingEnabled = 1;
    l.state().ChunksX = 0;
    l.state().Water.Enabled = l.state().Water.ReflectionEnabled = true;
    const auto paged = renderCalls(l);
    EXPECT_TRUE(logHas("LANDSCAPE ERROR :11 "));
    EXPECT_TRUE(matching(paged, {"SetClipPlane", "DrawIndexedPrimitive"}).empty());
}

TEST_F(RenderTest, EachPrecisionDrawsWithItsOwnStrip)
{
    Landscape8& l = newLandscape();
    // The second call adds an AVERAGE chunk beside the first. Its 17 by 17 vertices, 289 in all,
    // draw as 574 triangles after its own index buffer is set.
    l.CreateEmptyTerrain(QX_PRECISION_LOW, 1, 1, 0, 0);
    l.CreateEmptyTerrain(QX_PRECISION_AVERAGE, 1, 1, 256, 0);
    const auto draws = matching(renderCalls(l), {"SetIndices", "DrawIndexedPrimitive"});
    const std::vector<std::string> expected = {"SetIndices(buffer, 0)", "SetIndices(buffer, 0)",
                                               "DrawIndexedPrimitive(5, 0, 81, 0, 158)", "SetIndices(buffer, 0)",
                                               "DrawIndexedPrimitive(5, 0, 289, 0, 574)"};
    EXPECT_EQ(draws, expected);
}

TEST_F(RenderTest, TextureScaleSetters)
{
    Landscape8& l = newLandscape();
    l.CreateEmptyTerrain(QX_PRECISION_AVERAGE, 2, 1, 0, 0);
    // AVERAGE chunks have 17 vertices a side, 16 cells. Scale 2 makes u run from 0 to 2 in steps
    // of 0.125 across each chunk, and v reach 2 on the last row.
    l.SetTextureScale(2, 2);
    // The detail scale goes to chunk 2 only. Its far corner gets u2 4 and v2 8, while chunk 1's
    // detail v2 stays 0.
    l.SetDetailTextureScale(4, 8, 2);
    const LandscapeChunk& c = chunkOf(l, 1);
    for (int col = 0; col < 17; ++col) EXPECT_FLOAT_EQ(c.Vertices[size_t(17 * 3 + col)].u, 0.125f * col);
    EXPECT_FLOAT_EQ(c.Vertices[size_t(17 * 16)].v, 2);
    EXPECT_FLOAT_EQ(c.Vertices[size_t(17 * 16)].v2, 0);
    EXPECT_FLOAT_EQ(chunkOf(l, 2).Vertices[size_t(17 * 16 + 16)].u2, 4);
    EXPECT_FLOAT_EQ(chunkOf(l, 2).Vertices[size_t(17 * 16 + 16)].v2, 8);
    EXPECT_FLOAT_EQ(chunkOf(l, 2).Vertices[size_t(17 * 16 + 16)].u, 2);
    EXPECT_FLOAT_EQ(l.state().TextureScaleU, 2);
    // Index 3 names neither of the two chunks: SetTextureScale quietly does nothing, while
    // SetTexture fails with a subscript error. GetMaterial(0) fails the same way, so chunk indices
    // start at 1.
    EXPECT_EQ(errorCode([&] { l.SetTextureScale(1, 1, 3); }), 0) << "an index of no chunk selects none";
    EXPECT_EQ(errorCode([&] { l.SetTexture(Texture8{}, 3); }), QX_ERR_SUBSCRIPT);
    EXPECT_EQ(errorCode([&] { (void)l.GetMaterial(0); }), QX_ERR_SUBSCRIPT);
}

// Offscreen: a height-mapped landscape shows its texture, fully lit where flat and darker on its slope.
TEST_F(RenderTest, PixelsShowTheTextureAndTheLitSlope)
{
    const gfx::DevicePtr dev = useGlDevice(128, 96);
    // Columns below 32 are flat at 0. Beyond them the height rises by 8 a column, giving the right
    // side of the view a slope.
    const std::string map = greyMap("half.bmp", 64, 64, [](int x, int) { return x < 32 ? 0 : (x - 32) * 8; });
    Landscape8& l = newLandscape();
    l.GenerateTerrain(map, QX_PRECISION_AVERAGE, 0, 0);
    LightEngine8 lights;
    lightGround(l, texture("grass", 0x30C050), lights);
    const gfx::SurfaceData frame = frameFromAbove(dev, l);
    EXPECT_FALSE(logHas("LANDSCAPE ERROR"));
    // The flat part shows the texture colour at full light. On the slope the green channel, 0xC0
    // in the texture, must drop to between 40 and 150.
    const uint32_t flat = scenetest::pixel(frame, 40, 48);
    const uint32_t slope = scenetest::pixel(frame, 90, 48);
    EXPECT_TRUE(scenetest::near(flat, 0x30C050, 10)) << std::hex << flat;
    const uint32_t g = (slope >> 8) & 255;
    EXPECT_GT(g, 40u) << std::hex << slope;
    EXPECT_LT(g, 150u) << std::hex << slope;
    EXPECT_EQ(scenetest::pixel(frame, 2, 2), 0u) << "outside the chunk the background stays";
    lights.DeleteLight(1);
}

} // namespace
} // namespace landtest
