// A new start of the engine offscreen: what the client made before (a user font, a textured mesh, its materials
// and lights) draws on the new device, and nothing of the old device stays alive.
#include "RestartTestSupport.h"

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

} // namespace
} // namespace restarttest
