// A new start of the engine offscreen: what the client made before (a user font, a textured mesh, its materials
// and lights) draws on the new device, and nothing of the old device stays alive; the frustum is kept, while the
// camera's place and what belongs to the device (fog, user clip planes, the gamma ramp) start again.
#include "RestartTestSupport.h"

#include "engine/core/Globals8.h"
#include "engine/core/Math3D.h"
#include "engine/overlay/GraphicEffect8.h"
#include "tests/engine/core/MatrixNear.h"

namespace restarttest {
namespace {

using Restart = RestartTest;

TEST_F(Restart, AUserFontMadeBeforeANewStartDrawsOnTheNewDevice)
{
    ASSERT_TRUE(engine->Initialize(-1));
    makeBigFont();
    EXPECT_GT(textPixels(20, 10, 160, 50), 20);
    const std::weak_ptr<gfx::Device> first = engineState().device.Device3D;

    ASSERT_TRUE(engine->Initialize(-1));
    EXPECT_TRUE(first.expired()) << "the font kept the first device alive";
    EXPECT_GT(textPixels(30, 40, 170, 80), 20) << "no text on the new device";
}

TEST_F(Restart, ATexturedMeshMadeBeforeANewStartDrawsAfterIt)
{
    ASSERT_TRUE(engine->Initialize(-1));
    makeRedBlock();
    ASSERT_TRUE(scenetest::near(blockCentre(), 0xFF0000)) << std::hex << blockCentre();

    for (int start = 0; start < 2; ++start) {
        ASSERT_TRUE(engine->Initialize(-1));
        const uint32_t centre = blockCentre();
        EXPECT_TRUE(scenetest::near(centre, 0xFF0000)) << "start " << start << ": " << std::hex << centre;
    }
}

TEST_F(Restart, ALitTexturedMeshWithTheClientsMaterialDrawsTheSameAfterANewStart)
{
    ASSERT_TRUE(engine->Initialize(-1));
    makeLitBlock();
    const gfx::SurfaceData before = blockFrame();
    const uint32_t lit = scenetest::pixel(before, before.width / 2, before.height / 2);
    ASSERT_TRUE(scenetest::near(lit, kLitBlock)) << std::hex << lit;

    for (int start = 0; start < 2; ++start) {
        ASSERT_TRUE(engine->Initialize(-1));
        const gfx::SurfaceData after = blockFrame();
        const uint32_t centre = scenetest::pixel(after, after.width / 2, after.height / 2);
        EXPECT_TRUE(scenetest::near(centre, kLitBlock)) << "start " << start << ": " << std::hex << centre;
        ASSERT_EQ(std::make_pair(after.width, after.height), std::make_pair(before.width, before.height));
        EXPECT_EQ(scenetest::differingPixels(before, after), 0) << "start " << start;
    }
}

TEST_F(Restart, TheClientsMaterialsKeepTheirSlotsNamesAndColours)
{
    ASSERT_TRUE(engine->Initialize(-1));
    makeLitBlock();
    ASSERT_EQ(std::make_pair(other, material), std::make_pair(int16_t{1}, int16_t{2}));
    MaterialFactory8 materials;
    materials.SetPower(0, 7); // the default material, as the client changed it

    ASSERT_TRUE(engine->Initialize(-1));
    EXPECT_EQ(materials.Item("Client"), material);
    EXPECT_EQ(materials.Item("other"), other);
    const gfx::Material m = clientMaterial();
    const std::vector<float> want{0.1f, 0.05f, 0, 1, 0.05f, 0, 0.1f, 1, 0.5f, 0.3f, 0.2f, 1, 0, 0, 0, 1, 1};
    const std::vector<float> got{m.Emissive.r, m.Emissive.g, m.Emissive.b, m.Emissive.a, m.Ambient.r, m.Ambient.g,
                                 m.Ambient.b,  m.Ambient.a,  m.Diffuse.r,  m.Diffuse.g,  m.Diffuse.b, m.Diffuse.a,
                                 m.Specular.r, m.Specular.g, m.Specular.b, m.Specular.a, m.Power};
    EXPECT_EQ(got, want);
    gfx::Material blank;
    MaterialFactory8::GetMaterialData(0, blank);
    EXPECT_EQ(blank.Power, 7) << "the default material is the client's too";
    EXPECT_EQ(blank.Diffuse.g, 1) << "the default material stays white";

    const int16_t made = materials.CreateMaterial("After");
    EXPECT_EQ(made, 3) << "a material made after the new start took a slot in use";
    materials.DeleteMaterial(other);
    EXPECT_EQ(materials.CreateMaterial("Freed"), other) << "a slot the client freed is free after the new start";
}

TEST_F(Restart, AMaterialMadeBeforeTheFirstStartIsKept)
{
    releaseMaterialTable(); // as a fresh engine's
    MaterialFactory8 materials;
    const int16_t early = materials.CreateMaterialQuick(0.25f, 0.5f, 0.75f, 1, "Early");
    ASSERT_TRUE(engine->Initialize(-1));
    EXPECT_EQ(materials.Item("Early"), early);
    gfx::Material m;
    MaterialFactory8::GetMaterialData(early, m);
    EXPECT_EQ(m.Diffuse.b, 0.75f);
    gfx::Material blank;
    MaterialFactory8::GetMaterialData(0, blank);
    EXPECT_EQ(blank.Emissive.r, 1) << "the default material is white from the first material on";
    EXPECT_EQ(blank.Power, 0);
}

TEST_F(Restart, ANewEngineObjectStartsWithoutTheLightsOfTheLastOne)
{
    ASSERT_TRUE(engine->Initialize(-1));
    {
        // A light kept as a level keeps its own, along the normal the block's faces are given (+x).
        LightEngine8 kept;
        kept.KeepLightsOnTerminate();
        kept.CreateDirectionalLight({-1, 0, 0}, 1, 1, 1, 1);
    }
    engine.reset();
    engine = std::make_unique<Quillmaren8>();
    engine->SetDebugFile(folder() + "/debug.txt");
    ASSERT_TRUE(engine->Initialize(-1));
    makeLitBlock();
    const uint32_t centre = blockCentre();
    EXPECT_TRUE(scenetest::near(centre, kLitBlock)) << std::hex << centre;
}

// The block seen at a slant from in front of it, through the frustum the client set.
class RestartView : public RestartTest {
protected:
    gfx::SurfaceData slantedFrame()
    {
        scene->SetCamera(32, 60, -40, 32, 0, 32);
        return scenetest::renderFrame(*scene, device());
    }
    // A whole frame of the engine (its start, its end), read back as it was shown.
    gfx::SurfaceData engineFrame()
    {
        engine->Clear();
        engine->RenderToScreen();
        return device().ReadBackBuffer();
    }
};

TEST_F(RestartView, ANewStartKeepsTheFrustumAndStartsTheCameraAgain)
{
    ASSERT_TRUE(engine->Initialize(-1));
    makeRedBlock();
    scene->SetViewFrustum(90, 4096);
    const gfx::SurfaceData wide = slantedFrame();
    scene->SetViewFrustum(35, 300);
    const QX_MATRIX projection = device().GetTransform(gfx::TS_PROJECTION);
    const gfx::SurfaceData narrow = slantedFrame();
    ASSERT_GT(scenetest::differingPixels(wide, narrow), 100) << "the frustum does not show in the picture";

    ASSERT_TRUE(engine->Initialize(-1));
    const DeviceState& dev = engineState().device;
    EXPECT_FLOAT_EQ(dev.FieldOfView, static_cast<float>(35 * 3.141592 / 180));
    EXPECT_EQ(dev.FarPlane, 300);
    const float aspect = float(dev.BackBufferWidth()) / float(dev.BackBufferHeight());
    qxtest::expectMatrixNear(device().GetTransform(gfx::TS_PROJECTION),
                             Math3D::MatrixPerspectiveFovLH(dev.FieldOfView, aspect, 1, 300));
    qxtest::expectMatrixNear(device().GetTransform(gfx::TS_PROJECTION), projection);
    const QX_MATRIX home = Math3D::MatrixLookAtLH({0, 0, 0}, {0, 0, 1}, {0, 1, 0});
    qxtest::expectMatrixNear(engineState().core.ViewMatrix, home);
    qxtest::expectMatrixNear(device().GetTransform(gfx::TS_VIEW), home);
    const gfx::SurfaceData again = slantedFrame();
    EXPECT_EQ(scenetest::differingPixels(narrow, again), 0) << "the camera set again sees another picture";
}

TEST_F(RestartView, ANewStartStartsTheGammaRampAgain)
{
    ASSERT_TRUE(engine->Initialize(-1));
    scene = Scene8::create();
    scene->SetSceneBackGround(0.5f, 0.75f, 0.25f); // (128, 191, 64)
    GraphicEffect8 effects;
    effects.ChangeGamma(0.5f);
    const gfx::SurfaceData dimmed = engineFrame();
    const uint32_t halved = scenetest::pixel(dimmed, 7, 5);
    ASSERT_TRUE(scenetest::near(halved, 0x405F20, 2)) << std::hex << halved;

    ASSERT_TRUE(engine->Initialize(-1));
    EXPECT_FALSE(engineState().overlay.GammaActive);
    EXPECT_EQ(engineState().overlay.GammaRamp, OverlayState::identityRamp());
    const gfx::SurfaceData shown = engineFrame();
    const uint32_t full = scenetest::pixel(shown, 7, 5);
    EXPECT_TRUE(scenetest::near(full, 0x80BF40, 2)) << std::hex << full;
}

// Fog switched on with SetFog, whose far end lies before the block: the block takes the fog's colour.
TEST_F(RestartView, ANewStartStartsWithoutTheFogOfTheLastDevice)
{
    ASSERT_TRUE(engine->Initialize(-1));
    makeRedBlock();
    GraphicEffect8 effects;
    effects.SetFog(true, 0, 1, 0, 0, 1, 2);
    engineFrame();
    const uint32_t fogged = scenetest::pixel(slantedFrame(), 400, 300);
    ASSERT_TRUE(scenetest::near(fogged, 0x00FF00)) << std::hex << fogged;

    ASSERT_TRUE(engine->Initialize(-1));
    EXPECT_FALSE(engineState().core.FogEnabled);
    engineFrame(); // a frame end switches fog off around its overlays and on again while it is on
    EXPECT_EQ(device().GetRenderState(gfx::RS_FOGENABLE), 0u);
    const uint32_t clear = scenetest::pixel(slantedFrame(), 400, 300);
    EXPECT_TRUE(scenetest::near(clear, 0xFF0000)) << std::hex << clear;
}

TEST_F(RestartView, ANewStartStartsWithNoUserClipPlaneEnabled)
{
    constexpr uint32_t kClipPlaneEnable = 152;
    ASSERT_TRUE(engine->Initialize(-1));
    globals().SetUserClipPlane(true, 0, 0, 1, 0, -1000);
    globals().SetUserClipPlane(true, 4, 1, 0, 0, 5);
    ASSERT_EQ(device().GetRenderState(kClipPlaneEnable), 0x11u);

    ASSERT_TRUE(engine->Initialize(-1));
    EXPECT_EQ(device().GetRenderState(kClipPlaneEnable), 0u);
    globals().SetUserClipPlane(true, 2, 0, 0, 1, 7);
    EXPECT_EQ(device().GetRenderState(kClipPlaneEnable), 0x4u) << "planes of the last device came back";
}

} // namespace
} // namespace restarttest
