// The scene's render surfaces: texture surfaces whatever is asked, cube maps in one slot drawn a face at a time.
#include "SceneTestSupport.h"

#include "engine/core/AreaLinks.h"
#include "engine/overlay/RenderSurface8.h"

#include <cmath>

namespace scenetest {
namespace {

// Fixture that keeps the engine's start-up present parameters across each test: they are saved
// after the base reset and put back before the base teardown, because useDevice overwrites them
// with the GL device's.
class SceneSurfaces : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        linkAreas();
        // Taken after the base SetUp has reset the engine, so TearDown restores what the test
        // found, not what useDevice wrote.
        saved_ = engineState().device.PresentParams;
    }
    void TearDown() override
    {
        engineState().device.PresentParams = saved_;
        SceneTest::TearDown();
    }
    // The GL device, its back-buffer format where the engine keeps the start-up parameters.
    gfx::DevicePtr useDevice()
    {
        gfx::DevicePtr dev = useGlDevice();
        engineState().device.PresentParams = dev->GetPresentParameters();
        return dev;
    }

private:
    // The present parameters found at SetUp, written back in TearDown.
    gfx::PresentParameters saved_;
};

TEST_F(SceneSurfaces, RenderSurfaceIsAlwaysATextureWithItsOwnCamera)
{
    useDevice();
    engineState().device.FieldOfView = 0.8f;
    auto scene = Scene8::create();
    int32_t w = 40, h = 24;
    // The third argument is false here, yet the result is still a plain texture slot: its record
    // holds the surface's texture, the name "No need" and no cube texture.
    std::shared_ptr<RenderSurface8> surface = scene->CreateRenderSurface(w, h, false, 7, 9);
    EXPECT_EQ(surface->Width(), w);
    EXPECT_EQ(surface->Height(), h);
    // The record is found through the surface's texture index; at() throws if that index lies
    // outside the table.
    const TextureRecord& slot = engineState().scene.TextureTable.at(size_t(surface->GetTexture().GetIndex()));
    EXPECT_EQ(slot.Texture, surface->texture());
    EXPECT_EQ(slot.Name, "No need");
    EXPECT_EQ(slot.CubeTexture, nullptr);
    // Its own camera: the engine's camera moves while it draws and comes back after.
    engineState().device.CameraPosition = {1, 2, 3};
    surface->SetCamera(0, 0, 0, 0, 0, 10);
    surface->StartRender(true);
    EXPECT_FLOAT_EQ(engineState().device.CameraLookAt.z, 10.0f);
    surface->EndRender();
    EXPECT_FLOAT_EQ(engineState().device.CameraPosition.z, 3.0f);
    // The projection: the field of view at creation time and a far plane of 500.
    const float ys = 1.0f / std::tan(0.4f);
    EXPECT_NEAR(surface->projection().m[1][1], ys, 1e-4f);
    EXPECT_NEAR(surface->projection().m[2][2], 500.0f / 499.0f, 1e-4f);
}

TEST_F(SceneSurfaces, AFullTextureTableRefusesANewSurfaceUntilASlotIsFreed)
{
    useDevice();
    auto scene = Scene8::create();
    TextureFactory8 factory;
    // 32767 allocations fill the table; the checks below show the count at 32767 while the table
    // holds one more entry than that.
    for (int32_t i = 0; i < 32767; ++i) factory.AllocateTextureSlot();
    int32_t w = 16, h = 8;
    // Both creation paths refuse with QX_ERR_OVERFLOW instead of growing the table; errorCode
    // returns the thrown Error's code, or 0 when nothing throws.
    EXPECT_EQ(errorCode([&] { scene->CreateRenderSurface(w, h, true, 0, 0); }), QX_ERR_OVERFLOW);
    EXPECT_EQ(errorCode([&] { scene->CreateCubicEnvironmentMap(16); }), QX_ERR_OVERFLOW);
    const SceneState& s = engineState().scene;
    EXPECT_EQ(s.TextureCount, 32767);
    EXPECT_EQ(s.TextureTable.size(), 32768u);
    // After slot 5 is freed, the next surface reuses exactly that slot.
    Texture8 freed{5};
    factory.DeleteTexture(freed);
    EXPECT_EQ(scene->CreateRenderSurface(w, h, true, 0, 0)->GetTexture().GetIndex(), 5);
}

TEST_F(SceneSurfaces, CubicEnvironmentMapDrawsIntoTheFaceOfItsNumber)
{
    auto dev = useDevice();
    auto scene = Scene8::create();
    std::shared_ptr<RenderSurface8> env = scene->CreateCubicEnvironmentMap(16);
    EXPECT_EQ(env->Width(), 16);
    const TextureRecord& slot = engineState().scene.TextureTable.at(size_t(env->GetTexture().GetIndex()));
    // A cube map keeps its texture in CubeTexture, in R5G6B5, and leaves the plain Texture null.
    ASSERT_NE(slot.CubeTexture, nullptr);
    EXPECT_EQ(slot.CubeTexture->Format(), gfx::FMT_R5G6B5);
    EXPECT_EQ(slot.Texture, nullptr);
    EXPECT_EQ(env->GetTexture().GetTextureWidth(), 16);
    // The whole-surface StartRender throws for a cube map; each face must be drawn through
    // StartEnvRender and EndEnvRender.
    EXPECT_THROW(env->StartRender(true), Error);
    scene->SetSceneBackGround(0, 1, 0);
    dev->BeginScene();
    env->SetEnvironmentCamera(QX_FACE_NEGATIVEZ, {0, 0, 0});
    env->StartEnvRender(QX_FACE_NEGATIVEZ);
    env->EndEnvRender();
    dev->EndScene();
    // Drawing QX_FACE_NEGATIVEZ puts the green background on the device's positive-Z face, while
    // the device's negative-Z face stays black.
    EXPECT_EQ(qxtest::rgbScaled(slot.CubeTexture->Face(gfx::CUBEMAP_FACE_POSITIVE_Z)->ReadLevel(0), 8, 8), 0x00FF00u);
    EXPECT_EQ(qxtest::rgbScaled(slot.CubeTexture->Face(gfx::CUBEMAP_FACE_NEGATIVE_Z)->ReadLevel(0), 8, 8), 0u);
    // An edge length of 0 is refused with an Error.
    EXPECT_THROW(scene->CreateCubicEnvironmentMap(0), Error);
}

} // namespace
} // namespace scenetest
