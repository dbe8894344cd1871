// The editor's scene set-up on the real engine: which sky image lands on which face of the sky box,
// the scene constants, a changed sky file, and the sky drawn around the terrain.
#include "EngineTestSupport.h"

#include "editor/shell/MenuModel.h"
#include "editor/shell/ModRender.h"
#include "editor/shell/ModSky.h"
#include "editor/terrain/ModVariables.h"
#include "engine/core/EngineState.h"
#include "engine/core/Globals8.h"
#include "engine/core/QuillmarenMath.h"
#include "engine/scene/Scene8.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace enginetest {
namespace {

// Sky box faces of the scene, as the engine numbers them.
enum Face { Left = 1, Right = 2, Front = 3, Back = 4, Top = 5, Bottom = 6 };

class SkyTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // Each default sky file its own colour.
        writeImage(ModSky::SkyUp, kTopBmp);
        writeImage(ModSky::SkyDown, kBottomBmp);
        writeImage(ModSky::SkyFront, kRightBmp);
        writeImage(ModSky::SkyBack, kLeftBmp);
        writeImage(ModSky::SkyRight, kFrontBmp);
        writeImage(ModSky::SkyLeft, kBackBmp);
        window();
        newTerrain();
    }

    // The file of the texture the scene shows on a face ("" when none).
    static std::string faceFile(int face)
    {
        const auto& texture = ModVariables::EngineScene->skyTexture(face);
        for (const qx::TextureRecord& record : qx::engineState().scene.TextureTable)
            if (texture && record.Texture == texture) return record.FileName;
        return "";
    }
    static int16_t slotOf(const std::string& name) { return qx::globals().GetTex(name).value_or(qx::Texture8{}).Slot; }

    static constexpr uint32_t kTopBmp = 0xE02020;
    static constexpr uint32_t kBottomBmp = 0x20C020;
    static constexpr uint32_t kRightBmp = 0x2020E0;
    static constexpr uint32_t kLeftBmp = 0xE0E020;
    static constexpr uint32_t kFrontBmp = 0x20E0E0;
    static constexpr uint32_t kBackBmp = 0xE020E0;
};

TEST_F(SkyTest, EachSkyFileIsLoadedUnderItsNameAndLandsOnItsFace)
{
    struct Case {
        const char* textureName;
        const std::string* path;
        int face;
    };
    const Case cases[] = {
        {"SkyTop", &ModSky::SkyUp, Bottom},     {"SkyBottom", &ModSky::SkyDown, Top},
        {"SkyRight", &ModSky::SkyFront, Front}, {"SkyLeft", &ModSky::SkyBack, Back},
        {"SkyFront", &ModSky::SkyRight, Right}, {"SkyBack", &ModSky::SkyLeft, Left},
    };
    const auto& table = qx::engineState().scene.TextureTable;
    for (const Case& c : cases) {
        const int16_t slot = slotOf(c.textureName);
        ASSERT_GT(slot, 0) << c.textureName;
        EXPECT_EQ(table[static_cast<size_t>(slot)].FileName, *c.path) << c.textureName;
        EXPECT_EQ(faceFile(c.face), *c.path) << c.textureName;
    }
    // With the default files: top.bmp below, bottom.bmp above.
    EXPECT_NE(faceFile(Bottom).find("top.bmp"), std::string::npos);
    EXPECT_NE(faceFile(Top).find("bottom.bmp"), std::string::npos);
}

TEST_F(SkyTest, TheSceneConstants)
{
    const qx::EngineState& es = qx::engineState();
    EXPECT_EQ(static_cast<uint32_t>(es.core.BackgroundColor),
              static_cast<uint32_t>(qx::QuillmarenMath::ColorValueToLong(qx::QuillmarenMath::MakeColorValue(0.5f, 0.5f, 0.2f, 1))));
    EXPECT_EQ(es.mesh.CollisionPrecision, 1.0f);
    EXPECT_EQ(es.scene.PickingPrecision, 16384.0f);
    // The sky box lies 16384 units out.
    float reach = 0;
    for (const auto& v : ModVariables::EngineScene->skyVertices()) reach = std::max(reach, std::abs(v.x));
    EXPECT_EQ(reach, 16384.0f);
}

TEST_F(SkyTest, AChangedSkyFileReplacesItsFaceAndTheOthersAreReused)
{
    const int16_t before[] = {slotOf("SkyTop"), slotOf("SkyBottom"), slotOf("SkyLeft"), slotOf("SkyRight"), slotOf("SkyBack")};
    const std::string night = folder() + "/night_ft.bmp";
    writeImage(night, 0x101010);
    ModSky::SkyRight = night;
    ModSky::SetupScene();
    EXPECT_EQ(faceFile(Right), night);
    const int16_t after[] = {slotOf("SkyTop"), slotOf("SkyBottom"), slotOf("SkyLeft"), slotOf("SkyRight"), slotOf("SkyBack")};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(after[i], before[i]) << i;
    EXPECT_EQ(faceFile(Bottom), ModSky::SkyUp);
}

TEST_F(SkyTest, AboveTheTerrainTheSkyIsDrawnInTheSolidViewOnly)
{
    // Every point lifted above the camera, which looks down: the sky's face below the camera shows.
    for (int32_t i = 1; i <= ModVariables::PointTotal(); ++i) ModVariables::Points[i].Y = 4096;
    ModRender::UpdateMeshes();
    MenuModel::instance().setChecked("cmdSky", true);
    const auto centre = [](const qx::gfx::SurfaceData& s) { return pixel(s, s.width / 2, s.height / 2); };
    const uint32_t solid = centre(frame());
    EXPECT_TRUE(near(solid, kBottomBmp, 40)) << std::hex << solid;
    MenuModel::instance().setChecked("cmdSky", false);
    const uint32_t noSky = centre(frame());
    EXPECT_FALSE(near(noSky, kBottomBmp, 40)) << std::hex << noSky;
}

} // namespace
} // namespace enginetest
