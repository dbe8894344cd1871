// Levels naming many images that exist nowhere, beside a folder of thousands of files: the folder is listed
// once for the whole load, each missing name gives no texture (and one log line), and the level loads.
#include "LevelTestSupport.h"
#include "QspFixture.h"
#include "Quake3Fixture.h"

#include "engine/platform/text/Font.h"
#include "engine/scene/ShaderState.h"
#include "runtime/Paths.h"

#include <filesystem>

namespace leveltest {
namespace {

constexpr int kFolderFiles = 3000;
constexpr int kMissing = 300;

class MissingLevelTextures : public LevelInItsFolder {
protected:
    // A folder of many small files that are not images, and one image whose name differs in case from
    // what the level names, so the load lists the folder to find it.
    // `sub` is a folder of the test's folder ("" for itself).
    void fillFolder(const std::string& sub, const std::string& image)
    {
        const std::string path = sub.empty() ? folder() : folder() + "/" + sub;
        std::filesystem::create_directories(path);
        for (int i = 0; i < kFolderFiles; ++i)
            std::ofstream(path + "/other" + std::to_string(i) + ".dat") << i;
        writeBmp(sub.empty() ? image : sub + "/" + image, 6, 10, 0x2040c0);
    }

    // Log lines telling a missing image.
    int missingLines() const
    {
        const std::string text = log();
        int n = 0;
        for (size_t at = text.find(" no found."); at != std::string::npos; at = text.find(" no found.", at + 1))
            ++n;
        return n;
    }

};

TEST_F(MissingLevelTextures, AQuake3LevelListsTheFolderOnceForAllItsMissingShaders)
{
    fillFolder("textures/many", "Present.bmp");
    Q3Fixture f = Q3Fixture::floor();
    f.Shaders = {"textures/many/present"};
    for (int i = 0; i < kMissing; ++i)
        f.Shaders.push_back("textures/many/gone" + std::to_string(i));
    f.Shaders.push_back("textures/many/GONE7"); // the same missing file spelt otherwise
    writeFile("many.bsp", f.bytes());
    auto level = BSPTree8::create();
    std::string name = "many.bsp";
    const uint64_t before = rt::folderListings();
    level->Load(name);
    EXPECT_EQ(rt::folderListings() - before, 1u);
    ASSERT_EQ(level->LevelTextures.size(), f.Shaders.size());
    EXPECT_NE(level->LevelTextures[0], nullptr);
    for (size_t i = 1; i < level->LevelTextures.size(); ++i)
        EXPECT_EQ(level->LevelTextures[i], nullptr) << i;
    ASSERT_EQ(level->RenderFaces.size(), 1u);
    EXPECT_EQ(level->RenderFaces[0].PointCount, 2) << "the floor is built";
    EXPECT_EQ(missingLines(), kMissing) << "once per missing file, whatever its spelling";
    EXPECT_NE(log().find("Error loading surface : textures/many/gone7 no found."), std::string::npos) << log();
    EXPECT_EQ(log().find("NOT FOUND"), std::string::npos) << "nothing tried to open a missing name";
}

TEST_F(MissingLevelTextures, AHalfLifeLevelListsItsTextureFolderOnceForAllItsMissingTextures)
{
    fillFolder("many", "floor.bmp");
    BspFixture b = roomFixture(); // FLOOR and WALL; no pack is open
    for (int i = 0; i < kMissing; ++i)
        b.TextureNames.push_back("GONE" + std::to_string(i));
    writeFile("room.bsp", b.bytes());
    auto level = BSPTree8::create();
    std::string name = "room.bsp";
    const uint64_t before = rt::folderListings();
    level->Load(name, true, true, false, folder() + "/many");
    EXPECT_EQ(rt::folderListings() - before, 1u);
    ASSERT_EQ(level->LevelTextures.size(), b.TextureNames.size());
    EXPECT_NE(level->LevelTextures[0], nullptr);
    for (size_t i = 1; i < level->LevelTextures.size(); ++i)
        EXPECT_EQ(level->LevelTextures[i], nullptr) << i;
    EXPECT_EQ(level->RenderFaces.size(), 6u) << "the room is built";
    EXPECT_EQ(missingLines(), kMissing + 1) << "WALL and every GONE name";
    EXPECT_NE(log().find("Error loading surface : " + folder() + "/many/WALL.bmp no found."), std::string::npos);
    EXPECT_EQ(log().find("NOT FOUND"), std::string::npos) << "nothing tried to open a missing name";
}

TEST_F(MissingLevelTextures, AQspLevelListsTheWorkingFolderOnceForAllItsMissingTextures)
{
    fillFolder("", "present.bmp");
    engineState().device.SystemFont = std::make_shared<text::Font>(engineState().device.Device3D, text::FontDesc{});
    QspFixture q = QspFixture::floor();
    q.Textures = {"Present"};
    for (int i = 0; i < kMissing; ++i)
        q.Textures.push_back("gone" + std::to_string(i));
    writeFile("many.qsp", q.bytes());
    auto level = BSPTree8::create();
    std::string name = "many.qsp";
    const uint64_t before = rt::folderListings();
    level->Load(name);
    EXPECT_EQ(rt::folderListings() - before, 1u);
    ASSERT_EQ(level->LevelFormat, 2);
    ASSERT_EQ(level->Qsp.Textures.size(), q.Textures.size());
    EXPECT_GT(level->Qsp.Textures[0].TextureIndex, 0);
    for (size_t i = 1; i < q.Textures.size(); ++i)
        EXPECT_EQ(level->Qsp.Textures[i].TextureIndex, 0) << i;
}

} // namespace
} // namespace leveltest
