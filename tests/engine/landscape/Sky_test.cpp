// Sun, sky objects, clouds and rain: their records, the passes' state order and their pixels offscreen.
#include "LandscapeTestSupport.h"

#include "engine/core/Math3D.h"
#include "engine/core/QuillmarenMath.h"
#include "engine/overlay/ParticleSystem8.h"
#include "runtime/RandomSource.h"

namespace landtest {
namespace {

class SkyTest : public LandscapeViewTest {
protected:
    // A fixed seed of 7 makes the rain's random emission repeat on each run. TearDown clears the
    // source again.
    void SetUp() override
    {
        LandscapeViewTest::SetUp();
        rt::setRandomSource(std::make_shared<rt::ClockRandomSource>(7));
    }
    void TearDown() override
    {
        rt::setRandomSource(nullptr);
        LandscapeViewTest::TearDown();
    }

    Texture8 texture(const std::string& name, uint32_t colour)
    {
        return TextureFactory8().LoadTexture(writeBmp(name + ".bmp", 8, 8, colour), name);
    }

    // Name of the material at the given slot of the engine's table. at() throws for a slot out of
    // range.
    static std::string materialName(int16_t slot) { return engineState().scene.MaterialTable.at(size_t(slot)).Name; }

    // Frames of a GL device looking from `eye` at `at`.
    gfx::SurfaceData frame(const gfx::DevicePtr& dev, QX_VECTOR3 eye, QX_VECTOR3 at, QX_VECTOR3 up = {0, 1, 0})
    {
        engineState().device.CameraPosition = eye;
        engineState().device.CameraLookAt = at;
        dev->SetTransform(gfx::TS_VIEW, Math3D::MatrixLookAtLH(eye, at, up));
        dev->SetTransform(gfx::TS_PROJECTION, Math3D::MatrixPerspectiveFovLH(1.0f, 128.0f / 96.0f, 1, 2000));
        dev->Clear(gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, 0, 1.0f, 0);
        dev->BeginScene();
        land->Render();
        dev->EndScene();
        return dev->ReadBackBuffer();
    }
};

TEST_F(SkyTest, SunAndSkyObjectsAreCameraFacingQuadsWithMaterialsOfTheirOwn)
{
    Landscape8& l = newLandscape();
    // Size 0.5 gives a quad of ±100 in Y and Z in the plane X = 0, with its normal along -Z. Its
    // corners are stored from index 1.
    l.InitSun(Texture8{3}, {10, 20, 30}, 0.5f);
    const LandscapeSky& sky = l.state().Sky;
    EXPECT_TRUE(sky.SunEnabled);
    EXPECT_EQ(sky.SunTexture, 3);
    EXPECT_FLOAT_EQ(sky.SunPosition.y, 20);
    EXPECT_EQ(materialName(sky.SunMaterial), "Init Sun");
    const float expected[4][4] = {{-100, -100, 0, 0}, {-100, 100, 1, 0}, {100, -100, 0, 1}, {100, 100, 1, 1}};
    for (size_t i = 0; i < 4; ++i) {
        const NormalVertex& v = sky.SunQuad[i + 1];
        EXPECT_FLOAT_EQ(v.x, 0);
        EXPECT_FLOAT_EQ(v.y, expected[i][0]);
        EXPECT_FLOAT_EQ(v.z, expected[i][1]);
        EXPECT_FLOAT_EQ(v.u, expected[i][2]);
        EXPECT_FLOAT_EQ(v.v2, expected[i][3]);
        EXPECT_FLOAT_EQ(v.nz, -1);
    }
    const int16_t first = sky.SunMaterial;
    // Each InitSun creates a new material, even for the same texture and position.
    l.InitSun(Texture8{3}, {10, 20, 30});
    EXPECT_NE(l.state().Sky.SunMaterial, first) << "every call adds a material";
    // Sky object indices start at 0, and each object gets a material named with its index.
    for (int32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(l.InitNewSkyObject(Texture8{2}, {float(k), 0, 0}), k);
        EXPECT_EQ(materialName(l.state().Sky.SkyObjects[size_t(k)].Material), "Init SkyObject" + std::to_string(k));
    }
    EXPECT_EQ(l.state().Sky.SkyObjectCount, 3);
    // The colour goes into the object's material: its emissive green, its ambient blue and a
    // diffuse alpha of 1 are checked.
    l.ChangeSkyObjectColor(1, 0.25f, 0.5f, 0.75f);
    const gfx::Material& m = engineState().scene.MaterialTable.at(size_t(l.state().Sky.SkyObjects[1].Material)).Material;
    EXPECT_FLOAT_EQ(m.Emissive.g, 0.5f);
    EXPECT_FLOAT_EQ(m.Ambient.b, 0.75f);
    EXPECT_FLOAT_EQ(m.Diffuse.a, 1.0f);
    l.SetSkyObjectPosition(2, {1, 2, 3});
    EXPECT_FLOAT_EQ(l.state().Sky.SkyObjects[2].Position.z, 3);
    // With three objects, both index 3 and index -1 are out of range and throw.
    EXPECT_THROW(l.SetSkyObjectMaterial(3, 1), qx::Error);
    EXPECT_THROW(l.ChangeSkyObjectColor(-1, 0, 0, 0), qx::Error);
}

TEST_F(SkyTest, CloudLayersSpanTheChunksWithAMargin)
{
    Landscape8& l = newLandscape();
    // Slot 0 of the layer array stays unused; the layers fill slots 1 and 2 of three. With no
    // chunks, layer 2 spans 1024 either side of the origin.
    l.InitClouds(Texture8{4}, QX_CLOUD_DEFAULT, 300, 2, 2, 3, 2);
    const LandscapeSky& sky = l.state().Sky;
    ASSERT_EQ(sky.CloudLayers.size(), 3u);
    EXPECT_EQ(sky.CloudLayers[1].Texture, 0);
    EXPECT_FLOAT_EQ(sky.CloudLayers[1].Corners[1].x, 0);
    // Without chunks the layer is the margin around the origin.
    EXPECT_FLOAT_EQ(sky.CloudLayers[2].Corners[1].x, -1024);
    EXPECT_FLOAT_EQ(sky.CloudLayers[2].Corners[4].x, 1024);
    EXPECT_EQ(sky.CloudFlags, QX_CLOUD_DEFAULT);

    Landscape8& g = newLandscape();
    g.CreateEmptyTerrain(QX_PRECISION_LOW, 2, 2, 100, 0);
    g.SetTerrainScale(2, 1, 2);
    g.InitClouds(Texture8{4}, QX_CLOUD_MOVE, 300, 1, 1, 3, 2);
    const CloudLayer& c = g.state().Sky.CloudLayers[1];
    // Two chunks across from X 100 under scale 2 give a layer from 100 - 2048 to 356 + 2048 in X
    // and up to 256 + 2048 in Z. It lies 300 high with its normal down and is tiled 3 by 2.
    EXPECT_FLOAT_EQ(c.Corners[1].x, 100 - 2048);
    EXPECT_FLOAT_EQ(c.Corners[4].x, 356 + 2048);
    EXPECT_FLOAT_EQ(c.Corners[4].z, 256 + 2048);
    EXPECT_FLOAT_EQ(c.Corners[2].u, 3);
    EXPECT_FLOAT_EQ(c.Corners[3].v, 2);
    EXPECT_FLOAT_EQ(c.Corners[3].y, 300);
    EXPECT_FLOAT_EQ(c.Corners[3].ny, -1);
    EXPECT_FLOAT_EQ(c.VelocityX, 1);
    // The extra argument 10 moves the first corner to 90, 10 short of the chunks' edge.
    g.InitClouds(Texture8{4}, QX_CLOUD_MOVE, 300, 1, 1, 3, 2, 10);
    EXPECT_FLOAT_EQ(g.state().Sky.CloudLayers[1].Corners[1].x, 90);
    // This set of arguments is rejected with qx::Error.
    EXPECT_THROW(g.InitClouds(Texture8{4}, QX_CLOUD_MOVE, 300, 3, 2), qx::Error);

    // Far from the origin the layer still covers the chunks.
    Landscape8& far = newLandscape();
    // A chunk at (20000, -30000) still gets a layer reaching 1024 either side of that point in X
    // and Z.
    far.CreateEmptyTerrain(QX_PRECISION_LOW, 1, 1, 20000, -30000);
    far.InitClouds(Texture8{4});
    const CloudLayer& f = far.state().Sky.CloudLayers[1];
    EXPECT_FLOAT_EQ(f.Corners[1].x, 20000 - 1024);
    EXPECT_FLOAT_EQ(f.Corners[4].x, 20000 + 1024);
    EXPECT_FLOAT_EQ(f.Corners[1].z, -30000 - 1024);
    EXPECT_FLOAT_EQ(f.Corners[4].z, -30000 + 1024);
}

TEST_F(SkyTest, CloudSettersAndAnEmptyLayerArray)
{
    Landscape8& l = newLandscape();
    // Before InitClouds, the texture and material setters leave the empty array alone without
    // error, but SetCloudVelocity throws.
    l.SetCloudTexture(Texture8{5});
    l.SetCloudMaterial(2);
    EXPECT_TRUE(l.state().Sky.CloudLayers.empty());
    EXPECT_THROW(l.SetCloudVelocity(1, 1, 1), qx::Error);
    l.InitClouds(Texture8{4}, QX_CLOUD_MOVE, 300, 1, 2);
    // Without an index the texture goes to layers 1 and 2 and never to slot 0. The material given
    // with index 2 reaches layer 2 only.
    l.SetCloudTexture(Texture8{5});
    l.SetCloudMaterial(7, 2);
    l.SetCloudVelocity(2, -3, 0.5f);
    EXPECT_EQ(l.state().Sky.CloudLayers[1].Texture, 5);
    EXPECT_EQ(l.state().Sky.CloudLayers[2].Texture, 5);
    EXPECT_EQ(l.state().Sky.CloudLayers[0].Texture, 0);
    EXPECT_EQ(l.state().Sky.CloudLayers[2].Material, 7);
    EXPECT_FLOAT_EQ(l.state().Sky.CloudLayers[2].VelocityX, -3);
}

TEST_F(SkyTest, CloudOffsetsScrollAndWrapOnlyUpwards)
{
    Landscape8& l = newLandscape();
    l.InitClouds(Texture8{}, QX_CLOUD_MOVE, 300, 1, 1, 2, 2);
    // Velocities are per 1000 ms, so one render moves U by 0.5 and V by -0.75. Corner 4, tiled 2
    // by 2, then reads u 2.5 and v 1.25.
    l.SetCloudVelocity(1, 0.5f, -0.75f);
    engineState().core.TimeElapsed = 1000;
    l.Render();
    const CloudLayer& c = l.state().Sky.CloudLayers[1];
    EXPECT_FLOAT_EQ(c.OffsetU, 0.5f);
    EXPECT_FLOAT_EQ(c.OffsetV, -0.75f);
    EXPECT_FLOAT_EQ(c.Corners[4].u, 2.5f);
    EXPECT_FLOAT_EQ(c.Corners[4].v, 1.25f);
    // Three more renders bring U to 2.0, which wraps to 0. V keeps falling to -3, since only
    // upward offsets wrap.
    for (int i = 0; i < 3; ++i) l.Render();
    EXPECT_FLOAT_EQ(c.OffsetU, 0.0f); // 2.0 passed 1.99 and wrapped
    EXPECT_FLOAT_EQ(c.OffsetV, -3.0f);
}

TEST_F(SkyTest, PassesRunInTheirOrderWithTheirStates)
{
    Landscape8& l = newLandscape();
    l.CreateEmptyTerrain(QX_PRECISION_LOW, 1, 1, 0, 0);
    l.InitSun(Texture8{}, {100, 0, 0});
    l.InitNewSkyObject(Texture8{}, {0, 100, 0});
    l.InitClouds(Texture8{});
    // With fog on, each camera-facing pass ends with state 28 back at 1; in the single-chunk test,
    // with fog off, it stays 0.
    engineState().core.FogEnabled = true;
    recorder->clearCalls();
    l.Render();
    std::vector<std::string> calls = recorder->calls();
    // From the cull state that ends the terrain part.
    calls.erase(calls.begin(), std::find(calls.begin(), calls.end(), "SetRenderState(22, 1)"));
    // The sun and the sky object share this sequence, each a two-triangle quad drawn from memory
    // with a 40-byte stride. The clouds follow, setting states 19 and 20 to 5 and 6.
    const std::vector<std::string> facing = {"SetRenderState(28, 0)",  "SetRenderState(14, 0)", "SetRenderState(137, 1)",
                                             "SetRenderState(27, 1)",  "SetRenderState(19, 2)", "SetRenderState(20, 2)",
                                             "SetTexture(0, none)",    "SetMaterial()",         "SetTransform(256)",
                                             "SetVertexShader(530)",   "DrawPrimitiveUP(5, 2, 40)"};
    std::vector<std::string> expected = {"SetRenderState(22, 1)"};
    expected.insert(expected.end(), facing.begin(), facing.end());
    expected.push_back("SetRenderState(28, 1)");
    expected.insert(expected.end(), facing.begin(), facing.end());
    expected.push_back("SetRenderState(28, 1)");
    expected.push_back("SetRenderState(14, 1)");
    for (const char* c : {"SetRenderState(14, 0)", "SetTransform(256)", "SetRenderState(137, 1)", "SetRenderState(27, 1)",
                          "SetRenderState(19, 5)", "SetRenderState(20, 6)", "SetTexture(0, none)", "SetMaterial()",
                          "SetVertexShader(530)", "DrawPrimitiveUP(5, 2, 40)", "SetRenderState(14, 1)"})
        expected.push_back(c);
    EXPECT_EQ(calls, expected);
    EXPECT_FALSE(logHas("LANDSCAPE ERROR"));
    // The sun turns with the heading and stands at its offset from the camera.
    // Looking along -z: heading 180.
    engineState().device.CameraPosition = {5, 6, 7};
    engineState().device.CameraLookAt = {5, 6, 6};
    Landscape8& s = newLandscape();
    s.CreateEmptyTerrain(QX_PRECISION_LOW, 1, 1, 0, 0);
    s.InitSun(Texture8{}, {100, 0, 0});
    s.Render();
    // The last world transform is the sun's. Its rotation matches a 90 degree turn about Y, and
    // its translation is the camera's X 5 plus the sun's offset of 100, with Z 7.
    const QX_MATRIX sunWorld = recorder->GetTransform(gfx::TS_WORLD);
    const QX_MATRIX turn = QuillmarenMath::RotateMatrixDegrees(QX_MATRIX{}, 0, 90, 0);
    EXPECT_FLOAT_EQ(sunWorld.m[0][2], turn.m[0][2]);
    EXPECT_NEAR(std::abs(sunWorld.m[0][2]), 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(sunWorld.m[3][0], 105);
    EXPECT_FLOAT_EQ(sunWorld.m[3][2], 7);
}

TEST_F(SkyTest, RainMakesItsParticlesAndFollowsTheCamera)
{
    Landscape8& l = newLandscape();
    l.CreateEmptyTerrain(QX_PRECISION_LOW, 1, 1, 0, 0);
    // Density 5 makes 50 particles and 0.25 makes 2, ten per unit with 2.5 becoming 2. A density
    // of 5000 throws.
    l.InitRain(5, Texture8{});
    ASSERT_TRUE(l.rain());
    EXPECT_EQ(l.rain()->State().ParticleCount, 50);
    EXPECT_TRUE(l.rain()->State().AutoGenerate);
    EXPECT_FLOAT_EQ(l.rain()->State().AutoVelocity.y, -1);
    const ParticleSystem8* first = l.rain().get();
    l.InitRain(0.25f, Texture8{});
    // A second InitRain keeps the same particle system and only changes its count.
    EXPECT_EQ(l.rain().get(), first) << "the rain system is reused";
    EXPECT_EQ(l.rain()->State().ParticleCount, 2);
    EXPECT_THROW(l.InitRain(5000, Texture8{}), qx::Error);
    engineState().device.CameraPosition = {100, 50, 200};
    engineState().device.CameraLookAt = {100, 50, 300};
    engineState().core.TimeElapsed = 30;
    l.Render();
    // The camera stands at (100, 50, 200) looking along +Z. The emitter follows it 20 units above,
    // within 20 either side in X and up to 40 ahead in Z.
    const QX_VECTOR3 e = l.rain()->State().EmitterPosition;
    EXPECT_GE(e.x, 80);
    EXPECT_LT(e.x, 120);
    EXPECT_FLOAT_EQ(e.y, 70);
    EXPECT_GE(e.z, 200);
    EXPECT_LT(e.z, 240);
    EXPECT_FALSE(logHas("LANDSCAPE ERROR"));
}

// Offscreen: the sun ahead of the camera, a cloud layer overhead and rain before the eye.
TEST_F(SkyTest, PixelsOfSunCloudsAndRain)
{
    const gfx::DevicePtr dev = useGlDevice(128, 96);
    Landscape8& l = newLandscape();
    l.CreateEmptyTerrain(QX_PRECISION_LOW, 1, 1, 0, 0);
    // A size of 0.1 keeps the sun, 100 units ahead, inside the view, while the corner pixel stays
    // background.
    l.InitSun(texture("sun", 0xFFFFFF), {0, 0, 100}, 0.1f);
    const gfx::SurfaceData sun = frame(dev, {0, 0, 0}, {0, 0, 1});
    const uint32_t centre = scenetest::pixel(sun, 64, 48);
    EXPECT_TRUE(scenetest::near(centre, 0xFFFF00, 10)) << std::hex << centre; // the sun's 2, 1.5, 0 saturates
    EXPECT_EQ(scenetest::pixel(sun, 2, 2), 0u);

    Landscape8& c = newLandscape();
    c.CreateEmptyTerrain(QX_PRECISION_LOW, 1, 1, 0, 0);
    c.InitClouds(texture("cloud", 0x6080F0), QX_CLOUD_MOVE, 500);
    // Looking straight up with Z as the up vector, the layer at height 500 fills the whole view,
    // corners included.
    const gfx::SurfaceData up = frame(dev, {128, 100, 128}, {128, 600, 128.1f}, {0, 0, 1});
    EXPECT_TRUE(scenetest::near(scenetest::pixel(up, 64, 48), 0x6080F0, 10)) << std::hex << scenetest::pixel(up, 64, 48);
    EXPECT_TRUE(scenetest::near(scenetest::pixel(up, 2, 2), 0x6080F0, 10)) << "the layer spans the view";

    Landscape8& r = newLandscape();
    r.CreateEmptyTerrain(QX_PRECISION_LOW, 1, 1, 0, 0);
    r.InitRain(50, texture("drop", 0xFFFFFF), -1, 0, 0, 0.01f);
    engineState().device.PointSize = engineState().device.DeviceCaps.MaxPointSize;
    engineState().core.TimeElapsed = 100;
    gfx::SurfaceData rain;
    // Looking up at the emitter, 20 units above the eye and 20 ahead of it, over the flat ground.
    for (int i = 0; i < 10; ++i) rain = frame(dev, {0, 20, -20}, {0, 40, 0});
    int lit = 0;
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 128; ++x) lit += scenetest::pixel(rain, x, y) != 0;
    EXPECT_GT(lit, 0) << "the drops fall ahead of the camera";
    // The point size is engine state shared with later tests, so it goes back to 0.
    engineState().device.PointSize = 0;
    EXPECT_FALSE(logHas("LANDSCAPE ERROR"));
}

// A sky object kept straight ahead of the camera, 60 units away, as the camera turns about Y: a quad 40 units
// square facing it covers 40 x 96 / (2 tan 0.5 x 60) = 58.6 pixels a side on the 128 x 96 device, whatever the
// heading (its turn follows the camera, so it is never seen edge on).
TEST_F(SkyTest, ASkyObjectFacesTheCameraAtEveryHeading)
{
    const gfx::DevicePtr dev = useGlDevice(128, 96);
    Landscape8& l = newLandscape();
    l.CreateEmptyTerrain(QX_PRECISION_LOW, 1, 1, 5000, 5000); // ground out of sight, past the far plane
    const int32_t object = l.InitNewSkyObject(texture("moon", 0xFFFFFF), {0, 0, 60}, 0.1f);
    const auto covered = [&](double heading) {
        // Heading 0 looks along +Z and 90 along +X. The object is moved so that it stays 60 units
        // straight ahead.
        const double h = heading * 3.141592653589793 / 180;
        const QX_VECTOR3 ahead{float(std::sin(h)), 0, float(std::cos(h))};
        l.SetSkyObjectPosition(object, {60 * ahead.x, 0, 60 * ahead.z});
        const gfx::SurfaceData s = frame(dev, {0, 0, 0}, ahead);
        int lit = 0;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) lit += scenetest::pixel(s, x, y) != 0;
        return lit;
    };
    // 40 × 96 / (2 × tan 0.5 × 60) is about 58.6, so a quad facing the camera lights about 3434
    // pixels. Heading 0 must be within 5% of that.
    const double side = 40 * 96 / (2 * std::tan(0.5) * 60);
    const int ahead = covered(0);
    EXPECT_NEAR(ahead, side * side, side * side * 0.05) << "looking along +z";
    // Every other heading must light within 3% of heading 0's count, which holds only while the
    // quad keeps facing the camera.
    for (const double heading : {45.0, 90.0, 135.0, 180.0, 200.0, 270.0}) {
        SCOPED_TRACE(heading);
        EXPECT_NEAR(covered(heading), ahead, ahead * 0.03);
    }
    EXPECT_FALSE(logHas("LANDSCAPE ERROR"));
}

} // namespace
} // namespace landtest
