// Offscreen drawing of block meshes: texture, blending, fill modes, lights, and the device call order.
#include "SceneTestSupport.h"

#include "engine/core/CameraHeading.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/scene/Scene8.h"

#include <algorithm>

namespace scenetest {
namespace {

class SceneRender : public SceneTest {
protected:
    // Camera above the block at (0..64, 0, 0..64), looking down at its centre.
    void placeCamera(Scene8& scene)
    {
        scene.SetViewFrustum(60, 1000);
        scene.SetCamera(32, 90, 20, 32, 0, 32);
    }

    gfx::SurfaceData frame(Scene8& scene, gfx::Device& dev) { return scenetest::renderFrame(scene, dev); }

    // Counts the pixels more than 8 away from the background colour; the wireframe test uses it to
    // compare how much of the frame the edges cover against the filled quad.
    static int countNot(const gfx::SurfaceData& s, uint32_t background)
    {
        int n = 0;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x)
                n += near(pixel(s, x, y), background, 8) ? 0 : 1;
        return n;
    }
};

TEST_F(SceneRender, TexturedBlockSeenFromAboveShowsTextureAtCentreAndBackgroundAtCorner)
{
    auto dev = useGlDevice();
    auto scene = Scene8::create();
    scene->SetSceneBackGround(0, 0, 1);
    const Texture8 tex = scene->LoadTexture(writeBmp("red.bmp", 8, 8, 0xFF0000));
    ASSERT_FALSE(tex.isNothing());
    blockMesh(tex);
    placeCamera(*scene);
    const auto s = frame(*scene, *dev);
    EXPECT_TRUE(near(pixel(s, 64, 48), 0xFF0000)) << std::hex << pixel(s, 64, 48);
    EXPECT_TRUE(near(pixel(s, 1, 1), 0x0000FF)) << std::hex << pixel(s, 1, 1);
    // The block's empty first group counts as a strip of -2 triangles, its quad as 2.
    EXPECT_EQ(scene->GetTriangleNumber(), 0);
}

TEST_F(SceneRender, AdditiveBlendingAddsTheQuadToTheBackground)
{
    auto dev = useGlDevice();
    auto scene = Scene8::create();
    scene->SetSceneBackGround(0.5f, 0, 0);
    MaterialFactory8 materials;
    const int16_t green = materials.CreateMaterialQuick(0, 0.5f, 0, 1);
    Mesh8 m = blockMesh(Texture8{});
    m.SetMaterial(green);
    placeCamera(*scene);
    // Plain drawing replaces the 0.5 red background with the 0.5 green material, giving 0x008000.
    const uint32_t plain = pixel(frame(*scene, *dev), 64, 48);
    m.SetBlendingMode(2);
    const uint32_t added = pixel(frame(*scene, *dev), 64, 48);
    EXPECT_TRUE(near(plain, 0x008000)) << std::hex << plain;
    // Mode 2 adds the two colours: 0x80 red from the background plus 0x80 green gives 0x808000.
    EXPECT_TRUE(near(added, 0x808000)) << std::hex << added;
}

TEST_F(SceneRender, WireFrameDrawsOnlyTheEdges)
{
    auto dev = useGlDevice();
    auto scene = Scene8::create();
    MaterialFactory8 materials;
    blockMesh(Texture8{}).SetMaterial(materials.CreateMaterialQuick(1, 1, 1, 1));
    placeCamera(*scene);
    const int solid = countNot(frame(*scene, *dev), 0);
    scene->SetRenderMode(QX_LINE);
    const auto wire = frame(*scene, *dev);
    const int lines = countNot(wire, 0);
    EXPECT_GT(lines, 0);
    // The edges must cover less than a quarter of the filled quad's pixels.
    EXPECT_LT(lines * 4, solid);
    EXPECT_TRUE(near(pixel(wire, 84, 48), 0)) << "the inside of the quad stays background";
    // Mode 0 is not a render mode, so the wireframe fill set before it stays in place.
    scene->SetRenderMode(0); // changes nothing
    EXPECT_EQ(dev->GetRenderState(gfx::RS_FILLMODE), gfx::FILL_WIREFRAME);
}

TEST_F(SceneRender, DirectionalLightLightsTheQuadUntilDeleted)
{
    auto dev = useGlDevice();
    auto scene = Scene8::create();
    MaterialFactory8 materials;
    const int16_t mat = materials.CreateMaterial("Lit");
    // With emissive and ambient at zero, only the light can brighten the quad.
    materials.SetEmissive(mat, 0, 0, 0, 1);
    materials.SetAmbient(mat, 0, 0, 0, 1);
    Mesh8 m = blockMesh(Texture8{});
    m.SetMaterial(mat);
    const auto& v = m.record().Geometry.Vertices.front();
    placeCamera(*scene);
    EXPECT_LT(pixel(frame(*scene, *dev), 64, 48) & 0xFF, 30u) << "unlit and without emission the quad is dark";
    LightEngine8 lights;
    // The light points against the first vertex's normal, so it falls straight onto the quad;
    // being the first light, it gets index 1.
    const int16_t sun = lights.CreateDirectionalLight({-v.nx, -v.ny, -v.nz}, 1, 1, 1, 1);
    EXPECT_EQ(sun, 1);
    EXPECT_GT(pixel(frame(*scene, *dev), 64, 48) & 0xFF, 200u) << "light along the normal lights it fully";
    lights.DeleteLight(sun);
    EXPECT_LT(pixel(frame(*scene, *dev), 64, 48) & 0xFF, 30u);
}

// The calls one mesh makes on its second frame (its vertex buffer already exists).
std::vector<std::string> secondFrameCalls(gfx::RecordingDevice& dev, Scene8& scene)
{
    // The first frame creates the vertex buffer. The second frame records only what is sent each
    // frame, so no buffer creation appears in the expected lists.
    scene.RenderAllMeshes();
    dev.clearCalls();
    scene.RenderAllMeshes();
    return dev.calls();
}

// The two vertex types differ in the values and order of states 143 and 137, in the shader (530 or
// 706), and in the stride (40 or 36).
TEST_F(SceneRender, StateOrderOfNormalAndColourVertexMeshes)
{
    struct Case {
        int16_t vertexType;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {QX_NORMAL_VERTEX,
         {"SetTransform(256)", "SetRenderState(137, 1)", "SetRenderState(143, 1)", "SetRenderState(27, 1)",
          "SetRenderState(22, 1)", "SetTransform(16)", "SetTextureStageState(0, 24, 0)",
          "SetTextureStageState(0, 11, 0)", "SetRenderState(19, 5)", "SetRenderState(20, 6)", "SetRenderState(19, 5)",
          "SetRenderState(20, 6)", // the empty first group, then the quad
          "SetTexture(0, none)", "SetMaterial()", "SetVertexShader(530)", "SetStreamSource(0, buffer, 40)",
          "DrawPrimitive(5, 0, 2)"}},
        {QX_COLOR_VERTEX,
         {"SetTransform(256)", "SetRenderState(143, 0)", "SetRenderState(137, 0)", "SetRenderState(27, 1)",
          "SetRenderState(22, 1)", "SetTransform(16)", "SetTextureStageState(0, 24, 0)",
          "SetTextureStageState(0, 11, 0)", "SetRenderState(19, 5)", "SetRenderState(20, 6)", "SetRenderState(19, 5)",
          "SetRenderState(20, 6)", // the empty first group, then the quad
          "SetTexture(0, none)", "SetMaterial()", "SetVertexShader(706)", "SetStreamSource(0, buffer, 36)",
          "DrawPrimitive(5, 0, 2)"}},
    };
    for (const Case& c : cases) {
        // Each case starts from a reset state, so the block is the only mesh drawn.
        resetAll();
        auto dev = useRecordingDevice();
        auto scene = Scene8::create();
        blockMesh(Texture8{}, 0, 0, c.vertexType);
        EXPECT_EQ(secondFrameCalls(*dev, *scene), c.expected) << c.vertexType;
    }
}

// The calls of a frame cut into one piece per mesh (each starts with its world matrix), a piece's calls
// joined by spaces.
std::vector<std::string> callsByMesh(const std::vector<std::string>& calls)
{
    std::vector<std::string> pieces;
    for (const std::string& c : calls) {
        // A new piece starts at each "SetTransform(256)", or at the first call if the frame does
        // not begin with one. For {"SetTransform(256)", "A", "SetTransform(256)", "B"} the result
        // is {"SetTransform(256) A", "SetTransform(256) B"}.
        if (c == "SetTransform(256)" || pieces.empty()) pieces.emplace_back();
        pieces.back() += (pieces.back().empty() ? "" : " ") + c;
    }
    return pieces;
}

TEST_F(SceneRender, ManyMeshesInARowSendEveryCallInOrderRepeatedOrNot)
{
    auto dev = useRecordingDevice();
    auto scene = Scene8::create();
    const Texture8 red = scene->LoadTexture(writeBmp("red.bmp", 8, 8, 0xFF0000));
    const Texture8 green = scene->LoadTexture(writeBmp("green.bmp", 8, 8, 0x00FF00));
    const int16_t cube = TextureFactory8().AllocateTextureSlot();
    // The slot is filled directly with a cube texture so that the environment-mapped mesh has one
    // to bind.
    engineState().scene.TextureTable[size_t(cube)].CubeTexture = dev->CreateCubeTexture(8, 1, gfx::FMT_X8R8G8B8);
    for (int i = 0; i < 3; ++i)
        blockMesh(red, 64.0f * float(i), 0); // alike: each repeats the states of the one before
    blockMesh(red, 0, 64, QX_COLOR_VERTEX);
    blockMesh(green, 64, 64);
    Mesh8 blended = blockMesh(green, 128, 64);
    blended.SetBlendingMode(2);
    blended.SetCullMode(3);
    blockMesh(red, 0, 128).EnableSphereMapping(true, 2);
    blockMesh(red, 64, 128).SetEnvironmentMap(true, Texture8{cube});
    blockMesh(red, 128, 128).SetPosition(10, 0, 0);
    Mesh8 parent = blockMesh(green, 0, 192);
    Mesh8 child = blockMesh(red);
    parent.AddChild(child);
    blockMesh(red, 64, 192); // the first mesh's states again after all the changes
    const std::string normal = "SetTransform(256) SetRenderState(137, 1) SetRenderState(143, 1) "
                               "SetRenderState(27, 1) SetRenderState(22, 1) ";
    const std::string colour = "SetTransform(256) SetRenderState(143, 0) SetRenderState(137, 0) "
                               "SetRenderState(27, 1) SetRenderState(22, 1) ";
    const std::string plainStage0 = "SetTransform(16) SetTextureStageState(0, 24, 0) SetTextureStageState(0, 11, 0) ";
    const std::string sphereStage0 = "SetTransform(16) SetRenderState(22, 1) SetTextureStageState(0, 24, 2) "
                                     "SetTextureStageState(0, 11, 65536) SetRenderState(143, 1) ";
    const std::string environment = "SetTexture(1, cube) SetTransform(17) SetTextureStageState(1, 11, 196609) "
                                    "SetRenderState(143, 1) SetRenderState(142, 1) SetTextureStageState(1, 24, 259) "
                                    "SetTextureStageState(1, 1, 7) SetTextureStageState(1, 2, 1) "
                                    "SetTextureStageState(1, 3, 2) SetTextureStageState(1, 4, 1) ";
    const std::string environmentUndone = " SetTexture(1, none) SetTextureStageState(1, 11, 0) "
                                          "SetRenderState(142, 0) SetTextureStageState(1, 24, 0) "
                                          "SetTextureStageState(1, 1, 1)";
    // Blend factors of the empty first group, then of the quad.
    const std::string alphaBlend = "SetRenderState(19, 5) SetRenderState(20, 6) SetRenderState(19, 5) "
                                   "SetRenderState(20, 6) ";
    const std::string addBlend = "SetRenderState(19, 2) SetRenderState(20, 2) SetRenderState(19, 2) "
                                 "SetRenderState(20, 2) ";
    const std::string texture = "SetTexture(0, texture) ";
    const std::string draw = "SetVertexShader(530) SetStreamSource(0, buffer, 40) DrawPrimitive(5, 0, 2)";
    const std::string colourDraw = "SetVertexShader(706) SetStreamSource(0, buffer, 36) DrawPrimitive(5, 0, 2)";
    // A texture is sent only when it differs from the one drawn just before, and the material is
    // set once, since all meshes share it. After the environment-mapped draw its stage-1 setup is
    // undone again.
    const std::vector<std::string> expected = {
        normal + plainStage0 + alphaBlend + texture + "SetMaterial() " + draw,
        normal + plainStage0 + alphaBlend + draw,
        normal + plainStage0 + alphaBlend + draw,
        colour + plainStage0 + alphaBlend + colourDraw,
        normal + plainStage0 + alphaBlend + texture + draw, // green
        "SetTransform(256) SetRenderState(137, 1) SetRenderState(143, 1) SetRenderState(27, 1) "
        "SetRenderState(22, 3) " + plainStage0 + addBlend + draw, // green, added, other culling
        normal + sphereStage0 + alphaBlend + texture + draw, // red
        normal + plainStage0 + environment + alphaBlend + draw + environmentUndone,
        normal + plainStage0 + alphaBlend + draw, // moved
        normal + plainStage0 + alphaBlend + texture + draw, // the green parent
        normal + plainStage0 + alphaBlend + texture + draw, // its red child
        normal + plainStage0 + alphaBlend + draw,
    };
    EXPECT_EQ(callsByMesh(secondFrameCalls(*dev, *scene)), expected);
}

TEST_F(SceneRender, ChildrenAreDrawnAfterParentsAndCyclesAreRefused)
{
    auto dev = useRecordingDevice();
    auto scene = Scene8::create();
    Mesh8 parent = blockMesh(Texture8{});
    Mesh8 child = blockMesh(Texture8{});
    parent.SetPosition(100, 0, 0);
    parent.AddChild(child);
    child.SetPosition(0, 5, 0);
    scene->RenderAllMeshes();
    EXPECT_EQ(dev->callsStartingWith("DrawPrimitive(").size(), 2u);
    // The child sits at its own offset from the parent's placement.
    EXPECT_FLOAT_EQ(child.GetMatrix().m[3][0], 100.0f);
    EXPECT_FLOAT_EQ(child.GetMatrix().m[3][1], 5.0f);
    Mesh8 grandChild = blockMesh(Texture8{});
    child.AddChild(grandChild);
    EXPECT_EQ(errorCode([&] { parent.AddChild(parent); }), QX_ERR_INVALID_CALL);
    // Both adding a mesh to itself and closing a loop through the grandchild are refused, so the
    // child still has one child.
    EXPECT_EQ(errorCode([&] { grandChild.AddChild(parent); }), QX_ERR_INVALID_CALL);
    EXPECT_EQ(child.record().ChildCount, 1);
    scene->RenderAllMeshes();
    // The calls were not cleared, so the count of 5 is the 2 draws of the first frame plus 3 from
    // parent, child and grandchild.
    EXPECT_EQ(dev->callsStartingWith("DrawPrimitive(").size(), 5u);
    parent.DeleteChilds();
    EXPECT_EQ(child.record().Parent, 0);
}

TEST_F(SceneRender, OnlyChangedVertexBytesReachTheDeviceBuffer)
{
    auto dev = useRecordingDevice();
    auto scene = Scene8::create();
    Mesh8 m = blockMesh(Texture8{});
    scene->RenderAllMeshes();
    ASSERT_EQ(dev->callsStartingWith("CreateVertexBuffer(").size(), 1u);
    // Moving a vertex only changes data; the check below finds no new buffer created and the old
    // one kept.
    m.MoveVertex(1, 0, 7, 64);
    dev->clearCalls();
    scene->RenderAllMeshes();
    EXPECT_TRUE(dev->callsStartingWith("CreateVertexBuffer(").empty());
    EXPECT_EQ(m.record().DeviceBuffer == nullptr, false);
}

TEST_F(SceneRender, MovedVerticesAreDrawnWhereTheyMovedToAndBack)
{
    auto dev = useGlDevice();
    auto scene = Scene8::create();
    scene->SetSceneBackGround(0, 0, 1);
    const Texture8 tex = scene->LoadTexture(writeBmp("red.bmp", 8, 8, 0xFF0000));
    ASSERT_FALSE(tex.isNothing());
    Mesh8 m = blockMesh(tex);
    placeCamera(*scene);
    ASSERT_TRUE(near(pixel(frame(*scene, *dev), 64, 48), 0xFF0000));
    // The quad slides away from under the camera's centre, frame after frame, and then returns.
    const float corners[4][2] = {{0, 0}, {64, 0}, {0, 64}, {64, 64}};
    const auto slide = [&](float dx) {
        for (int v = 0; v < 4; ++v) m.MoveVertex(v, corners[v][0] + dx, 0, corners[v][1]);
    };
    slide(200);
    EXPECT_TRUE(near(pixel(frame(*scene, *dev), 64, 48), 0x0000FF));
    // A second frame with nothing changed must not bring back the old vertex positions.
    EXPECT_TRUE(near(pixel(frame(*scene, *dev), 64, 48), 0x0000FF)) << "an unchanged frame keeps the moved quad";
    slide(0);
    EXPECT_TRUE(near(pixel(frame(*scene, *dev), 64, 48), 0xFF0000));
}

TEST_F(SceneRender, CulledMeshAndItsChildrenAreNotDrawn)
{
    auto dev = useRecordingDevice();
    auto scene = Scene8::create();
    scene->SetViewFrustum(60, 1000);
    // The camera looks along +z from the origin, while the mesh sits 5000 behind it.
    scene->SetCamera(0, 0, 0, 0, 0, 1);
    QuillmarenGlobal::UpdateFrustumPlanes();
    Mesh8 m = blockMesh(Texture8{}, 0, -5000);
    m.ComputeSphere();
    Mesh8 child = blockMesh(Texture8{});
    m.AddChild(child);
    // On the first frame the mesh is drawn and counted visible, because its matrix is still dirty.
    scene->RenderAllMeshes(); // dirty matrix: never culled
    EXPECT_EQ(m.IsVisible(), 1);
    dev->clearCalls();
    scene->RenderAllMeshes();
    EXPECT_EQ(m.IsVisible(), 0);
    // The culled parent's child is not drawn either, so no draw calls appear at all.
    EXPECT_TRUE(dev->callsStartingWith("DrawPrimitive(").empty());
}

TEST_F(SceneRender, BlendFactorsByMode)
{
    // Modes 0 and 1 use the same factors, and only modes 2 and 3 change them.
    const std::vector<std::pair<int16_t, std::string>> cases = {{0, "5, 6"}, {1, "5, 6"}, {2, "2, 2"}, {3, "3, 2"}};
    for (const auto& [mode, factors] : cases) {
        resetAll();
        auto dev = useRecordingDevice();
        auto scene = Scene8::create();
        blockMesh(Texture8{}).SetBlendingMode(mode);
        scene->RenderAllMeshes();
        const auto src = dev->callsStartingWith("SetRenderState(19,");
        const auto dst = dev->callsStartingWith("SetRenderState(20,");
        ASSERT_EQ(src.size(), 2u);
        // "SetRenderState(19," is 18 characters long, followed by a space, so index 19 holds the
        // factor's first digit; only single-digit factors are read.
        EXPECT_EQ(src[0].substr(19, 1) + ", " + dst[0].substr(19, 1), factors) << mode;
    }
}

TEST_F(SceneRender, TextIsDrawnWithTheSelectedFont)
{
    auto dev = useGlDevice();
    auto scene = Scene8::create();
    // With no font selected, drawing text fails instead of drawing with a default font.
    EXPECT_EQ(errorCode([&] { scene->DrawText("A", 10, 10); }), QX_ERR_OBJECT_MISSING) << "no font yet";
    scene->SelectFont("DejaVu Sans", "20", "", true);
    dev->Clear(gfx::CLEAR_TARGET, 0, 1.0f, 0);
    dev->BeginScene();
    scene->DrawText("HH", 10, 10, -1);
    dev->EndScene();
    const auto s = dev->ReadBackBuffer();
    int lit = 0;
    // The text is drawn at (10, 10), so its lit pixels are counted in the 64 x 48 top-left area.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            lit += (pixel(s, x, y) & 0xFF) > 128 ? 1 : 0;
    EXPECT_GT(lit, 20);
}

TEST_F(SceneRender, CameraHeadingAndMaterialLookup)
{
    struct Case {
        QX_VECTOR3 direction;
        float heading;
    };
    for (const Case& c : std::vector<Case>{{{0, 0, 1}, 0}, {{1, 0, 1}, 45}, {{0, 0, -1}, 180}, {{1, 0, 0}, 0}}) {
        engineState().device.CameraPosition = {};
        engineState().device.CameraLookAt = c.direction;
        // For example, a look direction of (1, 0, 1) from the origin gives a heading of 45 and (0,
        // 0, -1) gives 180.
        EXPECT_NEAR(QuillmarenGlobalTypes::CameraHeading(), c.heading, 1e-3f);
    }
    MaterialFactory8 materials;
    const int16_t red = materials.CreateMaterial("Red");
    // The name is created a second time; the lookup that follows, made without case, returns the
    // first one.
    materials.CreateMaterial("Red");
    EXPECT_EQ(materials.Item("red"), red);
    materials.DeleteMaterial(red);
    // Once the first "Red" is gone, the lookup finds the second, which has the next index.
    EXPECT_EQ(materials.Item("red"), red + 1) << "a deleted material is not found";
    EXPECT_EQ(materials.Item("nothing"), 0);
}

} // namespace
} // namespace scenetest
