// Environment maps: stage 1 takes the slot's cube texture, in order, for meshes and water; water adds the
// colour of a cube map drawn through the scene; mirrors and water show what lies in the reflected direction.
#include "MeshDeviceTestSupport.h"

#include "MeshTestSupport.h"
#include "engine/core/AreaLinks.h"
#include "engine/core/Math3D.h"
#include "engine/overlay/RenderSurface8.h"

#include <cmath>
#include <cstdio>

namespace {

using namespace qx;

// Stage 1 as the environment map sets it, and as the end of the draw undoes it.
const std::vector<std::string> kEnvironmentStage = {"SetTexture(1, cube)", "SetTransform(17)",
    "SetTextureStageState(1, 11, 196609)", "SetRenderState(143, 1)", "SetRenderState(142, 1)",
    "SetTextureStageState(1, 24, 259)", "SetTextureStageState(1, 1, 7)", "SetTextureStageState(1, 2, 1)",
    "SetTextureStageState(1, 3, 2)", "SetTextureStageState(1, 4, 1)"};

constexpr double kPi = 3.14159265358979;

std::string hex(uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "%06X", v);
    return text;
}

QX_VECTOR3 scaled(const QX_VECTOR3& v, float s) { return Math3D::Vec3Scale(v, s); }
QX_VECTOR3 plus(const QX_VECTOR3& a, const QX_VECTOR3& b) { return Math3D::Vec3Add(a, b); }

// The way a camera looks: turned about Y from +Z toward +X, then down, in degrees.
QX_VECTOR3 lookingAt(double heading, double down)
{
    const double h = heading * kPi / 180, d = down * kPi / 180;
    return {float(std::cos(d) * std::sin(h)), float(-std::sin(d)), float(std::cos(d) * std::cos(h))};
}

// A ball whose every normal points straight out, as a triangle list of rings and segments, drawn both sides.
Mesh8 mirrorBall(float radius, int rings, int segments)
{
    Mesh8 m = createMeshInTable("");
    m.SetVertexType(QX_NORMAL_VERTEX);
    m.SetPrimitiveType(QX_TRIANGLELIST);
    m.AddFace(Texture8{}, false);
    const auto vertex = [&](int ring, int segment) {
        const double a = kPi * ring / rings, b = 2 * kPi * segment / segments;
        const QX_VECTOR3 n{float(std::sin(a) * std::cos(b)), float(std::cos(a)), float(std::sin(a) * std::sin(b))};
        m.AddVertex(radius * n.x, radius * n.y, radius * n.z, -1, 0, 0, n.x, n.y, n.z);
    };
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s)
            for (const auto& [dr, ds] : {std::pair{0, 0}, {0, 1}, {1, 0}, {1, 1}, {1, 0}, {0, 1}})
                vertex(r + dr, s + ds);
    m.SetCullMode(int16_t(gfx::CULL_NONE));
    return m;
}

// The point of a ball (centre c, radius r) seen from the eye at which the eye's ray is reflected along
// `towards`: its normal lies halfway between the way back to the eye and `towards`.
QX_VECTOR3 reflectingPoint(const QX_VECTOR3& c, float r, const QX_VECTOR3& eye, const QX_VECTOR3& towards)
{
    QX_VECTOR3 n = Math3D::Vec3Normalize(plus(Math3D::Vec3Normalize(Math3D::Vec3Subtract(eye, c)), towards));
    for (int i = 0; i < 20; ++i) {
        const QX_VECTOR3 back = Math3D::Vec3Normalize(Math3D::Vec3Subtract(eye, plus(c, scaled(n, r))));
        n = Math3D::Vec3Normalize(plus(back, towards));
    }
    return plus(c, scaled(n, r));
}

// The six faces of a cube map drawn at a point, showing the meshes around it.
void drawCubeAround(gfx::Device& dev, RenderSurface8& cube, const QX_VECTOR3& centre, std::vector<Mesh8>& meshes)
{
    dev.BeginScene();
    for (int16_t face = 0; face < 6; ++face) {
        cube.SetEnvironmentCamera(face, centre);
        cube.StartEnvRender(face);
        for (Mesh8& m : meshes) m.Render();
        cube.EndEnvRender();
    }
    dev.EndScene();
}

// The pixel of a picture drawn with this view and projection where a world point shows.
uint32_t pixelAt(const gfx::SurfaceData& picture, const QX_MATRIX& view, const QX_MATRIX& projection,
                 const QX_VECTOR3& p)
{
    const QX_VIEWPORT viewport{0, 0, picture.width, picture.height, 0, 1};
    const QX_VECTOR3 s = Math3D::Vec3Project(p, viewport, projection, view, Math3D::MatrixIdentity());
    const int x = int(std::lround(s.x)), y = int(std::lround(s.y));
    EXPECT_TRUE(x >= 0 && y >= 0 && x < picture.width && y < picture.height) << x << " " << y;
    if (x < 0 || y < 0 || x >= picture.width || y >= picture.height) return 0;
    return scenetest::pixel(picture, x, y);
}

class MeshEnvironmentMap : public meshtest::MeshDeviceTest {
protected:
    void SetUp() override
    {
        MeshDeviceTest::SetUp();
        linkAreas();
    }
    void TearDown() override
    {
        engineState().device.PresentParams = {}; // a render surface takes the back buffer's format from it
        MeshDeviceTest::TearDown();
    }

    // A slot holding a cube texture of the device.
    Texture8 cubeSlot(gfx::Device& dev)
    {
        const int16_t slot = TextureFactory8().AllocateTextureSlot();
        engineState().scene.TextureTable[size_t(slot)].CubeTexture = dev.CreateCubeTexture(8, 1, gfx::FMT_X8R8G8B8);
        return Texture8{slot};
    }

    static std::vector<std::string> slice(const std::vector<std::string>& calls, size_t from, size_t count)
    {
        if (from + count > calls.size()) return {};
        return {calls.begin() + static_cast<std::ptrdiff_t>(from), calls.begin() + static_cast<std::ptrdiff_t>(from + count)};
    }
};

TEST_F(MeshEnvironmentMap, MeshStageOneTakesTheCubeAfterTheSphereMapStates)
{
    auto dev = useRecordingDevice();
    Mesh8 m = scenetest::blockMesh(Texture8{});
    m.SetEnvironmentMap(true, cubeSlot(*dev));
    dev->clearCalls();
    m.Render();
    const auto& calls = dev->calls();
    const auto at = std::find(calls.begin(), calls.end(), "SetTexture(1, cube)");
    ASSERT_NE(at, calls.end());
    const size_t first = static_cast<size_t>(at - calls.begin());
    // The sphere-map states of stage 0 come just before.
    EXPECT_EQ(slice(calls, first - 3, 3),
              std::vector<std::string>({"SetTransform(16)", "SetTextureStageState(0, 24, 0)", "SetTextureStageState(0, 11, 0)"}));
    EXPECT_EQ(slice(calls, first, kEnvironmentStage.size()), kEnvironmentStage);
    EXPECT_EQ(slice(calls, calls.size() - 5, 5),
              std::vector<std::string>({"SetTexture(1, none)", "SetTextureStageState(1, 11, 0)", "SetRenderState(142, 0)",
                                        "SetTextureStageState(1, 24, 0)", "SetTextureStageState(1, 1, 1)"}));
}

TEST_F(MeshEnvironmentMap, WaterStageOneTakesTheCubeBetweenMaterialAndBlending)
{
    auto dev = useRecordingDevice();
    Mesh8 m = createMeshInTable("");
    m.AddDynamicWater(0, 0, 0, 4);
    m.SetEnvironmentMap(true, cubeSlot(*dev));
    dev->clearCalls();
    m.Render();
    std::vector<std::string> expected = {"SetTexture(0, none)", "SetMaterial()"};
    expected.insert(expected.end(), kEnvironmentStage.begin(), kEnvironmentStage.end());
    for (const char* call : {"SetRenderState(27, 1)", "SetRenderState(137, 0)", "SetRenderState(19, 2)",
                             "SetRenderState(20, 2)", "SetRenderState(141, 4294967295)", "SetTransform(256)",
                             "SetVertexShader(338)", "SetStreamSource(0, buffer, 36)", "SetIndices(buffer, 0)",
                             "DrawIndexedPrimitive(5, 0, 16, 0, 30)", "SetStreamSource(0, none, 0)",
                             "SetTexture(1, none)", "SetTextureStageState(1, 11, 0)", "SetTextureStageState(1, 24, 0)",
                             "SetTextureStageState(1, 1, 1)"})
        expected.emplace_back(call);
    EXPECT_EQ(dev->calls(), expected);
}

TEST_F(MeshEnvironmentMap, WaterUnderACubicEnvironmentMapAddsTheFaceColour)
{
    auto dev = useGlDevice();
    auto scene = Scene8::create();
    std::shared_ptr<RenderSurface8> env = scene->CreateCubicEnvironmentMap(16);
    const TextureRecord& slot = engineState().scene.TextureTable.at(size_t(env->GetTexture().GetIndex()));
    ASSERT_EQ(slot.CubeTexture, env->cubeTexture());
    EXPECT_EQ(slot.Texture, nullptr);
    EXPECT_EQ(slot.Width, 16);
    // Every face cleared to a dark red through the scene's background.
    scene->SetSceneBackGround(0.25f, 0, 0);
    dev->BeginScene();
    for (int16_t face = 0; face < 6; ++face) {
        env->StartEnvRender(face);
        env->EndEnvRender();
    }
    dev->EndScene();
    scene->SetSceneBackGround(0, 0, 0.5f);
    Mesh8 m = meshtest::waterBelowCamera(*scene);
    m.UpdateWater(); // shaded vertices, darker than white
    const gfx::SurfaceData plain = scenetest::renderFrame(*scene, *dev);
    m.SetEnvironmentMap(true, env->GetTexture());
    const gfx::SurfaceData mapped = scenetest::renderFrame(*scene, *dev);
    const uint32_t a = scenetest::pixel(plain, 64, 48), b = scenetest::pixel(mapped, 64, 48);
    ASSERT_LT(a >> 16, 0xA0u) << std::hex << a << " leaves room for the face colour";
    // The face's red (0x40, within the 16-bit faces' steps) is added; green and blue stay.
    EXPECT_NEAR(int(b >> 16) - int(a >> 16), 0x40, 6) << std::hex << a << " " << b;
    EXPECT_NEAR(int((b >> 8) & 255), int((a >> 8) & 255), 2);
    EXPECT_NEAR(int(b & 255), int(a & 255), 2);
}

// A mirror ball with a cube map drawn around it shows, as a mirror does, at its centre what lies behind its
// viewer, where its normal leans halfway up what lies above the viewer, where it leans halfway right what
// lies to the viewer's right. Spheres of six colours stand in those directions (and their opposites) for
// each view, which looks along +Z, turned about Y and tipped, rolled, or through a render surface whose
// camera is not the engine's.
TEST_F(MeshEnvironmentMap, AMirrorBallShowsWhatItsViewerWouldSeeReflected)
{
    auto dev = useGlDevice();
    engineState().device.PresentParams = dev->GetPresentParameters();
    auto scene = Scene8::create();
    engineState().core.BackgroundColor = static_cast<int32_t>(0xFF202020u);
    scene->SetViewFrustum(60, 1000);
    const QX_VECTOR3 centre{40, 15, -25};
    constexpr float kRadius = 14, kDistance = 45;
    MaterialFactory8 materials;
    const uint32_t colours[6] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF};
    std::vector<Mesh8> spheres;
    for (const uint32_t c : colours) {
        Mesh8 m = createMeshInTable("");
        int32_t slices = 12, stacks = 12;
        m.CreateSphere(Texture8{}, 45, slices, stacks);
        m.SetMaterial(materials.CreateMaterialQuick(float(c >> 16 & 255) / 255, float(c >> 8 & 255) / 255,
                                                    float(c & 255) / 255, 1));
        m.Enable(false);
        spheres.push_back(m);
    }
    Mesh8 ball = mirrorBall(kRadius, 32, 48);
    ball.SetMaterial(materials.CreateMaterialQuick(0, 0, 0, 1));
    ball.SetPosition(centre.x, centre.y, centre.z);
    std::shared_ptr<RenderSurface8> cube = scene->CreateCubicEnvironmentMap(64);
    ball.SetEnvironmentMap(true, cube->GetTexture());
    int32_t width = 96, height = 80;
    std::shared_ptr<RenderSurface8> surface = scene->CreateRenderSurface(width, height, true, 0, 0);
    ASSERT_TRUE(width == 96 && height == 80) << width << " x " << height;
    const struct {
        const char* name;
        double heading, down, roll;
        bool throughSurface;
    } views[] = {{"along +Z", 0, 0, 0, false},
                 {"turned 30 degrees and tipped 20 down", 30, 20, 0, false},
                 {"turned -135 degrees, tipped 10 up and rolled 25", -135, -10, 25, false},
                 {"through a surface turned 60 degrees and tipped 15 down", 60, 15, 0, true}};
    for (const auto& v : views) {
        SCOPED_TRACE(v.name);
        const QX_VECTOR3 look = lookingAt(v.heading, v.down);
        const QX_VECTOR3 eye = Math3D::Vec3Subtract(centre, scaled(look, kDistance));
        engineState().device.CameraRoll = float(v.roll);
        // The engine's camera looks elsewhere while the surface draws.
        const QX_VECTOR3 engineEye = v.throughSurface ? plus(centre, QX_VECTOR3{0, 0, -kDistance}) : eye;
        scene->SetCamera(engineEye.x, engineEye.y, engineEye.z, centre.x, centre.y, centre.z);
        surface->SetCamera(eye.x, eye.y, eye.z, centre.x, centre.y, centre.z);
        const QX_MATRIX view = v.throughSurface ? Math3D::MatrixLookAtLH(eye, centre, {0, 1, 0})
                                                : dev->GetTransform(gfx::TS_VIEW);
        // The viewer's right, up and the way back to it, as its view has them.
        const QX_VECTOR3 right{view.m[0][0], view.m[1][0], view.m[2][0]}, up{view.m[0][1], view.m[1][1], view.m[2][1]};
        const QX_VECTOR3 behind = scaled(look, -1);
        const QX_VECTOR3 around[6] = {behind, look, up, scaled(up, -1), right, scaled(right, -1)};
        ball.Enable(false);
        for (size_t i = 0; i < 6; ++i) {
            const QX_VECTOR3 at = plus(centre, scaled(around[i], 110));
            spheres[i].SetPosition(at.x, at.y, at.z);
            spheres[i].Enable(true);
        }
        drawCubeAround(*dev, *cube, centre, spheres);
        for (Mesh8& m : spheres) m.Enable(false);
        ball.Enable(true);
        gfx::SurfaceData picture;
        QX_MATRIX projection;
        if (v.throughSurface) {
            dev->BeginScene();
            surface->StartRender(true);
            projection = dev->GetTransform(gfx::TS_PROJECTION);
            ball.Render();
            surface->EndRender();
            dev->EndScene();
            picture = surface->texture()->ReadLevel(0);
        } else {
            picture = scenetest::renderFrame(*scene, *dev);
            projection = dev->GetTransform(gfx::TS_PROJECTION);
        }
        const struct {
            const char* where;
            QX_VECTOR3 towards;
            uint32_t colour;
        } rows[] = {{"centre", behind, colours[0]}, {"halfway up", up, colours[2]}, {"halfway right", right, colours[4]}};
        for (const auto& row : rows) {
            const uint32_t seen = pixelAt(picture, view, projection, reflectingPoint(centre, kRadius, eye, row.towards));
            EXPECT_TRUE(scenetest::near(seen, row.colour, 40)) << row.where << ": " << hex(seen) << " for " << hex(row.colour);
        }
    }
}

// Water under a cube map whose six faces have six colours adds, where the middle of the picture looks at it,
// the colour of the face its mirror image points to: the sky face when looked down on steeply, the side
// ahead when looked over at a low angle.
TEST_F(MeshEnvironmentMap, WaterShowsTheSideOfTheCubeMapItsMirrorImagePointsTo)
{
    auto dev = useGlDevice();
    auto scene = Scene8::create();
    std::shared_ptr<RenderSurface8> env = scene->CreateCubicEnvironmentMap(16);
    // Faces 0 to 5: +X, -X, +Y, -Y, +Z, -Z; no channel of the sum with the water's own shade reaches white.
    const uint32_t faces[6] = {0x300000, 0x003000, 0x000030, 0x303000, 0x300030, 0x003030};
    dev->BeginScene();
    for (int16_t face = 0; face < 6; ++face) {
        engineState().core.BackgroundColor = static_cast<int32_t>(0xFF000000u | faces[face]);
        env->StartEnvRender(face);
        env->EndEnvRender();
    }
    dev->EndScene();
    engineState().core.BackgroundColor = static_cast<int32_t>(0xFF000000u);
    Mesh8 m = meshtest::waterBelowCamera(*scene);
    // Where the camera looks: the middle of the 128 x 96 frame.
    const auto middle = [](const gfx::SurfaceData& frame) {
        EXPECT_TRUE(frame.width == 128 && frame.height == 96) << frame.width << " x " << frame.height;
        return frame.width == 128 && frame.height == 96 ? scenetest::pixel(frame, 64, 48) : 0u;
    };
    const struct {
        const char* name;
        double heading, down;
        int face;
    } cases[] = {{"steeply down, turned 30 degrees: the sky", 30, 60, 2},
                 {"at a low angle, turned 30 degrees: ahead, +Z", 30, 25, 4},
                 {"at a low angle, turned 120 degrees: ahead, +X", 120, 25, 0},
                 {"at a low angle, turned -160 degrees: ahead, -Z", -160, 20, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QX_VECTOR3 eye = scaled(lookingAt(c.heading, c.down), -40);
        scene->SetCamera(eye.x, eye.y, eye.z, 0, 0, 0);
        m.UpdateWater(); // shaded for this view, darker than white
        m.SetEnvironmentMap(false, env->GetTexture());
        const uint32_t plain = middle(scenetest::renderFrame(*scene, *dev));
        m.SetEnvironmentMap(true, env->GetTexture());
        const uint32_t mapped = middle(scenetest::renderFrame(*scene, *dev));
        for (int shift = 0; shift < 24; shift += 8)
            EXPECT_NEAR(int((mapped >> shift) & 255) - int((plain >> shift) & 255), int((faces[c.face] >> shift) & 255), 8)
                << hex(plain) << " + " << hex(faces[c.face]) << " gave " << hex(mapped);
    }
}

} // namespace
