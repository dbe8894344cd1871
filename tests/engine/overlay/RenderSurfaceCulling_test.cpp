// Render surfaces cull as they draw: a bounded mesh near a surface's edge is drawn where its picture
// shows it, and each face of a cube map draws and culls the side it looks at.
#include "tests/engine/scene/SceneTestSupport.h"

#include "engine/core/AreaLinks.h"
#include "engine/core/Math3D.h"
#include "engine/overlay/RenderSurface8.h"

#include <cmath>
#include <cstdio>

namespace scenetest {
namespace {

constexpr uint32_t kBackground = 0x0000FF; // the surfaces' clear colour

std::string hex(uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "%06X", v);
    return text;
}

class RenderSurfaceCulling : public SceneTest {
protected:
    gfx::DevicePtr dev;
    std::shared_ptr<Scene8> scene;

    void SetUp() override
    {
        SceneTest::SetUp();
        linkAreas();
        dev = useGlDevice(96, 64);
        engineState().device.PresentParams = dev->GetPresentParameters();
        scene = Scene8::create();
    }
    void TearDown() override
    {
        scene.reset();
        engineState().device.PresentParams = {};
        engineState().device.FieldOfView = 0;
        SceneTest::TearDown();
    }

    // A red sphere with its bounding sphere computed, so that drawing culls it.
    static Mesh8 boundedSphere(const QX_VECTOR3& centre, float radius, int16_t material)
    {
        Mesh8 m = createMeshInTable("");
        int32_t slices = 16, stacks = 16;
        m.CreateSphere(Texture8{}, radius, slices, stacks);
        m.SetMaterial(material);
        m.SetPosition(centre.x, centre.y, centre.z);
        QX_VECTOR3 c;
        float r = 0;
        m.GetBoundingSphere(c, r);
        return m;
    }

    // The mesh drawn into the surface; the first draw places the mesh, so culling applies from the second.
    static gfx::SurfaceData drawInto(RenderSurface8& surface, Mesh8& m)
    {
        for (int pass = 0; pass < 2; ++pass) {
            surface.StartRender(true);
            m.Render();
            surface.EndRender();
        }
        return surface.texture()->ReadLevel(0);
    }
};

// Pixels other than the clear colour, and their mean position.
struct Drawn {
    int count = 0;
    double x = 0, y = 0;
};

Drawn drawnPixels(const gfx::SurfaceData& s)
{
    Drawn d;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            if (!near(qxtest::rgb32(s, x, y), kBackground, 24)) {
                ++d.count;
                d.x += x;
                d.y += y;
            }
    if (d.count > 0) d.x /= d.count, d.y /= d.count;
    return d;
}

// A surface with its own camera, and a sphere seen at a tangent off its axis.
struct EdgeCase {
    int32_t width, height;
    double halfTangent; // tan of half the vertical field of view
    float distance, radius;
    bool horizontal;
    double tangent; // of the sphere's centre from the view axis, along the axis; beyond the edge: partly out
};

std::ostream& operator<<(std::ostream& o, const EdgeCase& c)
{
    return o << c.width << " x " << c.height << ", " << (c.horizontal ? "horizontal " : "vertical ") << c.tangent;
}

const QX_VECTOR3 kEye{5, -3, 7};

// The tangent at which a surface's picture ends, along one axis: the projection's aspect is width over height.
double edgeTangent(const EdgeCase& c)
{
    return c.horizontal ? c.halfTangent * c.width / c.height : c.halfTangent;
}

std::shared_ptr<RenderSurface8> surfaceFor(Scene8& scene, const EdgeCase& c)
{
    engineState().device.FieldOfView = static_cast<float>(2 * std::atan(c.halfTangent));
    int32_t w = c.width, h = c.height;
    auto surface = scene.CreateRenderSurface(w, h, true, 0, 0);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    surface->SetBackgroundColor(static_cast<int32_t>(0xFF000000u | kBackground));
    surface->SetCamera(kEye.x, kEye.y, kEye.z, kEye.x, kEye.y, kEye.z + 100);
    return surface;
}

QX_VECTOR3 offAxis(const EdgeCase& c, double tangent)
{
    const double side = tangent * c.distance;
    return {kEye.x + static_cast<float>(c.horizontal ? side : 0), kEye.y + static_cast<float>(c.horizontal ? 0 : side),
            kEye.z + c.distance};
}

TEST_F(RenderSurfaceCulling, SphereNearAnEdgeIsDrawnWhereThePictureShowsIt)
{
    const int16_t red = MaterialFactory8().CreateMaterialQuick(1, 0, 0, 1);
    const EdgeCase cases[] = {
        // Square, a quarter turn of view: the edges at tangent 1 on both axes.
        {256, 256, 1.0, 450, 15, false, 0.9},  {256, 256, 1.0, 450, 15, false, -0.9},
        {256, 256, 1.0, 450, 15, true, 0.9},   {256, 256, 1.0, 450, 15, true, -0.9},
        {256, 256, 1.0, 450, 15, false, 1.02}, {256, 256, 1.0, 450, 15, false, -1.02},
        {256, 256, 1.0, 450, 15, true, 1.02},  {256, 256, 1.0, 450, 15, true, -1.02},
        // Twice as wide as high: the side edges at 1.5, the top and bottom at 0.75.
        {128, 64, 0.75, 200, 20, true, 1.2},   {128, 64, 0.75, 200, 20, true, -1.2},
        {128, 64, 0.75, 200, 20, false, 0.65}, {128, 64, 0.75, 200, 20, false, -0.65},
        {128, 64, 0.75, 200, 20, true, 1.55},  {128, 64, 0.75, 200, 20, true, -1.55},
        {128, 64, 0.75, 200, 20, false, 0.8},  {128, 64, 0.75, 200, 20, false, -0.8},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c));
        auto surface = surfaceFor(*scene, c);
        Mesh8 m = boundedSphere(offAxis(c, c.tangent), c.radius, red);
        const Drawn d = drawnPixels(drawInto(*surface, m));
        EXPECT_EQ(m.IsVisible(), 1);
        // Where the centre lies on the picture (rows grow downwards): both axes have c.height / 2 pixels to
        // the half tangent.
        const double perTangent = c.height / (2 * c.halfTangent);
        const double at = c.horizontal ? c.width / 2.0 + c.tangent * perTangent : c.height / 2.0 - c.tangent * perTangent;
        const double limit = c.horizontal ? c.width : c.height;
        if (std::abs(c.tangent) < edgeTangent(c)) {
            EXPECT_GE(d.count, 30);
            EXPECT_NEAR(c.horizontal ? d.x : d.y, at - 0.5, 1.5);
        } else {
            // Partly beyond the edge: the part inside, against that edge.
            EXPECT_GE(d.count, 3);
            EXPECT_NEAR(c.horizontal ? d.x : d.y, (c.tangent > 0) == c.horizontal ? limit - 1 : 0, 2.5);
        }
    }
}

TEST_F(RenderSurfaceCulling, SpheresAreCulledBeyondTheEdgesOfThePicture)
{
    // A sphere is culled when it lies more than its radius and 30 units behind a plane: one 4 units short of
    // that past an edge is kept, one 4 units beyond it is culled.
    const int16_t red = MaterialFactory8().CreateMaterialQuick(1, 0, 0, 1);
    const EdgeCase surfaces[] = {{256, 256, 1.0, 450, 15, false, 0}, {256, 256, 1.0, 450, 15, true, 0},
                                 {128, 64, 0.75, 200, 20, true, 0}, {128, 64, 0.75, 200, 20, false, 0}};
    for (const EdgeCase& s : surfaces)
        for (double sign : {1.0, -1.0})
            for (double past : {-4.0, 4.0}) {
                const EdgeCase c = s;
                SCOPED_TRACE(::testing::PrintToString(c) + (sign > 0 ? " +" : " -") + " past by " + std::to_string(past));
                auto surface = surfaceFor(*scene, c);
                Mesh8 m = boundedSphere({0, 0, 0}, c.radius, red);
                QX_VECTOR3 local;
                float radius = 0;
                m.GetBoundingSphere(local, radius, true);
                // The bounding sphere's centre that far past the edge plane through the eye.
                const double edge = edgeTangent(c), slant = std::sqrt(1 + edge * edge);
                const double beyond = radius + 30 + past;
                const QX_VECTOR3 centre = offAxis(c, sign * (edge + beyond * slant / c.distance));
                m.SetPosition(centre.x - local.x, centre.y - local.y, centre.z - local.z);
                drawInto(*surface, m);
                EXPECT_EQ(m.IsVisible(), past < 0 ? 1 : 0);
            }
}

// The faces of a cube map, by the face number that names the look-at side: the look direction and the two
// directions across the face, so that a sphere sits off the face's centre.
struct Face {
    int16_t number;
    QX_VECTOR3 look, across1, across2;
};
constexpr Face kFaces[] = {{0, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {1, {-1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                           {2, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}},  {3, {0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                           {4, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {5, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}}};

const QX_VECTOR3 kCubeCentre{10, 20, 30};

// A direction from the cube's centre: 300 along the look direction, a and b across it.
QX_VECTOR3 direction(const Face& f, float a, float b)
{
    return Math3D::Vec3Add(Math3D::Vec3Scale(f.look, 300),
                           Math3D::Vec3Add(Math3D::Vec3Scale(f.across1, a), Math3D::Vec3Scale(f.across2, b)));
}

TEST_F(RenderSurfaceCulling, CubeFaceDrawsTheSphereOnItsLookAtSideAndCullsItElsewhere)
{
    engineState().core.BackgroundColor = static_cast<int32_t>(0xFF000000u | kBackground);
    const int16_t red = MaterialFactory8().CreateMaterialQuick(1, 0, 0, 1);
    std::shared_ptr<RenderSurface8> cube = scene->CreateCubicEnvironmentMap(64);
    for (const Face& holder : kFaces) {
        SCOPED_TRACE("sphere on the look-at side of face " + std::to_string(holder.number));
        Mesh8 m = boundedSphere(Math3D::Vec3Add(kCubeCentre, direction(holder, 60, -100)), 20, red);
        for (int pass = 0; pass < 2; ++pass)
            for (const Face& f : kFaces) {
                cube->SetEnvironmentCamera(f.number, kCubeCentre);
                cube->StartEnvRender(f.number);
                m.Render();
                cube->EndEnvRender();
                if (pass == 0) continue;
                const gfx::SurfaceData face = cube->texture(f.number)->ReadLevel(0);
                int drawn = 0;
                for (int y = 0; y < face.height; ++y)
                    for (int x = 0; x < face.width; ++x) drawn += !near(qxtest::rgbScaled(face, x, y), kBackground, 24);
                if (f.number == holder.number) {
                    EXPECT_GE(drawn, 10) << "face " << f.number;
                    EXPECT_EQ(m.IsVisible(), 1) << "face " << f.number;
                } else {
                    EXPECT_EQ(drawn, 0) << "face " << f.number;
                    EXPECT_EQ(m.IsVisible(), 0) << "face " << f.number;
                }
            }
    }
}

// The colour the device reads from a cube texture along a direction (camera-space normals as coordinates).
uint32_t sampleCube(gfx::Device& dev, const gfx::CubeTexturePtr& cube, const QX_VECTOR3& d)
{
    const QX_MATRIX identity;
    dev.SetTransform(gfx::TS_WORLD, identity);
    dev.SetTransform(gfx::TS_VIEW, identity);
    dev.SetTransform(gfx::TS_PROJECTION, identity);
    dev.SetTransform(gfx::TS_TEXTURE0, identity);
    dev.SetRenderState(gfx::RS_LIGHTING, 0);
    dev.SetRenderState(gfx::RS_ZENABLE, 0);
    dev.SetRenderState(gfx::RS_CULLMODE, gfx::CULL_NONE);
    dev.SetTexture(0, cube);
    dev.SetTextureStageState(0, gfx::TSS_TEXCOORDINDEX, gfx::TCI_CAMERASPACENORMAL);
    dev.SetTextureStageState(0, gfx::TSS_TEXTURETRANSFORMFLAGS, 3);
    dev.SetTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_SELECTARG1);
    dev.SetTextureStageState(0, gfx::TSS_COLORARG1, gfx::TA_TEXTURE);
    struct Vertex {
        float x, y, z, nx, ny, nz;
    };
    const Vertex quad[4] = {{-1, -1, 0.5f, d.x, d.y, d.z}, {-1, 1, 0.5f, d.x, d.y, d.z}, {1, -1, 0.5f, d.x, d.y, d.z},
                            {1, 1, 0.5f, d.x, d.y, d.z}};
    dev.Clear(gfx::CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    dev.BeginScene();
    dev.SetVertexShader(gfx::FVF_XYZ | gfx::FVF_NORMAL);
    dev.DrawPrimitiveUP(gfx::PT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
    dev.EndScene();
    dev.SetTexture(0, nullptr);
    dev.SetTextureStageState(0, gfx::TSS_TEXCOORDINDEX, 0);
    dev.SetTextureStageState(0, gfx::TSS_TEXTURETRANSFORMFLAGS, 0);
    return qxtest::rgb32(dev.ReadBackBuffer(), 48, 32);
}

TEST_F(RenderSurfaceCulling, CubeMapSeenAlongADirectionShowsWhatLiesThere)
{
    engineState().core.BackgroundColor = static_cast<int32_t>(0xFF000000u | kBackground);
    MaterialFactory8 materials;
    const uint32_t colours[6] = {0xFF0000, 0x00FF00, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    std::vector<Mesh8> spheres;
    for (size_t i = 0; i < 6; ++i) {
        const uint32_t c = colours[i];
        const int16_t material =
            materials.CreateMaterialQuick(float(c >> 16 & 255) / 255, float(c >> 8 & 255) / 255, float(c & 255) / 255, 1);
        spheres.push_back(boundedSphere(Math3D::Vec3Add(kCubeCentre, direction(kFaces[i], 110, -170)), 40, material));
    }
    std::shared_ptr<RenderSurface8> cube = scene->CreateCubicEnvironmentMap(64);
    for (int pass = 0; pass < 2; ++pass)
        for (const Face& f : kFaces) {
            cube->SetEnvironmentCamera(f.number, kCubeCentre);
            cube->StartEnvRender(f.number);
            for (Mesh8& m : spheres) m.Render();
            cube->EndEnvRender();
        }
    for (size_t i = 0; i < 6; ++i) {
        const Face& f = kFaces[i];
        SCOPED_TRACE("face " + std::to_string(f.number));
        const uint32_t seen = sampleCube(*dev, cube->cubeTexture(), direction(f, 110, -170));
        EXPECT_TRUE(near(seen, colours[i], 24)) << hex(seen) << " for " << hex(colours[i]);
        // Turned half round the look direction, the same face shows the background there.
        const uint32_t turned = sampleCube(*dev, cube->cubeTexture(), direction(f, -110, 170));
        EXPECT_TRUE(near(turned, kBackground, 24)) << hex(turned);
    }
}

} // namespace
} // namespace scenetest
