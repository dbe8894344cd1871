// Drawing generated meshes: the pipeline's call order for an optimised mesh and real pixels offscreen.
#include "PrimitivesTestSupport.h"

#include "engine/mesh/MeshRender.h"
#include "engine/scene/Scene8.h"

namespace primtest {
namespace {

// Fixture for drawing generated meshes on the recording device or the offscreen GL device.
class PrimitiveRender : public PrimitivesTest {
protected:
    gfx::SurfaceData frame(Scene8& scene, gfx::Device& dev) { return scenetest::renderFrame(scene, dev); }
};

TEST_F(PrimitiveRender, OptimisedMeshDrawsGroupOneAsSubsetZeroAfterTheMeshStates)
{
    auto dev = useRecordingDevice();
    auto scene = Scene8::create();
    Mesh8 m = createMeshInTable("");
    int32_t slice = 2, stack = 4;
    m.CreateSphere(Texture8{}, 1.0f, slice, stack);
    // The first render fills the device buffers. Clearing afterwards leaves only the steady
    // per-frame calls.
    scene->RenderAllMeshes();
    dev->clearCalls();
    // The triangle counter is cleared so that only the second render is counted.
    engineState().core.TriangleCount = 0;
    scene->RenderAllMeshes();
    // The draw spans vertices 2..16, 15 of them, because poles 0 and 1 are in no face of the 2 x 4
    // sphere. It starts at index 0 and draws 16 triangles.
    const std::vector<std::string> expected = {"SetTransform(256)", "SetRenderState(137, 1)",
        "SetRenderState(143, 1)", "SetRenderState(27, 1)", "SetRenderState(22, 1)", "SetTransform(16)",
        "SetTextureStageState(0, 24, 0)", "SetTextureStageState(0, 11, 0)", "SetRenderState(19, 5)",
        "SetRenderState(20, 6)", "SetTexture(0, none)", "SetMaterial()", "SetVertexShader(530)",
        "SetStreamSource(0, buffer, 40)", "SetIndices(buffer, 0)", "DrawIndexedPrimitive(4, 2, 15, 0, 16)"};
    EXPECT_EQ(dev->calls(), expected);
    // 16 is group 1's count of 48 vertex numbers divided by three.
    EXPECT_EQ(scene->GetTriangleNumber(), 16) << "group 1 counts 3 x faces vertices";
}

TEST_F(PrimitiveRender, TeapotCountsItsFixedTenTriangles)
{
    useRecordingDevice();
    auto scene = Scene8::create();
    Mesh8 m = createMeshInTable("");
    m.CreateTeapot();
    // The counter is cleared so that the figure comes from this render alone.
    engineState().core.TriangleCount = 0;
    scene->RenderAllMeshes();
    EXPECT_EQ(scene->GetTriangleNumber(), 10);
}

TEST_F(PrimitiveRender, OptimisedFlagWithoutAMeshFailsTheDraw)
{
    useRecordingDevice();
    auto scene = Scene8::create();
    Mesh8 m = createMeshInTable("");
    int32_t a = 2, b = 2;
    m.CreateSphere(Texture8{}, 1.0f, a, b);
    // The Optimized flag left by CreateSphere stays set, but the mesh it refers to is gone.
    m.record().OptimizedMesh.reset();
    EXPECT_EQ(errorCode([&] { m.Render(); }), QX_ERR_OBJECT_MISSING);
}

TEST_F(PrimitiveRender, SphereInFrontOfTheCameraCoversTheCentreNotTheCorner)
{
    auto dev = useGlDevice();
    auto scene = Scene8::create();
    scene->SetSceneBackGround(0, 0, 1);
    MaterialFactory8 materials;
    const int16_t red = materials.CreateMaterialQuick(1, 0, 0, 1);
    Mesh8 m = createMeshInTable("");
    int32_t slice = 16, stack = 16;
    m.CreateSphere(Texture8{}, 10.0f, slice, stack);
    m.SetMaterial(red);
    scene->SetViewFrustum(60, 1000);
    scene->SetCamera(0, 0, -50, 0, 0, 0);
    // At 50 units away, the radius-10 sphere covers the centre sample (64, 48) but neither corner
    // sample.
    const auto s = frame(*scene, *dev);
    EXPECT_TRUE(near(pixel(s, 64, 48), 0xFF0000)) << std::hex << pixel(s, 64, 48);
    EXPECT_TRUE(near(pixel(s, 1, 1), 0x0000FF)) << std::hex << pixel(s, 1, 1);
    EXPECT_TRUE(near(pixel(s, 126, 94), 0x0000FF)) << std::hex << pixel(s, 126, 94);
    // Moved out of view to the left, the centre shows the background.
    m.SetPosition(-200, 0, 0);
    EXPECT_TRUE(near(pixel(frame(*scene, *dev), 64, 48), 0x0000FF));
}

TEST_F(PrimitiveRender, TeapotAndTextDrawWithBackFacesCulled)
{
    auto dev = useGlDevice();
    auto scene = Scene8::create();
    scene->SetSceneBackGround(0, 0, 0);
    MaterialFactory8 materials;
    const int16_t green = materials.CreateMaterialQuick(0, 1, 0, 1);
    Mesh8 pot = createMeshInTable("");
    pot.CreateTeapot();
    pot.SetMaterial(green);
    // Faces wound counterclockwise are culled, and the teapot still covers the centre.
    pot.SetCullMode(int16_t(gfx::CULL_CCW));
    scene->SetViewFrustum(60, 1000);
    scene->SetCamera(0, 2, -20, 0, 0, 0);
    EXPECT_TRUE(near(pixel(frame(*scene, *dev), 64, 48), 0x00FF00));
    // The teapot is disabled so that only the text's pixels are counted below.
    pot.Enable(false);
    Mesh8 text = createMeshInTable("");
    text.Create3DText("II", "DejaVu Sans", 10.0f, 0.5f);
    text.SetMaterial(green);
    text.SetCullMode(int16_t(gfx::CULL_CCW));
    // The text is scaled and moved to lie in view from the new camera.
    text.ScaleMesh(20, 20, 20);
    text.SetPosition(-2, -7, 0);
    scene->SetCamera(0, 0, -40, 0, 0, 0);
    const auto s = frame(*scene, *dev);
    int lit = 0;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            lit += near(pixel(s, x, y), 0x00FF00) ? 1 : 0;
    // More than 100 green pixels shows the text was drawn; fewer than half the frame shows it does
    // not fill the view.
    EXPECT_GT(lit, 100);
    EXPECT_LT(lit, s.width * s.height / 2);
}

} // namespace
} // namespace primtest
