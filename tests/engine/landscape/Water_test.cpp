// Landscape water: the quad over the chunks, its settings and animation, the surface and bump passes and pixels.
#include "LandscapeTestSupport.h"

#include "engine/core/Math3D.h"
#include "engine/core/QuillmarenMath.h"

#include <cstring>

namespace landtest {
namespace {

class WaterTest : public LandscapeViewTest {
protected:
    // Writes a square BMP of the given colour function and loads it through the texture factory
    // under the name given.
    Texture8 texture(const std::string& name, const std::function<uint32_t(int, int)>& colour, int size = 8)
    {
        return TextureFactory8().LoadTexture(writeBmp(name + ".bmp", size, size, colour), name);
    }

    // Loads textures until one sits in table slot 2, the one the bump-mapped water reflects.
    void fillSlotTwo(const std::function<uint32_t(int, int)>& colour)
    {
        // Stops as soon as the texture table has an entry at index 2, loading at most three
        // textures.
        for (int i = 0; i < 3 && engineState().scene.TextureTable.size() <= 2; ++i)
            texture("slot" + std::to_string(i), colour, 64);
        ASSERT_GT(engineState().scene.TextureTable.size(), 2u);
    }

    // Checks position and first texture coordinates; the second coordinate pair stays 0 and the
    // diffuse and specular colours are equal.
    static void expectCorner(const ColorVertex& v, float x, float y, float z, float u, float w)
    {
        EXPECT_FLOAT_EQ(v.x, x);
        EXPECT_FLOAT_EQ(v.y, y);
        EXPECT_FLOAT_EQ(v.z, z);
        EXPECT_FLOAT_EQ(v.u, u);
        EXPECT_FLOAT_EQ(v.v, w);
        EXPECT_FLOAT_EQ(v.u2, 0);
        EXPECT_FLOAT_EQ(v.v2, 0);
        EXPECT_EQ(v.diffuse, v.specular);
    }

    static float stageFloat(const gfx::Device& d, int stage, uint32_t type)
    {
        // Stage states hold float settings as raw 32-bit patterns; memcpy reads the bits back as a
        // float.
        const uint32_t bits = d.GetTextureStageState(stage, type);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }

    // One frame of the GL device looking straight down from `eye` (screen right is +x, screen up +z).
    gfx::SurfaceData frameFromAbove(const gfx::DevicePtr& dev, QX_VECTOR3 eye, const std::function<void()>& draw)
    {
        // The look-at point is 0.01 ahead in z, and up is +z. The camera goes into the engine
        // state as well as into the device's view matrix. The projection uses a 1-radian field of
        // view with the 128:96 aspect, and the target and depth buffer are cleared before drawing.
        const QX_VECTOR3 at{eye.x, 0, eye.z + 0.01f};
        engineState().device.CameraPosition = eye;
        engineState().device.CameraLookAt = at;
        dev->SetTransform(gfx::TS_VIEW, Math3D::MatrixLookAtLH(eye, at, {0, 0, 1}));
        dev->SetTransform(gfx::TS_PROJECTION, Math3D::MatrixPerspectiveFovLH(1.0f, 128.0f / 96.0f, 1, 2000));
        dev->Clear(gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, 0, 1.0f, 0);
        dev->BeginScene();
        draw();
        dev->EndScene();
        return dev->ReadBackBuffer();
    }
};

TEST_F(WaterTest, TheQuadSpansTheScaledChunksWithItsMarginAtTheAltitude)
{
    Landscape8& l = newLandscape();
    l.CreateEmptyTerrain(QX_PRECISION_LOW, 2, 2, 100, 0);
    const LandscapeWater& w = l.state().Water;
    // Every chunk built re-places the quad: white and fully transparent at first.
    expectCorner(w.Quad[1], 612, 0, 0, 32, 32);
    EXPECT_EQ(w.Quad[1].diffuse, 0x00FFFFFF);
    l.SetTerrainScale(2, 1, 2);
    EXPECT_FLOAT_EQ(w.Quad[1].x, 612) << "a later scale does not re-place the quad";
    l.SetWaterAltitude(7);
    l.SetWaterEffect(true, 0.4f, false, 5, 6, false, 10);
    // Scale 2 applies to the origin too, so x runs from 2 * 100 - 10 = 190 to 200 + 2 * 2 * 256 +
    // 10 = 1234, and z from -10 to 1024 + 10. The last argument to SetWaterEffect gives the margin
    // of 10.
    expectCorner(w.Quad[1], 1234, 7, -10, 32, 32);
    // u is 0 on the low-x corners (2 and 4), and v is 0 on the high-z corners (3 and 4).
    expectCorner(w.Quad[2], 190, 7, -10, 0, 32);
    expectCorner(w.Quad[3], 1234, 7, 1034, 32, 0);
    expectCorner(w.Quad[4], 190, 7, 1034, 0, 0);
    EXPECT_FLOAT_EQ(w.Quad[0].x, 0) << "element 0 is never used";

    // Far from the origin the quad still covers the chunk.
    Landscape8& far = newLandscape();
    far.CreateEmptyTerrain(QX_PRECISION_LOW, 1, 1, 20000, -30000);
    const LandscapeWater& f = far.state().Water;
    // A single chunk at (20000, -30000) with no margin gives a quad from 20000 to 20256 in x and
    // from -30000 to -29744 in z.
    expectCorner(f.Quad[2], 20000, 0, -30000, 0, 32);
    expectCorner(f.Quad[3], 20256, 0, -29744, 32, 0);

    // Without chunks only the margin around the origin is left.
    Landscape8& none = newLandscape();
    none.SetWaterEffect(false, 0.4f, false, 5, 6, false, 5);
    const LandscapeWater& n = none.state().Water;
    expectCorner(n.Quad[1], 5, 0, -5, 32, 32);
    expectCorner(n.Quad[4], -5, 0, 5, 0, 0);
}

TEST_F(WaterTest, EffectDefaultsColourAndAnimationSettings)
{
    Landscape8& l = newLandscape();
    l.CreateEmptyTerrain(QX_PRECISION_LOW, 1, 1, 0, 0);
    const LandscapeWater& w = l.state().Water;
    EXPECT_FALSE(w.Enabled);
    EXPECT_FLOAT_EQ(w.BumpMatrix.m[0][0], 0) << "the bump matrix starts at zero";
    EXPECT_FLOAT_EQ(w.BumpMatrix.m[3][3], 0);
    l.SetWaterEffect(true);
    EXPECT_TRUE(w.AlphaBlend);
    EXPECT_FALSE(w.Animated);
    EXPECT_FALSE(w.ReflectionEnabled);
    EXPECT_EQ(w.SrcBlend, 5);
    EXPECT_EQ(w.DestBlend, 6);
    EXPECT_FLOAT_EQ(w.Opacity, 0.4f);
    // The default opacity 0.4 becomes alpha 0.4 * 255 = 102 in the corners' colour.
    EXPECT_EQ(uint32_t(w.Quad[3].diffuse) >> 24, 102u);
    l.SetWaterColor(0.5f, 0.25f, 1.0f, 0.6f);
    EXPECT_FLOAT_EQ(w.Color.g, 0.25f);
    EXPECT_FLOAT_EQ(w.Opacity, 0.6f);
    // 0.6 * 255 = 153 (0x99), 0.25 * 255 = 63.75 rounds to 0x40, and 1.0 gives 0xFF.
    EXPECT_EQ(w.Quad[2].diffuse, int32_t(0x998040FFu)); // 127.5 rounds to 128, alpha 153 sets the sign bit
    EXPECT_EQ(w.Quad[2].specular, int32_t(0x998040FFu));
    l.SetWaterEnable(true);
    EXPECT_TRUE(w.Enabled);
    Texture8 t = texture("water", [](int, int) { return 0x2040C0u; });
    l.SetWaterTexture(t);
    EXPECT_EQ(w.TextureIndex, t.GetIndex());
    l.SetWaterAnimation(3, 4, 2);
    // The direction (3, 4) is divided by its length 5, giving (0.6, 0, 0.8).
    EXPECT_FLOAT_EQ(w.Direction.x, 0.6f);
    EXPECT_FLOAT_EQ(w.Direction.y, 0);
    EXPECT_FLOAT_EQ(w.Direction.z, 0.8f);
    EXPECT_FLOAT_EQ(w.Speed, 2);
    l.SetWaterAnimation(0, 0, 1);
    EXPECT_FLOAT_EQ(w.Direction.x, 0) << "a zero direction stays zero";
    EXPECT_FLOAT_EQ(w.Direction.z, 0);
}

TEST_F(WaterTest, TheAltitudePlacesThePlaneAndTheChunksMirrors)
{
    Landscape8& l = newLandscape();
    l.CreateEmptyTerrain(QX_PRECISION_LOW, 2, 1, 300, -40);
    l.SetWaterAltitude(12.5f);
    const LandscapeWater& w = l.state().Water;
    EXPECT_FLOAT_EQ(w.Altitude, 12.5f);
    // The plane y - 12.5 = 0 is stored as b = 1, d = -altitude.
    EXPECT_FLOAT_EQ(w.Plane.b, 1);
    EXPECT_FLOAT_EQ(w.Plane.d, -12.5f);
    for (size_t i = 1; i <= 4; ++i) EXPECT_FLOAT_EQ(w.Quad[i].y, 12.5f);
    const QX_MATRIX& r = chunkOf(l, 2).Reflected;
    EXPECT_FLOAT_EQ(r.m[0][0], 1);
    EXPECT_FLOAT_EQ(r.m[1][1], -1);
    EXPECT_FLOAT_EQ(r.m[2][2], 1);
    // Chunk 2's origin is 300 + 256 = 556 in x. The mirror maps y to 2 * 12.5 - y, hence 25 in the
    // y translation.
    EXPECT_FLOAT_EQ(r.m[3][0], 556);
    EXPECT_FLOAT_EQ(r.m[3][1], 25);
    EXPECT_FLOAT_EQ(r.m[3][2], -40);
    // A point mirrored about the water: ground 2 above it ends 2 below.
    const QX_VECTOR3 p = Math3D::Vec3TransformCoord({0, 14.5f, 0}, chunkOf(l, 1).Reflected);
    EXPECT_FLOAT_EQ(p.y, 10.5f);
    EXPECT_FLOAT_EQ(p.x, 300);

    // At altitude 0 the effect places the plane itself, so the reflection has its matrices.
    Landscape8& z = newLandscape();
    z.CreateEmptyTerrain(QX_PRECISION_LOW, 1, 1, 64, 0);
    // Before any altitude or effect call, the reflection matrix keeps a y scale of 1.
    EXPECT_FLOAT_EQ(chunkOf(z, 1).Reflected.m[1][1], 1);
    // The sixth argument switches the reflection on, and that alone places the plane at altitude
    // 0.
    z.SetWaterEffect(false, 0.4f, false, 5, 6, true);
    EXPECT_FLOAT_EQ(z.state().Water.Plane.b, 1);
    EXPECT_FLOAT_EQ(chunkOf(z, 1).Reflected.m[1][1], -1);
    EXPECT_FLOAT_EQ(chunkOf(z, 1).Reflected.m[3][0], 64);
    EXPECT_TRUE(z.state().Water.ReflectionEnabled);
}

TEST_F(WaterTest, TextureScaleAndTheSwayingAnimation)
{
    Landscape8& l = newLandscape();
    l.CreateEmptyTerrain(QX_PRECISION_LOW, 1, 1, 0, 0);
    LandscapeWater& w = l.state().Water;
    l.SetWaterTextureScale(8);
    // Scale 8 puts u and v at 8 on the far edges and 0 on the near edges, in the same corner order
    // as the quad.
    const float statics[4][2] = {{8, 8}, {0, 8}, {8, 0}, {0, 0}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(w.Quad[i + 1].u, statics[i][0]) << i;
        EXPECT_FLOAT_EQ(w.Quad[i + 1].v, statics[i][1]) << i;
    }
    EXPECT_FLOAT_EQ(w.TextureScale, 8);

    l.SetWaterEffect(false, 0.4f, true);
    l.SetWaterTextureScale(16);
    // Once animated, the quad's coordinates are left for RenderWater to set, so the new scale
    // shows only in TextureScale.
    EXPECT_FLOAT_EQ(w.Quad[1].u, 8) << "an animated quad keeps its coordinates";
    EXPECT_FLOAT_EQ(w.TextureScale, 16);
    l.SetWaterEnable(true);
    l.SetWaterAnimation(3, 4, 2);
    // 500 elapsed at speed 2 adds 1.0 to the phase, and the same 500 at speed 1 later adds 0.5.
    engineState().core.TimeElapsed = 500;
    l.RenderWater();
    EXPECT_FLOAT_EQ(w.Phase, 1.0f);
    // Each corner's base coordinate (0 or the scale 16) is shifted by cos(phase) * direction *
    // scale / 100. With direction (0.6, 0.8) that gives du and dv.
    const float du = float(std::cos(1.0) * 0.6 * 16 / 100), dv = float(std::cos(1.0) * 0.8 * 16 / 100);
    const float swayed[4][2] = {{16 + du, 16 + dv}, {du, 16 + dv}, {16 + du, dv}, {du, dv}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(w.Quad[i + 1].u, swayed[i][0], 1e-5) << i;
        EXPECT_NEAR(w.Quad[i + 1].v, swayed[i][1], 1e-5) << i;
    }
    // A zero direction leaves the coordinates at their bases while the phase still grows.
    l.SetWaterAnimation(0, 0, 1);
    l.RenderWater();
    EXPECT_FLOAT_EQ(w.Phase, 1.5f);
    EXPECT_FLOAT_EQ(w.Quad[1].u, 16);
    EXPECT_FLOAT_EQ(w.Quad[4].v, 0);
    // A disabled water is neither drawn nor animated.
    l.SetWaterEnable(false);
    // A disabled water issues no device calls at all.
    recorder->clearCalls();
    l.RenderWater();
    EXPECT_FLOAT_EQ(w.Phase, 1.5f);
    EXPECT_TRUE(recorder->calls().empty());
}

TEST_F(WaterTest, TheSurfacePassInRenderAndAlone)
{
    Landscape8& l = newLandscape();
    l.CreateEmptyTerrain(QX_PRECISION_LOW, 1, 1, 0, 0);
    l.SetWaterEffect(true);
    l.SetWaterEnable(true);
    engineState().core.FogEnabled = true;
    // The 5 and 6 in the blend calls match the default SrcBlend and DestBlend that
    // SetWaterEffect(true) sets. The quad is drawn as one two-triangle strip.
    const std::vector<std::string> surface = {"SetTransform(256)",     "SetRenderState(137, 0)",   "SetTexture(0, none)",
                                              "SetRenderState(27, 1)", "SetRenderState(19, 5)",    "SetRenderState(20, 6)",
                                              "SetVertexShader(706)",  "DrawPrimitiveUP(5, 2, 36)", "SetRenderState(28, 1)"};
    recorder->clearCalls();
    l.Render();
    std::vector<std::string> calls = recorder->calls();
    // In Render: after the sky objects' fog state, before depth writes come back on.
    std::vector<std::string> expected = {"SetRenderState(28, 1)"};
    expected.insert(expected.end(), surface.begin(), surface.end());
    expected.push_back("SetRenderState(14, 1)");
    // The water's calls are located from the first SetRenderState(22, 1) onwards; the expected
    // tail opens with the sky objects' fog call and closes with the depth-write state.
    const auto from = std::find(calls.begin(), calls.end(), "SetRenderState(22, 1)");
    ASSERT_NE(from, calls.end());
    std::vector<std::string> tail(from + 7, calls.end()); // past the cull state and the sky objects' six states
    EXPECT_EQ(tail, expected);
    recorder->clearCalls();
    l.Render(false);
    // Passing false adds one call right after the tail's first entry, before the quad's own
    // states.
    EXPECT_EQ(recorder->calls().at(size_t(from - calls.begin()) + 8), "SetRenderState(28, 0)")
        << "WaterFog False switches the fog off for the quad";
    recorder->clearCalls();
    // A second argument of false leaves out the water surface pass entirely.
    l.Render(true, false);
    EXPECT_EQ(recorder->callsStartingWith("SetVertexShader(706)").size(), 0u);

    // Alone: the fog off for the quad and back to the engine's fog after it, or left as it is.
    recorder->clearCalls();
    l.RenderWater();
    expected = {"SetRenderState(28, 0)"};
    expected.insert(expected.end(), surface.begin(), surface.end());
    EXPECT_EQ(recorder->calls(), expected);
    recorder->clearCalls();
    // Passing true to RenderWater leaves out the leading fog-off call; only the surface calls
    // remain.
    l.RenderWater(true);
    EXPECT_EQ(recorder->calls(), surface);
    EXPECT_FALSE(logHas("LANDSCAPE ERROR"));

    // Render traps a failing statement and goes on; RenderWater hands it to the caller.
    l.state().Water.TextureIndex = 999;
    l.Render();
    EXPECT_TRUE(logHas("LANDSCAPE ERROR"));
    EXPECT_THROW(l.RenderWater(), qx::Error);
}

TEST_F(WaterTest, TheBumpedDrawSetsItsStagePairAndRestoresTheStages)
{
    // Recorded on the way to a GL device, which keeps the texture transform and takes every call.
    recorder = std::make_shared<gfx::RecordingDevice>(scenetest::glDevice(64, 48));
    engineState().device.Direct3D = scenetest::offscreenPlatform();
    engineState().device.Device3D = recorder;
    engineState().device.DeviceCaps = recorder->GetDeviceCaps();
    fillSlotTwo([](int, int) { return 0x808080u; });
    Landscape8& l = newLandscape();
    l.CreateEmptyTerrain(QX_PRECISION_LOW, 1, 1, 0, 0);
    // The test's own note gives t = 1 for 20 elapsed and a turn of 9 radians. m11 and m12 below
    // are that rotation scaled by 0.04.
    engineState().core.TimeElapsed = 20; // t = 1: the matrix turned by 9 radians
    recorder->clearCalls();
    l.RenderBumpMapped();
    // Stage values are compared as the decimal form of the float's bit pattern.
    const auto bits = [](float f) { return std::to_string(uint32_t(QuillmarenMath::FloatToDWord(f))); };
    const LandscapeWater& w = l.state().Water;
    const float m11 = float(0.04 * std::cos(9.0)), m12 = float(-0.04 * std::sin(9.0));
    EXPECT_FLOAT_EQ(w.BumpMatrix.m[0][0], m11);
    EXPECT_FLOAT_EQ(w.BumpMatrix.m[0][1], m12);
    EXPECT_FLOAT_EQ(w.BumpMatrix.m[1][0], -m12);
    EXPECT_FLOAT_EQ(w.BumpMatrix.m[1][1], m11);
    // The expected sequence is the texture transform, the stage-1 settings, the bump map being
    // created once, the stage-0 rotation matrix, the two stages' operations, slot 2's texture on
    // stage 1, the blend states, one strip draw, and finally the stages being reset.
    const std::vector<std::string> expected = {
        "SetTransform(17)", "SetTextureStageState(1, 24, 259)", "SetTextureStageState(1, 11, 131073)",
        "CreateTexture(256, 256, 1, 60)", "SetTexture(0, texture)", "SetTextureStageState(0, 11, 0)",
        "SetTextureStageState(0, 13, 3)", "SetTextureStageState(0, 14, 3)",
        "SetTextureStageState(0, 7, " + bits(m11) + ")", "SetTextureStageState(0, 8, " + bits(m12) + ")",
        "SetTextureStageState(0, 9, " + bits(-m12) + ")", "SetTextureStageState(0, 10, " + bits(m11) + ")",
        "SetTextureStageState(0, 1, 22)", "SetTextureStageState(0, 2, 2)", "SetTextureStageState(0, 3, 1)",
        "SetTextureStageState(1, 1, 4)", "SetTextureStageState(1, 2, 2)", "SetTextureStageState(1, 3, 1)",
        "SetTexture(1, texture)", "SetRenderState(27, 0)", "SetRenderState(19, 5)", "SetRenderState(20, 2)",
        "SetVertexShader(706)", "DrawPrimitiveUP(5, 2, 36)", "SetTextureStageState(0, 13, 1)",
        "SetTextureStageState(0, 14, 1)", "SetTextureStageState(0, 1, 4)", "SetTextureStageState(0, 2, 2)",
        "SetTextureStageState(0, 3, 0)", "SetTextureStageState(1, 1, 1)"};
    EXPECT_EQ(recorder->calls(), expected);
    const QX_MATRIX tm = recorder->GetTransform(gfx::TS_TEXTURE1);
    EXPECT_FLOAT_EQ(tm.m[0][0], 0.8f);
    EXPECT_FLOAT_EQ(tm.m[1][1], 0.8f);
    EXPECT_FLOAT_EQ(tm.m[2][0], 0.5f);
    EXPECT_FLOAT_EQ(tm.m[2][1], -0.5f);
    EXPECT_FLOAT_EQ(tm.m[2][2], 1.0f);
    EXPECT_FLOAT_EQ(tm.m[3][3], 0.0f);
    EXPECT_EQ(recorder->GetTexture(1), engineState().scene.TextureTable[2].Texture);
    // The bumped draw runs even though the water's Enabled switch stays false.
    EXPECT_FALSE(w.Enabled) << "the bumped draw does not look at the switch";

    // The bump map is made once; the matrix keeps turning.
    const gfx::TexturePtr bump = w.BumpTexture;
    recorder->clearCalls();
    l.RenderBumpMapped();
    EXPECT_TRUE(recorder->callsStartingWith("CreateTexture").empty());
    EXPECT_EQ(w.BumpTexture, bump);
    // The second draw adds another 9 radians, so the stage matrix now holds cos(18).
    EXPECT_FLOAT_EQ(stageFloat(*recorder, 0, gfx::TSS_BUMPENVMAT00), float(0.04 * std::cos(18.0)));
}

TEST_F(WaterTest, TheBumpMapHoldsRingsAndWavesInBothBytes)
{
    fillSlotTwo([](int, int) { return 0x808080u; });
    Landscape8& l = newLandscape();
    l.RenderBumpMapped();
    const gfx::TexturePtr& t = l.state().Water.BumpTexture;
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Format(), gfx::FMT_V8U8);
    EXPECT_EQ(t->LevelCount(), 1);
    const gfx::SurfaceData s = t->ReadLevel(0);
    ASSERT_EQ(s.width, 256);
    ASSERT_EQ(s.height, 256);
    // 256 x 256 texels at 2 bytes each (V and U) gives 131072 bytes.
    ASSERT_EQ(s.bytes.size(), 131072u);
    int lowest = 255, highest = 0;
    for (size_t i = 0; i < s.bytes.size(); i += 2) {
        // Each texel's two bytes are equal, so the same value offsets both directions.
        ASSERT_EQ(s.bytes[i], s.bytes[i + 1]) << i;
        lowest = std::min<int>(lowest, s.bytes[i]);
        highest = std::max<int>(highest, s.bytes[i]);
    }
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, 112);
    // A row is 256 texels of 2 bytes, which is 512 bytes; only the first byte of each pair is
    // read.
    const auto texel = [&](int row, int column) { return int(s.bytes[size_t(row * 512 + column * 2)]); };
    EXPECT_EQ(texel(0, 0), 65);
    EXPECT_EQ(texel(127, 127), 99);
    EXPECT_EQ(texel(255, 0), 68);
    EXPECT_EQ(texel(10, 200), 74);
}

TEST_F(WaterTest, BadArgumentsOfTheBumpedDraw)
{
    Landscape8& l = newLandscape();
    l.CreateEmptyTerrain(QX_PRECISION_LOW, 1, 1, 0, 0);
    // No texture in the fixed slot 2: the subscript error goes to the caller.
    ASSERT_LE(engineState().scene.TextureTable.size(), 2u);
    // With the texture table holding at most indices 0 and 1, fetching slot 2 raises the subscript
    // error.
    EXPECT_EQ(errorCode([&] { l.RenderBumpMapped(); }), QX_ERR_SUBSCRIPT);
    engineState().device.Device3D.reset();
    // Slot 2 is still missing here, yet the missing device is what gets reported, so the device is
    // checked before the slot.
    EXPECT_EQ(errorCode([&] { l.RenderBumpMapped(); }), QX_ERR_OBJECT_MISSING);
    EXPECT_EQ(errorCode([&] { l.RenderWater(); }), 0) << "a disabled water touches no device";
    l.SetWaterEnable(true);
    EXPECT_EQ(errorCode([&] { l.RenderWater(); }), QX_ERR_OBJECT_MISSING);
}

// Offscreen: looking down at the corner of a chunk at the origin, the water covers the chunk's quarter of the view.
TEST_F(WaterTest, PixelsOfPlainWaterWhereTheChunksAre)
{
    // Seen from 300 above the origin, the view's centre (64, 48) is the chunk's corner. The chunk
    // from 0 to 256 fills the upper-right quarter, with +x to the right and +z upwards.
    const gfx::DevicePtr dev = useGlDevice(128, 96);
    Landscape8& l = newLandscape();
    l.CreateEmptyTerrain(QX_PRECISION_LOW, 1, 1, 0, 0);
    l.SetWaterAltitude(10);
    l.SetWaterColor(0.0f, 0.25f, 1.0f, 1.0f);
    l.SetWaterEnable(true);
    const gfx::SurfaceData s = frameFromAbove(dev, {0, 300, 0}, [&] { l.Render(); });
    // 0.25 * 255 rounds to 0x40, so the colour (0, 0.25, 1) reads 0x0040FF.
    EXPECT_TRUE(scenetest::near(scenetest::pixel(s, 100, 20), 0x0040FF, 3)) << std::hex << scenetest::pixel(s, 100, 20);
    EXPECT_EQ(scenetest::pixel(s, 20, 80), 0u) << "no water beyond the chunks";
    EXPECT_EQ(scenetest::pixel(s, 100, 80), 0u);
    // The pixel just right of and above the centre is already inside the quad.
    EXPECT_TRUE(scenetest::near(scenetest::pixel(s, 66, 46), 0x0040FF, 3)) << "the quad starts at the chunk's corner";

    // Half-transparent over the cleared target, alone.
    l.SetWaterEffect(true, 0.5f, false, gfx::BLEND_SRCALPHA, gfx::BLEND_INVSRCALPHA);
    // The surface calls recorded above contain no cull state, so the test switches culling off
    // itself before drawing the water alone.
    dev->SetRenderState(gfx::RS_CULLMODE, gfx::CULL_NONE);
    const gfx::SurfaceData half = frameFromAbove(dev, {0, 300, 0}, [&] { l.RenderWater(); });
    EXPECT_TRUE(scenetest::near(scenetest::pixel(half, 100, 20), 0x002080, 3)) << std::hex << scenetest::pixel(half, 100, 20);
    EXPECT_EQ(scenetest::pixel(half, 20, 80), 0u);
    EXPECT_FALSE(logHas("LANDSCAPE ERROR"));
}

// Offscreen: the bump map shifts the lookup of slot 2's checks; the same draw over a flat bump map does not.
TEST_F(WaterTest, PixelsOfBumpedWaterDifferFromUnbumpedWater)
{
    const gfx::DevicePtr dev = useGlDevice(128, 96);
    fillSlotTwo([](int x, int y) { return (x / 2 + y / 2) % 2 ? 0xFFFFFFu : 0x0000FFu; });
    Landscape8& l = newLandscape();
    l.CreateEmptyTerrain(QX_PRECISION_LOW, 1, 1, 0, 0);
    l.SetWaterAltitude(10);
    dev->SetRenderState(gfx::RS_LIGHTING, 0);
    dev->SetTransform(gfx::TS_WORLD, QX_MATRIX{});
    engineState().core.TimeElapsed = 20;
    const auto draw = [&] { l.RenderBumpMapped(); };
    // First a bump map of zero offsets, then the water's own.
    gfx::TexturePtr flat = dev->CreateTexture(256, 256, 1, gfx::FMT_V8U8);
    flat->LockRect(0, nullptr);
    flat->UnlockRect(0);
    l.state().Water.BumpTexture = flat;
    const gfx::SurfaceData plain = frameFromAbove(dev, {0, 300, 0}, draw);
    // Resetting the field makes the next draw create the water's own bump map.
    l.state().Water.BumpTexture.reset();
    const gfx::SurfaceData bumped = frameFromAbove(dev, {0, 300, 0}, draw);
    ASSERT_NE(l.state().Water.BumpTexture, flat);
    int differing = 0, inside = 0;
    // Rows 0 to 43 and columns 68 to 127 lie inside the chunk's upper-right quarter of the view.
    for (int y = 0; y < 44; ++y)
        for (int x = 68; x < 128; ++x) {
            ++inside;
            const uint32_t p = scenetest::pixel(plain, x, y), b = scenetest::pixel(bumped, x, y);
            ASSERT_NE(p, 0u) << x << "," << y << ": the water covers the chunk";
            differing += !scenetest::near(p, b, 8);
        }
    // More than a tenth of those pixels must differ by more than 8 between the two frames.
    EXPECT_GT(differing, inside / 10) << "the bump map moves the checks";
    EXPECT_EQ(scenetest::pixel(bumped, 20, 80), 0u) << "no water beyond the chunks";
    EXPECT_EQ(scenetest::pixel(plain, 20, 80), 0u);
}

} // namespace
} // namespace landtest
