// Light maps of a quad longer than wide: which texel samples which point of the quad, and where a baked
// light shows when a light-map shader stage draws the quad on screen.
#include "MeshDeviceTestSupport.h"

#include "engine/core/Globals8.h"
#include "engine/core/Math3D.h"
#include "engine/scene/Shader8.h"
#include "engine/scene/ShaderScript.h"
#include "tests/support/SurfacePixels.h"

#include <fstream>

namespace meshtest {
namespace {

using namespace qx;

class LightmapPlacement : public MeshDeviceTest {
protected:
    void SetUp() override
    {
        MeshDeviceTest::SetUp();
        engineState().shader = ShaderState{};
        dev = useGlDevice(128, 96);
    }
    void TearDown() override
    {
        engineState().scene.LightTable.clear();
        engineState().shader = ShaderState{};
        MeshDeviceTest::TearDown();
    }

    static void pointLight(QX_VECTOR3 at, float range)
    {
        auto& table = engineState().scene.LightTable;
        table.assign(1, LightRecord{});
        table[0].InUse = -1;
        table[0].Light.Type = gfx::LIGHT_POINT;
        table[0].Light.Position = {at.x, at.y, at.z};
        table[0].Light.Range = range;
        table[0].Light.Diffuse = {1, 0, 0, 1};
    }

    // The red byte of light-map texel (x, y).
    static int red(const gfx::SurfaceData& s, int x, int y)
    {
        const uint8_t* p = qxtest::pixelBytes(s, x, y);
        return p == nullptr ? -1 : int(p[1] & 0xF8);
    }

    gfx::DevicePtr dev;
};

// Corner 1 lies 4 units along x, corner 2 8 units along z; at precision 16 the map is 4 texels wide (the
// edge to corner 1) and 8 high (the edge to corner 2). Texel (x, y) samples corner 0 + (corner 2 - corner 0)
// x / 4 + (corner 1 - corner 0) y / 8: texel (3, 0) is the point (0, 0, 6), texel (0, 7) the point (3.5, 0, 0).
TEST_F(LightmapPlacement, TexelsRunAlongTheEdgeToCornerTwoAndRowsAlongTheEdgeToCornerOne)
{
    Mesh8 m = createMeshInTable("");
    m.AddFaceFromPoint(Texture8{}, 0, 0, 0, 4, 0, 0, 0, 0, 8, 4, 0, 8, 1, 1, false);
    const struct {
        QX_VECTOR3 light;
        int x, y;
    } cases[] = {{{0, 0.275f, 6}, 3, 0}, {{3.5f, 0.275f, 0}, 0, 7}};
    for (const auto& c : cases) {
        pointLight(c.light, 0.55f); // half its range above its texel (red 127), out of reach of the next ones
        float precision = 16;
        m.GenerateLightMap(precision, false);
        const int16_t slot = m.record().Geometry.Groups.at(1).LightMapSlot;
        const gfx::SurfaceData s = engineState().lightmap.LightmapTextures.at(size_t(slot))->ReadLevel(0);
        ASSERT_EQ(s.width, 4);
        ASSERT_EQ(s.height, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(red(s, x, y), x == c.x && y == c.y ? 0x78 : 0) << "texel " << x << "," << y;
    }
}

// Offscreen, from above: a quad 16 units along x and 32 along z lit by a light over its corner at (16, 0, 0),
// drawn by a stage that shows its light map alone. Only the part near that corner is lit.
TEST_F(LightmapPlacement, ABakedLightShowsAtItsCornerOfTheQuadOnScreen)
{
    const std::string script = folder() + "/lm.txt";
    std::ofstream(script, std::ios::binary) << "SHADER lm\n{\n{\nmap $lightmap\n}\n}\n";
    auto scene = Scene8::create();
    scene->LoadShaders(script);
    Mesh8 m = createMeshInTable("");
    // The terrain block's corner order: corner 1 along z, corner 2 along x; seen from above it faces the camera.
    m.AddFaceFromPoint(Texture8{}, 0, 0, 0, 0, 0, 32, 16, 0, 0, 16, 0, 32, 1, 1, true, false);
    pointLight({16, 2, 0}, 12);
    float precision = 32;
    m.GenerateLightMap(precision, false);
    m.SetShader(Globals8{}.GetShader("lm"));
    scene->SetSceneBackGround(0, 0, 0);
    scene->SetViewFrustum(60, 1000);
    scene->SetCamera(8, 60, 15.9f, 8, 0, 16);
    const gfx::SurfaceData s = scenetest::renderFrame(*scene, *dev);
    const CoreState& core = engineState().core;
    const auto at = [&](float x, float z) {
        const QX_VECTOR3 p = Math3D::Vec3Project({x, 0, z}, QX_VIEWPORT{0, 0, 128, 96, 0, 1}, core.ProjectionMatrix,
                                                 core.ViewMatrix, QX_MATRIX{});
        return scenetest::pixel(s, int(p.x), int(p.y));
    };
    const uint32_t lit = at(14, 2);
    EXPECT_GT(int(lit >> 16) & 255, 120) << std::hex << lit;
    for (const auto& [x, z] : {std::pair{2.0f, 2.0f}, std::pair{2.0f, 30.0f}, std::pair{14.0f, 30.0f}})
        EXPECT_LT(int(at(x, z) >> 16) & 255, 24) << x << "," << z << " " << std::hex << at(x, z);
}

} // namespace
} // namespace meshtest
