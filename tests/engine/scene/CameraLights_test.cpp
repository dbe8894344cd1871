// Camera moves and turns by table, the view frustum, the material and light tables, scene render states.
#include "SceneTestSupport.h"

#include "engine/core/QuillmarenGlobal.h"
#include "engine/scene/Camera8.h"
#include "engine/scene/Scene8.h"

#include <cmath>

namespace scenetest {
namespace {

// Keeps the recording device so tests can inspect the calls it received.
class CameraLights : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        dev_ = useRecordingDevice();
    }
    static void expectVector(QX_VECTOR3 v, QX_VECTOR3 w, float tol = 1e-3f)
    {
        EXPECT_NEAR(v.x, w.x, tol);
        EXPECT_NEAR(v.y, w.y, tol);
        EXPECT_NEAR(v.z, w.z, tol);
    }
    std::shared_ptr<gfx::RecordingDevice> dev_;
};

TEST_F(CameraLights, MovesByTable)
{
    struct Case {
        const char* what;
        QX_VECTOR3 position, lookAt;
        // Sets core.TimeElapsed, which scales movement. A move of 100 with 20 elapsed covers 100 ×
        // 20 / 1000 = 2 units, and with 10 elapsed covers 1 unit.
        int32_t elapsed;
        std::function<void(Camera8&)> move;
        QX_VECTOR3 wantPosition, wantLookAt;
    };
    // The "along x" case looks along +x yet moves along +z, so MoveForward follows heading 0 and
    // not the look direction. "rotation 0" looks along +x and "rotation 90" along +z.
    // RotateCameraY(1000) at zero elapsed turns the view by -1 degree. MoveRelative(0, 1, 3) moves
    // 1 unit up and 3 units along +x.
    const std::vector<Case> cases = {
        {"forward at heading 0",
         {0, 0, 0},
         {0, 0, 1},
         20,
         [](Camera8& c) { c.MoveForward(100); },
         {0, 0, 2},
         {0, 0, 3}},
        {"forward at heading 45",
         {0, 0, 0},
         {1, 0, 1},
         10,
         [](Camera8& c) { c.MoveForward(100); },
         {0.70710678f, 0, 0.70710678f},
         {1.70710678f, 0, 1.70710678f}},
        {"forward along x: heading 0",
         {0, 0, 0},
         {1, 0, 0},
         10,
         [](Camera8& c) { c.MoveForward(100); },
         {0, 0, 1},
         {1, 0, 1}},
        {"rotation 0", {1, 2, 3}, {0, 0, 0}, 0, [](Camera8& c) { c.SetCameraRotation(0, 0); }, {1, 2, 3}, {2, 2, 3}},
        {"rotation 90", {0, 0, 0}, {0, 0, 0}, 0, [](Camera8& c) { c.SetCameraRotation(90, 0); }, {0, 0, 0}, {0, 0, 1}},
        {"turn 1 degree at frame 0",
         {0, 0, 0},
         {0, 0, 1},
         0,
         [](Camera8& c) { c.RotateCameraY(1000); },
         {0, 0, 0},
         {std::sin(-0.01745329f), 0, std::cos(-0.01745329f)}},
        {"relative front", {0, 0, 0}, {0, 0, 5}, 0, [](Camera8& c) { c.MoveRelative(2, 0, 0); }, {0, 0, 2}, {0, 0, 7}},
        {"relative strafe and up",
         {0, 0, 0},
         {0, 0, 5},
         0,
         [](Camera8& c) { c.MoveRelative(0, 1, 3); },
         {3, 1, 0},
         {3, 1, 5}},
    };
    for (const Case& c : cases) {
        Camera8 cam;
        // The billboard matrix and elapsed time are engine-wide, so each case sets both before it
        // builds its camera.
        engineState().device.BillboardMatrix = QX_MATRIX{};
        engineState().core.TimeElapsed = c.elapsed;
        cam.SetCamera(c.position.x, c.position.y, c.position.z, c.lookAt.x, c.lookAt.y, c.lookAt.z);
        c.move(cam);
        SCOPED_TRACE(c.what);
        expectVector(cam.GetCameraPosition(), c.wantPosition);
        expectVector(cam.GetCameraLookAt(), c.wantLookAt);
    }
}

TEST_F(CameraLights, MatrixRoundTripAndOrbit)
{
    Camera8 cam;
    // An identity matrix gives a camera looking along +z, and GetMatrix returns that identity
    // unchanged.
    cam.SetMatrix(QX_MATRIX{});
    expectVector(cam.GetCameraLookAt(), {0, 0, 1});
    const QX_MATRIX m = cam.GetMatrix();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(m.m[r][c], r == c ? 1.0f : 0.0f);
    Mesh8 mesh = createMeshInTable("Target");
    float distance = 10;
    // Orbiting at 90 degrees, distance 10 and height 5 puts the camera at (0, 5, 10).
    cam.RotateAroundMesh(mesh, false, 90, distance, 5);
    expectVector(cam.GetCameraPosition(), {0, 5, 10});
    float measured = 0;
    // Distance is passed by reference. This call writes back the current distance, sqrt(10² + 5²)
    // = sqrt(125).
    cam.RotateAroundMesh(mesh, false, 0, measured, 0);
    EXPECT_NEAR(measured, std::sqrt(125.0f), 1e-3f);
    EXPECT_EQ(cam.GetCameraRotationX(), 0);
}

TEST_F(CameraLights, ChaseCameraIsCappedAtTheMaximumSpeed)
{
    Camera8 cam;
    Mesh8 mesh = createMeshInTable("Target");
    QX_MATRIX placed;
    placed.m[3][2] = 400;
    mesh.SetMatrix(placed);
    engineState().core.TimeElapsed = 1000;
    cam.SetCamera(0, 0, 0, 0, 0, 1);
    QX_VECTOR3 offset{};
    float speed = 0.5f;
    // The target is 400 units away and 1000 ms have elapsed. The requested speed comes back as
    // 100, the maximum, and the camera stops 100 units along the way.
    cam.PurchaseFollowing(mesh, offset, {}, speed, true, 100);
    EXPECT_FLOAT_EQ(speed, 100);
    expectVector(cam.GetCameraPosition(), {0, 0, 100});
}

TEST_F(CameraLights, ViewFrustumUsesWidthOverHeightAndVisibility)
{
    auto scene = Scene8::create();
    scene->SetViewFrustum(90, 1000);
    // 90 degrees becomes pi/2 radians.
    EXPECT_NEAR(engineState().device.FieldOfView, 1.570796f, 1e-5f);
    const QX_MATRIX& p = engineState().core.ProjectionMatrix;
    EXPECT_NEAR(p.m[1][1] / p.m[0][0], 800.0f / 600.0f, 1e-4f) << "the recording device's back buffer is 800 x 600";
    scene->SetCamera(0, 0, 0, 0, 0, 1);
    QuillmarenGlobal::UpdateFrustumPlanes();
    Camera8 cam;
    // A sphere 50 units in front of the camera is inside the frustum; one 500 units behind it is
    // not.
    EXPECT_TRUE(cam.CheckSphereVisibility(0, 0, 50, 1));
    EXPECT_FALSE(cam.CheckSphereVisibility(0, 0, -500, 1));
    cam.SetIsometricCamera(100, 1000);
    // Isometric width 100 gives m[0][0] = 2/100. The height follows the 800 x 600 buffer as 100 ×
    // 600 / 800 = 75, giving m[1][1] = 2/75.
    EXPECT_NEAR(engineState().core.ProjectionMatrix.m[0][0], 2.0f / 100, 1e-6f);
    EXPECT_NEAR(engineState().core.ProjectionMatrix.m[1][1], 2.0f / 75, 1e-6f);
}

TEST_F(CameraLights, SceneRenderStatesAndCurrentScene)
{
    auto first = Scene8::create();
    auto second = Scene8::create();
    // The most recently created scene becomes the current one.
    EXPECT_EQ(engineState().core.CurrentScene, second);
    EXPECT_EQ(&currentScene(), second.get());
    dev_->clearCalls();
    // Filter 7 and render mode 0 issue no device calls.
    second->SetTextureFilter(7);
    second->SetRenderMode(0);
    EXPECT_TRUE(dev_->calls().empty());
    // Trilinear sets three texture stage states on each of stages 0 and 1, in the order shown.
    second->SetTextureFilter(QX_FILTER_TRILINEAR);
    EXPECT_EQ(dev_->calls(),
              (std::vector<std::string>{"SetTextureStageState(0, 17, 2)", "SetTextureStageState(0, 16, 2)",
                                        "SetTextureStageState(1, 17, 2)", "SetTextureStageState(1, 16, 2)",
                                        "SetTextureStageState(0, 18, 2)", "SetTextureStageState(1, 18, 2)"}));
    second->SetDepthBuffer(QX_WBUFFER);
    EXPECT_EQ(engineState().device.DepthBufferMode, 1);
    second->SetSceneBackGround(1, 0, 0);
    // Red 1, green 0, blue 0 packs to full alpha and full red.
    EXPECT_EQ(engineState().scene.BackgroundColor, 0xFFFF0000u);
    // An empty font name with "big" is rejected as QX_ERR_TYPE_MISMATCH.
    EXPECT_EQ(errorCode([&] { second->SelectFont("", "big"); }), QX_ERR_TYPE_MISMATCH);
}

TEST_F(CameraLights, MaterialTableRules)
{
    MaterialFactory8 m;
    // The first material takes slot 1 with the name Material1; slot 0 is "Blank".
    EXPECT_EQ(m.CreateMaterial(), 1);
    EXPECT_EQ(engineState().scene.MaterialTable[1].Name, "Material1");
    m.CreateMaterial();
    m.CreateMaterial();
    m.SetPower(2, 7);
    m.DeleteMaterial(2);
    // The freed slot 2 is reused, and its power is back to 1, not the 7 set earlier.
    EXPECT_EQ(m.CreateMaterial(), 2);
    EXPECT_FLOAT_EQ(engineState().scene.MaterialTable[2].Material.Power, 1.0f);
    const int16_t q = m.CreateMaterialQuick(1, 0, 0, 1);
    const gfx::Material& mat = engineState().scene.MaterialTable[static_cast<size_t>(q)].Material;
    EXPECT_FLOAT_EQ(mat.Emissive.g, 0);
    EXPECT_FLOAT_EQ(mat.Specular.g, 1);
    EXPECT_EQ(engineState().scene.MaterialTable[0].Name, "Blank");
    EXPECT_EQ(errorCode([&] { m.SetPower(99, 1); }), QX_ERR_SUBSCRIPT);
}

TEST_F(CameraLights, LightTableRulesAndRelease)
{
    auto first = std::make_unique<LightEngine8>();
    first->KeepLightsOnTerminate();
    EXPECT_EQ(first->CreatePointLight({1, 2, 3}, 50, 1, 1, 1, 1), 1);
    const gfx::Light& l = engineState().scene.LightTable[1].Light;
    EXPECT_FLOAT_EQ(l.Range, 50);
    EXPECT_FLOAT_EQ(l.Attenuation0, 1);
    // A direction given at creation is normalised, so (0, -10, 0) is stored as y = -1.
    // SetLightDirection then stores -10 as given.
    EXPECT_EQ(first->CreateDirectionalLight({0, -10, 0}, 1, 1, 1, 1), 2);
    EXPECT_FLOAT_EQ(engineState().scene.LightTable[2].Light.Direction.y, -1);
    first->SetLightDirection(2, 0, -10, 0);
    EXPECT_FLOAT_EQ(engineState().scene.LightTable[2].Light.Direction.y, -10);
    first->CreatePointLight({}, 1, 1, 1, 1, 1);
    first->DeleteLight(2);
    EXPECT_EQ(first->CreatePointLight({}, 1, 1, 1, 1, 1), 2);
    // Setting the diffuse colour of light 1 to (0, 1, 0) leaves ambient green at 1 and diffuse red
    // at 0.
    first->SetLightDiffuseColor(1, 0, 1, 0, 1);
    EXPECT_FLOAT_EQ(engineState().scene.LightTable[1].Light.Ambient.g, 1);
    EXPECT_FLOAT_EQ(engineState().scene.LightTable[1].Light.Diffuse.r, 0);
    // The engine was marked with KeepLightsOnTerminate, so destroying it leaves light 1 in use.
    first.reset();
    EXPECT_EQ(engineState().scene.LightTable[1].InUse, -1) << "a marked engine keeps the lights";
    {
        LightEngine8 second; // unmarked: its release deletes every light
        second.EnableLight(1, false);
    }
    // The unmarked engine's destruction frees lights 1 to 3 and disables light 3 exactly once.
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(engineState().scene.LightTable[static_cast<size_t>(i)].InUse, 0) << i;
    EXPECT_EQ(dev_->callsStartingWith("LightEnable(3, 0)").size(), 1u);
}

TEST_F(CameraLights, MeshPlacementRules)
{
    Mesh8 m = createMeshInTable("");
    engineState().core.TimeElapsed = 10;
    m.SetRotation(0, 90, 0);
    // Turned 90 degrees about y with 10 ms elapsed, a move of 100 covers 1 unit along +x.
    m.MoveForward(100);
    expectVector(m.GetPosition(), {1, 0, 0});
    m.LookAtPoint({1, 0, -5}); // straight behind
    EXPECT_NEAR(m.GetRotation().y, 180, 1e-3f);
    m.record().Geometry.SphereRadius = 5;
    // The bounding radius follows the largest factor, 5 × 2 = 10. Scaling back to 1 restores 5, so
    // factors apply to the base radius and do not accumulate.
    m.ScaleMesh(2, 2, 1);
    EXPECT_FLOAT_EQ(m.record().Geometry.SphereRadius, 10);
    m.ScaleMesh(1, 1, 1);
    EXPECT_FLOAT_EQ(m.record().Geometry.SphereRadius, 5);
    m.SetCollisionEnable(true);
    EXPECT_EQ(m.record().Geometry.CollisionOff, 0);
    m.SetCollisionEnable(false);
    EXPECT_EQ(m.record().Geometry.CollisionOff, -1);
    Mesh8 child = m.CreateChild();
    // The child takes the next default name, Mesh2, and records m as its parent.
    EXPECT_EQ(child.GetMeshName(), "Mesh2");
    EXPECT_EQ(child.record().Parent, m.GetIndex());
}

} // namespace
} // namespace scenetest
