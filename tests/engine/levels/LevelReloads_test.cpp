// Loading one level again and again, with the loading panel on: the engine's tables and font list end where
// one load leaves them.
#include "LevelTestSupport.h"
#include "Quake3Fixture.h"
#include "SampleMaps.h"

#include "engine/overlay/OverlayState.h"
#include "engine/overlay/Screen8.h"
#include "engine/scene/ShaderState.h"
#include "tests/support/SampleData.h"
#include "tests/support/ZipMember.h"

#include <algorithm>
#include <filesystem>
#include <ostream>

namespace leveltest::reloads {

// What the engine holds: table sizes, slots in use, user fonts.
struct Held {
    size_t meshSlots = 0, meshesInUse = 0, textureSlots = 0, materialSlots = 0, shaderSlots = 0;
    int32_t userFonts = 0;
    size_t fontEntries = 0;
    bool operator==(const Held&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Held& h)
{
    return out << "meshes " << h.meshesInUse << "/" << h.meshSlots << ", textures " << h.textureSlots
               << ", materials " << h.materialSlots << ", shaders " << h.shaderSlots << ", user fonts "
               << h.userFonts << " (" << h.fontEntries << " entries)";
}

Held held()
{
    const EngineState& es = engineState();
    Held h;
    h.meshSlots = es.mesh.MeshTable.size();
    h.meshesInUse = meshesInUse();
    h.textureSlots = es.scene.TextureTable.size();
    h.materialSlots = es.scene.MaterialTable.size();
    h.shaderSlots = es.shader.ShaderTable.size();
    h.userFonts = es.overlay.UserFontCount;
    h.fontEntries = es.overlay.UserFontList.size();
    return h;
}

class LevelReloads : public LevelTest {
protected:
    void SetUp() override
    {
        LevelTest::SetUp();
        Screen8::releaseFonts(); // the font list outlives the tests before
        engineState().core.ConsoleEnabled = true; // the engine's default: the loading panel is drawn
    }
    void TearDown() override
    {
        engineState().core.ConsoleEnabled = false;
        Screen8::releaseFonts();
        LevelTest::TearDown();
    }

    // Loads `path` into one level object `loads` times; what the engine holds after the first and the last.
    std::pair<Held, Held> reload(BSPTree8& level, const std::string& path, int loads)
    {
        Held first;
        for (int i = 1; i <= loads; ++i) {
            std::string name = path;
            level.Load(name);
            if (i == 1) first = held();
        }
        return {first, held()};
    }

    // A folder of the shader scripts of OpenArena's pak0.pk3, so that q3dm6ish gets its sky.
    std::string shaderFolder() const
    {
        const std::string pak = qxtest::sampleFile("games/openarena/baseoa/pak0.pk3");
        return std::filesystem::path(qxtest::zipMember(pak, "scripts/oasky.shader")).parent_path().string();
    }
};

TEST_F(LevelReloads, SixtyLoadsOfQ3dm6ishEndWhereOneLoadEnds)
{
    useRecordingDevice();
    Scene8::create();
    auto level = BSPTree8::create();
    std::string scripts = shaderFolder();
    level->LoadShaderDirectory(scripts);
    const std::string path = qxtest::zipMember(qxtest::sampleFile(kSampleMaps), "maps/q3dm6ish.bsp");
    const auto [one, sixty] = reload(*level, path, 60);
    EXPECT_GT(level->SkyMeshIndex, 0) << "the level has its sky";
    EXPECT_EQ(one.userFonts, 1) << one;
    EXPECT_EQ(sixty, one);
}

TEST_F(LevelReloads, SixtyLoadsOfAHalfLifeRoomEndWhereOneLoadEnds)
{
    useRecordingDevice();
    auto first = loadRoom();
    const Held one = held();
    EXPECT_EQ(one.userFonts, 1) << one;
    auto level = BSPTree8::create();
    level->OpenPackWAD(folder() + "/room.wad");
    const auto [again, sixty] = reload(*level, folder() + "/room.bsp", 59);
    EXPECT_EQ(again, one);
    EXPECT_EQ(sixty, one);
}

} // namespace leveltest::reloads
