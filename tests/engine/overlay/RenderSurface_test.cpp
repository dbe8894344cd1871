// Render surfaces: drawing into the texture keeps its orientation and the frame; the camera is put back.
#include "OverlayTestSupport.h"

#include "engine/core/Error.h"
#include "engine/overlay/RenderSurface8.h"
#include "engine/overlay/Screen8.h"
#include "engine/overlay/UserInterface8.h"

#include <filesystem>

using namespace overlaytest;
using namespace qx;

namespace {

class Surfaces : public OverlayTest {
protected:
    void SetUp() override { useGl(96, 64); }
};

TEST_F(Surfaces, MarkerDrawnIntoTheSurfaceKeepsItsOrientationOnScreen)
{
    RenderSurface8 surface;
    int32_t w = 32, h = 32;
    surface.InitSurface(w, h, true, false);
    surface.SetBackgroundColor(static_cast<int32_t>(0xFF000000u));
    // The frame is cleared to green before the surface draws, so that the read at (2,1) can show
    // the surface's black background and red box did not reach the back buffer.
    clear(0xFF00FF00u);
    device->BeginScene();
    surface.StartRender(true);
    Screen8 screen;
    // The box is wider than it is high, so a transposed or flipped copy would land on different
    // pixels than the ones checked below.
    screen.DrawFilledBox(0, 0, 8, 4, static_cast<int32_t>(0xFFFF0000u)); // top-left, wider than high
    surface.EndRender();
    // The frame is back as it was.
    EXPECT_EQ(rgb(device->ReadBackBuffer(), 2, 1), 0x00FF00u);
    screen.DrawTexture(surface.GetTexture(), 40, 10, 72, 42);
    device->EndScene();
    const auto f = device->ReadBackBuffer();
    // The 32 by 32 surface is drawn one to one at 40,10 to 72,42, so frame pixel (42,11) is
    // surface pixel (2,1) and (46,12) is (6,2), both inside the 8 by 4 red box; (42,40) is surface
    // (2,30), which a vertical flip would have turned red, and (70,11) is surface (30,1), where a
    // horizontal mirror would have put it.
    EXPECT_EQ(rgb(f, 42, 11), 0xFF0000u);
    EXPECT_EQ(rgb(f, 46, 12), 0xFF0000u);
    EXPECT_EQ(rgb(f, 42, 40), 0u); // not flipped to the bottom
    EXPECT_EQ(rgb(f, 70, 11), 0u); // not mirrored to the right
}

TEST_F(Surfaces, CameraAndPlanesComeBackAfterTheSurfaceDraws)
{
    auto& es = engineState();
    // Each camera value and the first frustum plane get distinct numbers here, so the checks after
    // EndRender can tell restored values from the surface's own.
    es.device.CameraPosition = {1, 2, 3};
    es.device.CameraLookAt = {4, 5, 6};
    es.device.FieldOfView = 0.9f;
    es.core.FrustumPlanes[0] = {1, 0, 0, 7};
    RenderSurface8 surface;
    int32_t w = 16, h = 16;
    surface.InitSurface(w, h, true, false);
    // The surface's camera sits at the origin looking along +z, which is why a point at z 100 must
    // be inside every plane while the surface draws.
    surface.SetCamera(0, 0, 0, 0, 0, 10);
    surface.StartRender(false);
    EXPECT_FLOAT_EQ(es.device.CameraLookAt.z, 10.0f);
    // Every plane of the surface's view holds a point straight ahead inside.
    for (const auto& p : es.core.FrustumPlanes) EXPECT_GT(p.a * 0 + p.b * 0 + p.c * 100 + p.d, 0.0f);
    surface.EndRender();
    EXPECT_FLOAT_EQ(es.device.CameraPosition.y, 2.0f);
    EXPECT_FLOAT_EQ(es.device.CameraLookAt.x, 4.0f);
    EXPECT_FLOAT_EQ(es.core.FrustumPlanes[0].d, 7.0f);
    // A second EndRender with no StartRender before it throws Error rather than restoring the
    // camera again.
    EXPECT_THROW(surface.EndRender(), Error);
}

TEST_F(Surfaces, SizeMayExceedTheBackBufferAndIsReported)
{
    RenderSurface8 surface;
    int32_t w = 500, h = 20;
    surface.InitSurface(w, h, true, false);
    EXPECT_GE(w, 256); // the texture's size, not the back buffer's
    EXPECT_EQ(surface.Width(), w);
    EXPECT_EQ(surface.Height(), h);
    surface.StartRender(true);
    // The box covers the last 4 columns of the 500-wide request, far past the 96-pixel back
    // buffer, so the red read at w - 2 shows drawing reaches the whole texture.
    Screen8().DrawFilledBox(static_cast<float>(w - 4), 0, static_cast<float>(w), 4, static_cast<int32_t>(0xFFFF0000u));
    surface.EndRender();
    const auto t = surface.texture()->ReadLevel(0);
    EXPECT_EQ(rgb(t, w - 2, 1), 0xFF0000u);
}

TEST_F(Surfaces, StartAndEndSwitchTheRenderTargetInOrder)
{
    auto rec = useRecording();
    RenderSurface8 surface;
    int32_t w = 16, h = 8;
    surface.InitSurface(w, h, true, true);
    // Calls made by InitSurface are dropped, so the list below holds only what StartRender and
    // EndRender issue.
    rec->clearCalls();
    surface.StartRender(true);
    surface.EndRender();
    // Target and viewport switch to the 16 by 8 surface before the clear; on EndRender the target
    // goes back before the viewport, which is restored at the recording device's 800 by 600.
    EXPECT_EQ(rec->calls(), std::vector<std::string>({"SetRenderTarget(16, 8)", "SetViewport(0, 0, 16, 8, 0, 1)",
                                                      "Clear(3, 0, 1, 0)", "SetRenderTarget(0)",
                                                      "SetViewport(0, 0, 800, 600, 0, 1)"}));
}

TEST_F(Surfaces, CubeFacesFollowTheFaceNumbers)
{
    RenderSurface8 cube;
    cube.InitCubeSurface(16);
    // A cube surface refuses the plain StartRender, so its faces can only be drawn through
    // StartEnvRender.
    EXPECT_THROW(cube.StartRender(true), Error);
    cube.SetEnvironmentCamera(QX_FACE_POSITIVEX, {0, 0, 0});
    // Face value 1 looks toward -X: a point there lies in front, at a positive view z.
    const auto& v = cube.view();
    // With the view's third column, a point (x,0,0) has view z x * m[0][2] + m[3][2]; (-5,0,0)
    // must be in front and (5,0,0) behind.
    EXPECT_GT(-5 * v.m[0][2] + v.m[3][2], 0.0f);
    EXPECT_LT(5 * v.m[0][2] + v.m[3][2], 0.0f);
    cube.StartEnvRender(QX_FACE_POSITIVEX);
    clear(0xFFFFFFFFu);
    cube.EndEnvRender();
    // The faces are R5G6B5, so rgbScaled widens the 5- and 6-bit channels before comparing with
    // full white.
    EXPECT_EQ(cube.cubeTexture()->Format(), FMT_R5G6B5);
    EXPECT_EQ(cube.texture(1), cube.cubeTexture()->Face(1));
    EXPECT_EQ(qxtest::rgbScaled(cube.texture(1)->ReadLevel(0), 0, 0), 0xFFFFFFu);
    // Face 0 was never drawn into, so it still reads black while face 1 holds the white clear.
    EXPECT_EQ(qxtest::rgbScaled(cube.texture(0)->ReadLevel(0), 0, 0), 0x000000u);
    // An unknown face moves the camera and keeps the look-at point.
    cube.SetCamera(0, 0, 0, 3, 0, 0);
    // Face number 6 lies outside 0 to 5, the range of face values this surface uses.
    cube.SetEnvironmentCamera(6, {1, 1, 1});
    const QX_VECTOR3 eye = Math3D::Vec3TransformCoord({1, 1, 1}, cube.view());
    const QX_VECTOR3 at = Math3D::Vec3TransformCoord({3, 0, 0}, cube.view());
    EXPECT_NEAR(eye.x, 0, 1e-5f);
    EXPECT_NEAR(eye.z, 0, 1e-5f);
    EXPECT_NEAR(at.x, 0, 1e-5f); // the old look-at point is straight ahead
    EXPECT_NEAR(at.y, 0, 1e-5f);
    EXPECT_GT(at.z, 0);
}

TEST_F(Surfaces, PanelBackgroundPaintedThroughItsSurface)
{
    UserInterface8 ui;
    auto p = ui.CreateUserInterfaceObject("p", 20, 20, 30, 20);
    p->Visible = true;
    clear(0xFF000000u);
    device->BeginScene();
    p->BACK_StartRender(false);
    Screen8::current()->DrawFilledBox(0, 0, 30, 20, static_cast<int32_t>(0xFF0000FFu));
    Screen8::current()->DrawFilledBox(0, 0, 5, 5, static_cast<int32_t>(0xFFFFFF00u));
    p->BACK_EndRender();
    // After BACK_EndRender the panel holds a texture with a nonzero index, the one
    // RenderAllUserInterfaceObjects then draws.
    EXPECT_NE(p->GetTextureObject().GetIndex(), 0);
    ui.RenderAllUserInterfaceObjects();
    device->EndScene();
    const auto f = device->ReadBackBuffer();
    // The panel sits at 20,20 with size 30 by 20, so frame (22,22) is panel pixel (2,2) in the
    // yellow 5 by 5 corner and (40,35) is panel (20,15) in the blue fill.
    EXPECT_EQ(rgb(f, 22, 22), 0xFFFF00u);
    EXPECT_EQ(rgb(f, 40, 35), 0x0000FFu);
    const std::string bmp = ::testing::TempDir() + "panel_background.bmp";
    p->SaveBackGround(bmp);
    EXPECT_TRUE(std::filesystem::exists(bmp));
}

} // namespace
