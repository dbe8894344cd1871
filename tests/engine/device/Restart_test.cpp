// A new start of the engine offscreen: what the client made before (a user font, a textured mesh, its materials
// and lights) draws on the new device, and nothing of the old device stays alive; the frustum is kept, while the
// camera's place (after a resize of the device too) and what belongs to the device (fog, user clip planes, the
// gamma ramp) start again.
#include "RestartTestSupport.h"

#include "engine/core/Globals8.h"
#include "engine/core/Math3D.h"
#include "engine/overlay/GraphicEffect8.h"
#include "engine/scene/Camera8.h"
#include "tests/engine/core/MatrixNear.h"

#include <cmath>
#include <functional>
#include <vector>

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

// The view a frame of the engine draws with, as the device holds it after the frame's start.
struct FrameView {
    QX_MATRIX view;
    QX_MATRIX projection;
    QX_VIEWPORT viewport;
};

std::vector<float> entries(const QX_MATRIX& m)
{
    std::vector<float> out;
    for (const auto& r : m.m) out.insert(out.end(), std::begin(r), std::end(r));
    return out;
}

// The view's look direction, its third column.
QX_VECTOR3 forward(const QX_MATRIX& view)
{
    return Math3D::Vec3Normalize({view.m[0][2], view.m[1][2], view.m[2][2]});
}

// Whether a point lies in front of the view (its answer in the visibility queries, for points well clear of the
// 30-unit margin on either side).
float ahead(const FrameView& f, const QX_VECTOR3& p)
{
    return Math3D::Vec3TransformCoord(p, f.view).z > 0 ? 1.0f : 0.0f;
}

// One of the camera's queries: its answer, and the same value as the frame's view gives it.
struct CameraQuery {
    const char* name;
    std::function<std::vector<float>(Camera8&, Screen8&)> answer;
    std::function<std::vector<float>(const FrameView&)> seen;
    // Answers from the frustum planes, which a first start has none of: every sphere passes until its first
    // frame end.
    bool fromPlanes = false;
};

const CameraQuery kCameraQueries[] = {
    {"GetCameraPosition",
     [](Camera8& c, Screen8&) {
         const QX_VECTOR3 p = c.GetCameraPosition();
         return std::vector<float>{p.x, p.y, p.z};
     },
     [](const FrameView& f) {
         QX_MATRIX placed;
         if (!Math3D::MatrixInverse(f.view, placed)) ADD_FAILURE() << "the frame's view has no inverse";
         return std::vector<float>{placed.m[3][0], placed.m[3][1], placed.m[3][2]};
     }},
    {"GetCameraLookAt",
     [](Camera8& c, Screen8&) {
         const QX_VECTOR3 p = c.GetCameraPosition(), at = c.GetCameraLookAt();
         const QX_VECTOR3 d = Math3D::Vec3Normalize({at.x - p.x, at.y - p.y, at.z - p.z});
         return std::vector<float>{d.x, d.y, d.z};
     },
     [](const FrameView& f) {
         const QX_VECTOR3 d = forward(f.view);
         return std::vector<float>{d.x, d.y, d.z};
     }},
    {"GetCameraRotationY",
     [](Camera8& c, Screen8&) {
         const double h = c.GetCameraRotationY() * 3.141592653589793 / 180;
         return std::vector<float>{float(std::sin(h)), float(std::cos(h))};
     },
     [](const FrameView& f) {
         const QX_VECTOR3 d = forward(f.view);
         const float flat = std::hypot(d.x, d.z);
         return std::vector<float>{d.x / flat, d.z / flat};
     }},
    {"GetMatrix", [](Camera8& c, Screen8&) { return entries(c.GetMatrix()); },
     [](const FrameView& f) { return entries(f.view); }},
    {"Project3DPoint",
     [](Camera8&, Screen8& s) {
         float x = 0, y = 0;
         s.Project3DPoint({3, -2, 7}, x, y);
         return std::vector<float>{x, y};
     },
     [](const FrameView& f) {
         const QX_VECTOR3 p =
             Math3D::Vec3Project({3, -2, 7}, f.viewport, f.projection, f.view, Math3D::MatrixIdentity());
         return std::vector<float>{p.x, p.y};
     }},
    {"CheckPointVisibility ahead and behind",
     [](Camera8& c, Screen8&) {
         return std::vector<float>{float(c.CheckPointVisibility(0, 0, 100)), float(c.CheckPointVisibility(0, 0, -50)),
                                   float(c.CheckPointVisibility(-90, 40, -60))};
     },
     [](const FrameView& f) {
         return std::vector<float>{ahead(f, {0, 0, 100}), ahead(f, {0, 0, -50}), ahead(f, {-90, 40, -60})};
     },
     true},
    {"CheckSphereVisibility ahead and behind",
     [](Camera8& c, Screen8&) {
         return std::vector<float>{float(c.CheckSphereVisibility(15, -8, 60, 12)),
                                   float(c.CheckSphereVisibility(20, 10, -70, 12))};
     },
     [](const FrameView& f) { return std::vector<float>{ahead(f, {15, -8, 60}), ahead(f, {20, 10, -70})}; },
     true},
    // Last: it sets the view, from the camera's axes as the billboard holds them.
    {"MoveRelative by nothing",
     [](Camera8& c, Screen8&) {
         c.MoveRelative(0, 0, 0);
         return entries(c.GetMatrix());
     },
     [](const FrameView& f) { return entries(f.view); }},
};

void expectNear(const std::vector<float>& a, const std::vector<float>& b, const char* what)
{
    ASSERT_EQ(a.size(), b.size()) << what;
    for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], 1e-3f) << what << ", entry " << i;
}

// What starts the view again: a new start, and a resize of the device to its window.
const struct StartAgain {
    const char* name;
    std::function<bool(Quillmaren8&)> run;
} kStartsAgain[] = {
    {"Initialize", [](Quillmaren8& e) { return e.Initialize(-1); }},
    {"ResizeDevice", [](Quillmaren8& e) { return e.ResizeDevice(); }},
};

// The camera placed, turned about its view axis and drawn with (a frame end builds the billboards and the
// frustum planes from it), then the view started again: every query answers as at the first start and for the
// view the next frames draw with.
TEST_F(RestartView, TheCameraAnswersForTheViewTheFramesUseAfterANewStartOrAResize)
{
    for (const StartAgain& again : kStartsAgain) {
        SCOPED_TRACE(again.name);
        ASSERT_TRUE(engine->Initialize(-1));
        screen = std::make_unique<Screen8>();
        Camera8 camera;
        std::vector<std::vector<float>> first;
        for (const CameraQuery& q : kCameraQueries) first.push_back(q.answer(camera, *screen));

        camera.SetCameraRool(30);
        camera.SetCamera(0, 10, -12, 7, 3, 20);
        engineFrame();
        ASSERT_FALSE(camera.CheckPointVisibility(0, 0, -100)) << "the point behind is seen from the last place";

        ASSERT_TRUE(again.run(*engine));
        // A billboard about Y drawn before the next frame end faces the start's view (heading 0: no turn).
        qxtest::expectMatrixNear(engineState().device.BillboardMatrixY, Math3D::MatrixIdentity());
        // Before the first frame end everything answers as at the first start, and every query, the visibility
        // tests included, answers for the view the frames draw with.
        for (int frame = 0; frame < 2; ++frame) {
            SCOPED_TRACE(frame);
            engine->Clear();
            const FrameView seen{device().GetTransform(gfx::TS_VIEW), device().GetTransform(gfx::TS_PROJECTION),
                                 engineState().core.Viewport};
            for (size_t i = 0; i < std::size(kCameraQueries); ++i) {
                const CameraQuery& q = kCameraQueries[i];
                SCOPED_TRACE(q.name);
                const std::vector<float> answer = q.answer(camera, *screen);
                if (frame == 0 && !q.fromPlanes) expectNear(answer, first[i], "as at the first start");
                if (q.seen) expectNear(answer, q.seen(seen), "as the frame's view");
            }
            engine->RenderToScreen();
        }
        EXPECT_TRUE(camera.CheckPointVisibility(0, 0, 100));
        EXPECT_FALSE(camera.CheckPointVisibility(0, 0, -100));
    }
}

// A new engine has no frustum until its first frame end: every sphere passes, behind the camera too; then the
// planes are the view's, and a new start or a resize keeps answering for the view it starts. An engine object
// made after the last one went starts as a new process would.
TEST_F(RestartView, ANewEngineSeesEverySphereUntilItsFirstFrameEnd)
{
    for (int object = 0; object < 2; ++object) {
        SCOPED_TRACE(object);
        ASSERT_TRUE(engine->Initialize(-1));
        Camera8 camera;
        EXPECT_TRUE(camera.CheckPointVisibility(0, 0, -50));
        engineFrame();
        EXPECT_FALSE(camera.CheckPointVisibility(0, 0, -50));
        camera.SetCamera(0, 0, 0, 0, 0, -1);
        ASSERT_TRUE(engine->ResizeDevice());
        EXPECT_FALSE(camera.CheckPointVisibility(0, 0, -50)) << "the last frame's view answers after the resize";
        EXPECT_TRUE(camera.CheckPointVisibility(0, 0, 50));

        engine.reset();
        engine = std::make_unique<Quillmaren8>();
        engine->SetDebugFile(folder() + "/debug.txt");
    }
}

// Set again after a new start or a resize, the camera sees as it did at the first start: neither the point it
// looked at nor the roll of its last place comes back.
TEST_F(RestartView, ACameraMovedAfterANewStartOrAResizeSeesAsAtTheFirstStart)
{
    for (const StartAgain& again : kStartsAgain) {
        SCOPED_TRACE(again.name);
        ASSERT_TRUE(engine->Initialize(-1));
        Camera8 camera;
        camera.SetCameraPosition(3, 4, -5);
        const QX_MATRIX first = camera.GetMatrix();
        camera.SetCameraRool(30);
        camera.SetCamera(0, 10, -12, 7, 3, 20);

        ASSERT_TRUE(again.run(*engine));
        camera.SetCameraPosition(3, 4, -5);
        qxtest::expectMatrixNear(camera.GetMatrix(), first);
        engine->Clear();
        qxtest::expectMatrixNear(device().GetTransform(gfx::TS_VIEW), first);
        engine->RenderToScreen();
    }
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
