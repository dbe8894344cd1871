// The scene's sky sphere: made on mesh slot 0, kept against a second request, drawn at the camera, dropped.
#include "PrimitivesTestSupport.h"

#include "engine/scene/Scene8.h"

#include <fstream>
#include <sstream>

namespace primtest {
namespace {

// Fixture that routes the engine's debug log to a file in the test folder, so that tests can check
// what was logged.
class SkySphere : public PrimitivesTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first, before folder() is used.
        PrimitivesTest::SetUp();
        engineState().core.DebugFileName = folder() + "/debug.txt";
    }
    void TearDown() override
    {
        // The log name is cleared before the base tear-down, so later tests do not write to this
        // file.
        engineState().core.DebugFileName.clear();
        PrimitivesTest::TearDown();
    }

    // Reads the whole debug log as written so far.
    std::string log() const
    {
        std::ifstream in(folder() + "/debug.txt");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // at throws if the mesh table has no slot 0.
    static MeshRecord& slotZero() { return engineState().mesh.MeshTable.at(0); }
};

TEST_F(SkySphere, RenderWithoutASphereOnlyLogs)
{
    auto dev = useRecordingDevice();
    auto scene = Scene8::create();
    // Only the calls made by the sky render remain to be checked.
    dev->clearCalls();
    scene->RenderSkySphere();
    EXPECT_NE(log().find("SCENE : SKYSPHERE NOT CREATED !!! Can't render it !"), std::string::npos) << log();
    EXPECT_TRUE(dev->calls().empty());
}

TEST_F(SkySphere, MadeOnSlotZeroWithOneMoreSliceAndStackThanTheAccuracy)
{
    useRecordingDevice();
    auto scene = Scene8::create();
    // Accuracy 10 gives the same counts as CreateSphere given one variable of 10 as both slice and
    // stack: 12 x 12 + 2 vertices and 2 x 11 x 11 faces.
    scene->SetSkySphere(true, Texture8{4}, 500.0f, 10);
    const MeshRecord& rec = slotZero();
    ASSERT_TRUE(rec.OptimizedMesh);
    EXPECT_EQ(rec.OptimizedMesh->GetNumVertices(), 12 * 12 + 2);
    EXPECT_EQ(rec.OptimizedMesh->GetNumFaces(), 2 * 11 * 11);
    EXPECT_EQ(rec.Geometry.Groups[1].TextureSlot, 4);
    EXPECT_EQ(rec.CullMode, 1);
    EXPECT_FLOAT_EQ(rec.Geometry.Scale.x, 1.0f);
    EXPECT_EQ(rec.InUse, 0) << "picking passes over slot 0";
    EXPECT_EQ(engineState().mesh.MeshCount, 0) << "no slot of the mesh builder is taken";
    QX_VECTOR3 lo, hi;
    rec.OptimizedMesh->ComputeBoundingBox(lo, hi);
    // The top of the box sits at the 500 radius, with no scale applied.
    EXPECT_NEAR(hi.y, 500.0f, 1e-3f);
}

TEST_F(SkySphere, SecondRequestKeepsTheFirstTexture)
{
    useRecordingDevice();
    auto scene = Scene8::create();
    scene->SetSkySphere(true, Texture8{3}, 3000.0f, 10);
    const std::shared_ptr<DxMesh> first = slotZero().OptimizedMesh;
    // While a sphere exists, a second request changes neither the texture nor the mesh.
    scene->SetSkySphere(true, Texture8{5}, 100.0f, 4);
    EXPECT_EQ(slotZero().Geometry.Groups[1].TextureSlot, 3);
    EXPECT_EQ(slotZero().OptimizedMesh, first);
}

TEST_F(SkySphere, RendersAtTheCameraFromInside)
{
    auto dev = useRecordingDevice();
    auto scene = Scene8::create();
    scene->SetSkySphere(true, Texture8{}, 3000.0f, 6);
    scene->SetCamera(10, 20, 30, 0, 0, 0);
    dev->clearCalls();
    // Rendering copies the camera position into the translation row of slot 0's world transform.
    scene->RenderSkySphere();
    const QX_MATRIX& w = slotZero().WorldTransform;
    EXPECT_FLOAT_EQ(w.m[3][0], 10);
    EXPECT_FLOAT_EQ(w.m[3][1], 20);
    EXPECT_FLOAT_EQ(w.m[3][2], 30);
    EXPECT_EQ(slotZero().Enabled, -1);
    // Exactly one call of the render state that the test labels as drawing both sides is expected.
    EXPECT_EQ(dev->callsStartingWith("SetRenderState(22, 1)").size(), 1u) << "both sides drawn";
    EXPECT_EQ(dev->callsStartingWith("DrawIndexedPrimitive(").size(), 1u);
    // RenderAllMeshes starts at slot 1: the sky is not drawn with the meshes.
    dev->clearCalls();
    scene->RenderAllMeshes();
    EXPECT_TRUE(dev->callsStartingWith("DrawIndexedPrimitive(").empty());
}

TEST_F(SkySphere, DisablingDropsTheSphereAndFreesSlotZero)
{
    useRecordingDevice();
    auto scene = Scene8::create();
    scene->SetSkySphere(true, Texture8{}, 3000.0f, 10);
    // Disabling clears slot 0's mesh, so rendering falls back to logging.
    scene->SetSkySphere(false, Texture8{});
    EXPECT_EQ(slotZero().OptimizedMesh, nullptr);
    scene->RenderSkySphere();
    EXPECT_NE(log().find("SKYSPHERE NOT CREATED"), std::string::npos);
    scene->SetSkySphere(true, Texture8{6}, 3000.0f, 10);
    EXPECT_EQ(slotZero().Geometry.Groups[1].TextureSlot, 6) << "a new sphere after the drop";
}

TEST_F(SkySphere, FailedCreationLeavesNoSphereAndCanBeRepeated)
{
    auto scene = Scene8::create();
    // Without a device, creation fails before any mesh is stored.
    EXPECT_EQ(errorCode([&] { scene->SetSkySphere(true, Texture8{2}, 3000.0f, 10); }), QX_ERR_OBJECT_MISSING);
    useRecordingDevice();
    // -1 is raised twice to 1, like a zero counter raised once in the sphere tests, which gives a
    // division by zero.
    EXPECT_EQ(errorCode([&] { scene->SetSkySphere(true, Texture8{2}, 3000.0f, -1); }), QX_ERR_DIVISION_BY_ZERO);
    scene->RenderSkySphere();
    EXPECT_NE(log().find("SKYSPHERE NOT CREATED"), std::string::npos);
    // The failures left nothing that blocks a later valid request.
    scene->SetSkySphere(true, Texture8{2}, 3000.0f, 10);
    EXPECT_TRUE(slotZero().OptimizedMesh);
}

TEST_F(SkySphere, SkyOnTheGlDeviceSurroundsTheCamera)
{
    auto dev = useGlDevice();
    auto scene = Scene8::create();
    scene->SetSceneBackGround(0, 0, 0);
    MaterialFactory8 materials;
    const int16_t sky = materials.CreateMaterialQuick(0.5f, 0.5f, 1, 1);
    scene->SetSkySphere(true, Texture8{}, 500.0f, 12);
    // Group 1's material is set directly in the record, giving the sky a known colour.
    slotZero().Geometry.Groups[1].MaterialSlot = sky;
    scene->SetViewFrustum(60, 1000);
    scene->SetCamera(0, 0, 0, 1, 0.5f, 0.3f);
    // The scene is framed by hand because only the sky is rendered, without the full-frame helper.
    dev->Clear(gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, 0, 1.0f, 0);
    dev->BeginScene();
    scene->RenderSkySphere();
    dev->EndScene();
    const auto s = dev->ReadBackBuffer();
    // The centre and both corner samples show the sky colour in this oblique view.
    for (const auto& [x, y] : {std::pair{1, 1}, std::pair{64, 48}, std::pair{126, 94}})
        EXPECT_TRUE(near(pixel(s, x, y), 0x8080FF)) << x << "," << y << " " << std::hex << pixel(s, x, y);
}

} // namespace
} // namespace primtest
