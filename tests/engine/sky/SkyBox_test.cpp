// The sky box: its layout and insets, its textures and tint, loading by file name, drawing offscreen and call order.
#include "tests/engine/scene/SceneTestSupport.h"

#include "engine/core/QuillmarenMath.h"
#include "engine/scene/Scene8.h"

#include <array>

namespace scenetest {
namespace {

// Fixture for the sky box tests. Faces are addressed in two orders: SetSkyTexture takes its face
// arguments in the order Front, Back, Left, Right, Top, Bottom. skyTexture(k) and the vertex array
// use the order Left, Right, Front, Back, Top, Bottom, and both count from 1.
class SkyBox : public SceneTest {
protected:
    // Six solid textures, one per face argument, in the order Front, Back, Left, Right, Top, Bottom.
    std::array<Texture8, 6> solidTextures(Scene8& scene)
    {
        std::array<Texture8, 6> t;
        for (size_t k = 0; k < 6; ++k) {
            // Face k gets an 8×8 BMP in kColours[k], loaded into the scene's texture table, so a
            // face can be recognised from a single pixel.
            t[k] = scene.LoadTexture(writeBmp("face" + std::to_string(k) + ".bmp", 8, 8, kColours[k]));
        }
        return t;
    }

    // Draws the sky from the origin towards the look-at point and reads the centre pixel.
    uint32_t centreLooking(Scene8& scene, gfx::Device& dev, QX_VECTOR3 at)
    {
        scene.SetViewFrustum(60, 5000);
        scene.SetCamera(0, 0, 0, at.x, at.y, at.z);
        // Clearing to black means a face that was not drawn reads 0x000000, which fails every
        // colour check.
        dev.Clear(gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, 0x000000, 1.0f, 0);
        dev.BeginScene();
        scene.RenderSky();
        dev.EndScene();
        const gfx::SurfaceData s = dev.ReadBackBuffer();
        // Reads the pixel where the look direction crosses the screen, inside whichever face that
        // direction hits.
        return pixel(s, s.width / 2, s.height / 2);
    }

    // Indexed by argument position, so kColours[k] equals the named constant of the same face:
    // kColours[0] is kFront, kColours[5] is kBottom.
    static constexpr uint32_t kColours[6] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF};
    static constexpr uint32_t kFront = 0xFF0000, kBack = 0x00FF00, kLeft = 0x0000FF, kRight = 0xFFFF00,
                              kTop = 0xFF00FF, kBottom = 0x00FFFF;
};

TEST_F(SkyBox, FirstAndLastVerticesSitAtTheCornersWithInsetCoordinates)
{
    auto scene = Scene8::create();
    // With no textures, only the layout changes, and the last argument sets the corners at ±600.
    scene->SetSkyTexture(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 600);
    const auto& v = scene->skyVertices();
    EXPECT_FLOAT_EQ(v[1].x, -600);
    EXPECT_FLOAT_EQ(v[1].y, -600);
    EXPECT_FLOAT_EQ(v[1].z, -600);
    // Texture coordinates stop at 0.005 and 0.995 rather than 0 and 1.
    EXPECT_FLOAT_EQ(v[1].u, 0.005f);
    EXPECT_FLOAT_EQ(v[1].v, 0.995f);
    // Element 24 is the last corner of face 6, at (600, 600, 600).
    EXPECT_FLOAT_EQ(v[24].x, 600);
    EXPECT_FLOAT_EQ(v[24].y, 600);
    EXPECT_FLOAT_EQ(v[24].z, 600);
    EXPECT_FLOAT_EQ(v[24].u, 0.005f);
    EXPECT_FLOAT_EQ(v[24].v, 0.995f);
}

TEST_F(SkyBox, EveryFaceLiesOnItsSideAndOnlyElementsOneToTwentyFourAreWritten)
{
    auto scene = Scene8::create();
    scene->SetSkyTexture(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 100);
    const auto& v = scene->skyVertices();
    // Left z-, Right z+, Front x-, Back x+, Top y-, Bottom y+.
    const struct {
        int axis;
        float value;
    } sides[6] = {{2, -100}, {2, 100}, {0, -100}, {0, 100}, {1, -100}, {1, 100}};
    for (int face = 0; face < 6; ++face) {
        for (int corner = 1; corner <= 4; ++corner) {
            // Face f occupies elements 4f+1 to 4f+4: face 0 corner 1 is element 1, and face 5
            // corner 4 is element 24.
            const LitVertex& p = v[static_cast<size_t>(face * 4 + corner)];
            const float xyz[3] = {p.x, p.y, p.z};
            EXPECT_FLOAT_EQ(xyz[sides[face].axis], sides[face].value) << "face " << face + 1 << " corner " << corner;
            EXPECT_TRUE(p.u == 0.005f || p.u == 0.995f);
            EXPECT_TRUE(p.v == 0.005f || p.v == 0.995f);
            // Written corners get Color and Specular of -1 (all bits set).
            EXPECT_EQ(p.Color, -1);
            EXPECT_EQ(p.Specular, -1);
        }
    }
    // Elements 0 and 25 onward are never written by the layout, so they keep their zero colour and
    // zero position.
    EXPECT_EQ(v[0].Color, 0);
    EXPECT_EQ(v[25].Color, 0);
    EXPECT_FLOAT_EQ(v[36].x, 0);
}

TEST_F(SkyBox, OnlyTheGivenTexturesChangeButEveryVertexIsLaidOutAgain)
{
    // Loading textures needs a real device; the scene tests that only check the layout do without
    // one.
    useGlDevice();
    auto scene = Scene8::create();
    const auto t = solidTextures(*scene);
    scene->SetSkyTexture(t[0], t[1], t[2], t[3], t[4], t[5], 600);
    const gfx::TexturePtr left = scene->skyTexture(1);
    ASSERT_NE(left, nullptr);
    // Only the Top argument is given. Face 5 takes it, the other faces keep theirs, and the whole
    // box is laid out again at size 50.
    scene->SetSkyTexture(std::nullopt, std::nullopt, std::nullopt, std::nullopt, t[0], std::nullopt, 50);
    // The face holds the texture found in the engine's table at the handle's Slot.
    EXPECT_EQ(scene->skyTexture(5), engineState().scene.TextureTable[size_t(t[0].Slot)].Texture);
    EXPECT_EQ(scene->skyTexture(1), left);
    EXPECT_FLOAT_EQ(scene->skyVertices()[1].x, -50);
}

TEST_F(SkyBox, ATextureOutsideTheTableFailsAfterTheBoxIsLaidOut)
{
    auto scene = Scene8::create();
    const int32_t code = errorCode([&] {
        // Slot 999 lies outside the texture table, so the call ends with an error.
        scene->SetSkyTexture(Texture8{999}, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 70);
    });
    EXPECT_EQ(code, QX_ERR_SUBSCRIPT);
    // The box was still laid out at 70, so the layout happens before the texture is looked up.
    EXPECT_FLOAT_EQ(scene->skyVertices()[1].x, -70);
}

TEST_F(SkyBox, TheFilterTintsUntilTheBoxIsLaidOutAgainButIsKept)
{
    auto scene = Scene8::create();
    const int32_t red = QuillmarenMath::MakeRGBA(1, 0, 0, 1);
    scene->SetSkyColorFilter(red);
    // The filter also writes elements 0 and 36, which the layout never touches.
    EXPECT_EQ(scene->skyVertices()[0].Color, red);
    EXPECT_EQ(scene->skyVertices()[36].Color, red);
    EXPECT_EQ(scene->skyVertices()[36].Specular, 0);
    scene->SetSkyTexture(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 600);
    // Laying out again puts Color back to -1 on the written corners.
    EXPECT_EQ(scene->skyVertices()[5].Color, -1);
    // The filter value itself survives the new layout.
    EXPECT_EQ(scene->skyColorFilter(), red);
}

TEST_F(SkyBox, LookingAlongTheAxesShowsTheFacesOfTheTable)
{
    auto dev = useGlDevice();
    auto scene = Scene8::create();
    const auto t = solidTextures(*scene);
    scene->SetSkyTexture(t[0], t[1], t[2], t[3], t[4], t[5], 600);
    const struct {
        QX_VECTOR3 at;
        uint32_t colour;
        const char* what;
    } cases[] = {
        {{1, 0, 0}, kBack, "+X shows Back"},
        {{-1, 0, 0}, kFront, "-X shows Front"},
        {{0, 0, -1}, kLeft, "-Z shows Left"},
        {{0, 0, 1}, kRight, "+Z shows Right"},
        {{0, 1, 0.01f}, kBottom, "up shows Bottom"},
        {{0, -1, 0.01f}, kTop, "down shows Top"},
    };
    for (const auto& c : cases) {
        const uint32_t got = centreLooking(*scene, *dev, c.at);
        EXPECT_TRUE(near(got, c.colour)) << c.what << ": " << std::hex << got;
    }
}

TEST_F(SkyBox, TheBoxFollowsTheCameraAndTheFilterTintsIt)
{
    auto dev = useGlDevice();
    auto scene = Scene8::create();
    const Texture8 white = scene->LoadTexture(writeBmp("white.bmp", 8, 8, 0xFFFFFF));
    scene->SetSkyTexture(white, white, white, white, white, white, 600);
    scene->SetSkyColorFilter(QuillmarenMath::MakeRGBA(1, 0, 0, 1));
    scene->SetViewFrustum(60, 5000);
    // Far from the origin the box still surrounds the camera.
    scene->SetCamera(5000, 0, 0, 5001, 0, 0);
    dev->Clear(gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, 0x000000, 1.0f, 0);
    // The box is drawn around the camera's position, so it still fills the screen. A red filter on
    // white faces gives red both at the centre and near a corner.
    scene->RenderSky();
    const gfx::SurfaceData s = dev->ReadBackBuffer();
    EXPECT_TRUE(near(pixel(s, 64, 48), 0xFF0000)) << std::hex << pixel(s, 64, 48);
    EXPECT_TRUE(near(pixel(s, 2, 2), 0xFF0000)) << std::hex << pixel(s, 2, 2);
}

TEST_F(SkyBox, LoadSkyFillsLeftRightFrontBackTopBottomFromFilesOneToSix)
{
    auto dev = useGlDevice();
    auto scene = Scene8::create();
    // File k gets the colour of the face it fills.
    const uint32_t byFile[6] = {kLeft, kRight, kFront, kBack, kTop, kBottom};
    // File k is written in the colour of the k-th face in LoadSky's order.
    for (int k = 1; k <= 6; ++k) writeBmp("sky" + std::to_string(k) + ".bmp", 8, 8, byFile[k - 1]);
    // Naming sky1.bmp makes LoadSky load sky1 to sky6, six textures in all.
    scene->LoadSky(folder() + "/sky1.bmp", 500);
    EXPECT_FLOAT_EQ(scene->skyVertices()[1].x, -500);
    EXPECT_EQ(engineState().scene.TextureCount, 6);
    EXPECT_TRUE(near(centreLooking(*scene, *dev, {1, 0, 0}), kBack));
    EXPECT_TRUE(near(centreLooking(*scene, *dev, {0, 0, -1}), kLeft));
    EXPECT_TRUE(near(centreLooking(*scene, *dev, {0, 1, 0.01f}), kBottom));
}

TEST_F(SkyBox, LoadSkyWithMissingFilesLeavesTheFacesUntextured)
{
    useGlDevice();
    auto scene = Scene8::create();
    scene->SetSkyTexture(scene->LoadTexture(writeBmp("old.bmp", 8, 8, 0xFFFFFF)), std::nullopt, std::nullopt,
        std::nullopt, std::nullopt, std::nullopt, 10);
    ASSERT_NE(scene->skyTexture(3), nullptr);
    // No missing1 to missing6 exist, so every face is cleared, including face 3, which had a
    // texture before.
    scene->LoadSky(folder() + "/missing1.bmp", 300);
    for (int k = 1; k <= 6; ++k) EXPECT_EQ(scene->skyTexture(k), nullptr) << k;
    // The layout still happens, at size 300.
    EXPECT_FLOAT_EQ(scene->skyVertices()[1].x, -300);
}

TEST_F(SkyBox, LoadSkyWithANameUnderFiveCharactersFailsBeforeLoading)
{
    useGlDevice();
    auto scene = Scene8::create();
    // "a.bm" has four characters. It is rejected before any texture is loaded and before the
    // layout, so element 1 keeps x 0.
    EXPECT_EQ(errorCode([&] { scene->LoadSky("a.bm", 500); }), QX_ERR_INVALID_CALL);
    EXPECT_EQ(engineState().scene.TextureCount, 0);
    EXPECT_FLOAT_EQ(scene->skyVertices()[1].x, 0);
}

TEST_F(SkyBox, RenderSkySetsItsStatesInOrderAndDrawsSixStrips)
{
    auto dev = useRecordingDevice();
    auto scene = Scene8::create();
    // RenderSky reads the camera position from engine state, not from SetCamera.
    engineState().device.CameraPosition = {1, 2, 3};
    scene->SetSkyTexture(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 600);
    // Clearing the log leaves only RenderSky's own calls to compare.
    dev->clearCalls();
    scene->RenderSky();
    std::vector<std::string> expected = {
        "SetTransform(256)",
        "SetRenderState(137, 0)",
        "SetRenderState(27, 0)",
        "SetTextureStageState(0, 24, 0)",
        "SetTextureStageState(0, 11, 0)",
        "SetVertexShader(450)",
        "SetRenderState(22, 1)",
    };
    for (int k = 0; k < 6; ++k) {
        // With no textures given, each face binds none and then draws two primitives as one strip.
        expected.push_back("SetTexture(0, none)");
        expected.push_back("DrawPrimitiveUP(5, 2, 28)");
    }
    EXPECT_EQ(dev->calls(), expected);
    const QX_MATRIX world = dev->GetTransform(gfx::TS_WORLD);
    // The world transform is a translation to the camera position (1, 2, 3), which is why the box
    // follows the camera.
    EXPECT_FLOAT_EQ(world.m[3][0], 1);
    EXPECT_FLOAT_EQ(world.m[3][1], 2);
    EXPECT_FLOAT_EQ(world.m[3][2], 3);
    // Nothing is restored: what is drawn next finds lighting, blending and culling off.
    EXPECT_EQ(dev->GetRenderState(gfx::RS_LIGHTING), 0u);
    EXPECT_EQ(dev->GetRenderState(gfx::RS_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(dev->GetRenderState(gfx::RS_CULLMODE), uint32_t(gfx::CULL_NONE));
}

TEST_F(SkyBox, RenderSkyWithoutADeviceFails)
{
    auto scene = Scene8::create();
    // No device was set up for this scene, so RenderSky reports the missing object.
    EXPECT_EQ(errorCode([&] { scene->RenderSky(); }), QX_ERR_OBJECT_MISSING);
}

} // namespace
} // namespace scenetest
