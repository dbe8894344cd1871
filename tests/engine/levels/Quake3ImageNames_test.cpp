// Quake 3 level images found by the image extensions the engine reads: a surface without a script whose
// image exists only as a PNG, script stages naming a TGA that exists only as a PNG or no extension, and a
// stage image found under none of them.
#include "LevelTestSupport.h"
#include "Quake3Fixture.h"

#include "engine/scene/ShaderState.h"
#include "engine/scene/TextureFactory8.h"
#include "runtime/Paths.h"
#include "tests/support/NamedFiles.h"

#include <filesystem>
#include <fstream>

namespace leveltest {
namespace {

// Each test writes its images and scripts under relative paths, loads the floor level through
// loadFloor, and then checks its texture slots and the engine log.
class Quake3ImageNames : public LevelInItsFolder {
protected:
    void SetUp() override
    {
        LevelInItsFolder::SetUp();
        // The helpers write to textures/fixture and scripts relative to the current folder, so
        // both folders exist before a test writes into them, even when it writes no script.
        std::filesystem::create_directories("textures/fixture");
        std::filesystem::create_directories("scripts");
    }

    // The floor level, its surfaces' shaders looked for in the scripts folder.
    std::shared_ptr<BSPTree8> loadFloor(const std::vector<std::string>& shaders = {"textures/fixture/floor"})
    {
        // By default the floor has one surface shader, textures/fixture/floor, so a test that
        // passes nothing gets one entry in LevelTextures.
        Q3Fixture f = Q3Fixture::floor();
        f.Shaders = shaders;
        writeFile("floor.bsp", f.bytes());
        auto level = BSPTree8::create();
        std::string scripts = "scripts", name = "floor.bsp";
        // The scripts folder is scanned before Load, so the surfaces' shader names can be matched
        // against script bodies while the level loads.
        level->LoadShaderDirectory(scripts);
        level->Load(name);
        return level;
    }

};

TEST_F(Quake3ImageNames, ASurfaceWithoutAScriptFindsItsImageAsAPng)
{
    // The surface name has no extension, so the image is only found if the loader tries PNG among
    // its extensions.
    writeBmp("textures/fixture/floor.png", 6, 4, 0x304050);
    auto level = loadFloor();
    ASSERT_EQ(level->LevelTextures.size(), 1u);
    EXPECT_NE(level->LevelTextures[0], nullptr);
    EXPECT_EQ(log().find("NOT FOUND"), std::string::npos) << log();
}

TEST_F(Quake3ImageNames, TwoDotsInsideANameAreNoWayUpAndAClimbingNameIsRefusedByTheDoor)
{
    // Two images of different sizes: the first slot's width of 6 shows it came from wall..tga, not
    // from the 3 x 5 wall.tga.
    writeBmp("textures/fixture/wall..tga", 6, 4, 0x304050);
    writeBmp("wall.tga", 3, 5, 0x607080);
    auto level = loadFloor({"textures/fixture/wall..tga", "textures/../../wall"});
    // Two shader names give two slots, in the order they were given.
    ASSERT_EQ(level->LevelTextures.size(), 2u);
    ASSERT_NE(level->LevelTextures[0], nullptr) << log();
    EXPECT_EQ(level->LevelTextures[0]->Width(0), 6);
    EXPECT_EQ(level->LevelTextures[1], nullptr);
    // The climbing name gets no texture, and the log records it under FILE NAMES.
    EXPECT_NE(log().find("FILE NAMES : textures/../../wall"), std::string::npos) << log();
}

TEST_F(Quake3ImageNames, ScriptStagesFindImagesOfAnotherKindThanTheyName)
{
    // Neither file carries the name its stage uses: glow.tga exists only as a PNG, and bare has no
    // extension but exists as a BMP.
    writeBmp("textures/fixture/glow.png", 6, 4, 0x304050);
    writeBmp("textures/fixture/bare.bmp", 3, 5, 0x607080);
    const std::string script = "textures/fixture/floor\n{\n"
                               "{\nmap textures/fixture/glow.tga\nblendfunc GL_ONE GL_ONE\n}\n"
                               "{\nmap textures/fixture/bare\n}\n}\n";
    writeFile("scripts/fixture.shader", std::vector<uint8_t>(script.begin(), script.end()));
    auto level = loadFloor();
    // A face drawn through its shader has no level texture slot, so the images are looked up by
    // the stage names below.
    ASSERT_EQ(level->RenderFaces.at(0).TextureIndex, -1) << "drawn through its shader";
    EXPECT_GT(textureSlotByName("textures/fixture/glow.tga"), 0);
    EXPECT_GT(textureSlotByName("textures/fixture/bare"), 0);
    // Exactly two textures in use: the two stage images, and nothing else from the floor.
    EXPECT_EQ(qxtest::texturesInUse(), 2);
    EXPECT_EQ(log().find("NOT FOUND"), std::string::npos) << log();
}

TEST_F(Quake3ImageNames, AStageImageFoundNowhereIsReportedOnceAndTriedUnderNoOtherName)
{
    writeBmp("textures/fixture/glow.png", 6, 4, 0x304050);
    // lost.tga is named by stages in two shaders, floor and trim, so the single report below
    // covers both.
    const std::string script = "textures/fixture/floor\n{\n{\nmap textures/fixture/lost.tga\n}\n"
                               "{\nmap textures/fixture/glow.tga\n}\n}\n"
                               "textures/fixture/trim\n{\n{\nmap textures/fixture/lost.tga\n}\n}\n";
    writeFile("scripts/fixture.shader", std::vector<uint8_t>(script.begin(), script.end()));
    std::ofstream(folder() + "/debug8.txt"); // the log, there before the count starts
    // folderListings is a running counter, so only the difference across Load is checked; one
    // listing, of textures/fixture, is allowed.
    const uint64_t before = rt::folderListings();
    auto level = loadFloor({"textures/fixture/floor", "textures/fixture/trim"});
    EXPECT_EQ(rt::folderListings() - before, 1u) << "textures/fixture, to match the PNG";
    const ShaderRecord& floor = engineState().shader.ShaderTable.at(size_t(level->RenderFaces.at(0).ShaderIndex));
    ASSERT_EQ(floor.StageCount, 2);
    // Stages and frames are indexed from 1 here, so Stages[1] is the first stage with its lost
    // image, and a frame slot of 0 means no texture.
    EXPECT_EQ(floor.Stages[1].Frames[1], 0) << "no texture";
    EXPECT_GT(floor.Stages[2].Frames[1], 0);
    const std::string text = log();
    const std::string reported = "textures/fixture/lost.tga texture NOT FOUND";
    const size_t first = text.find(reported);
    ASSERT_NE(first, std::string::npos) << text;
    // The search starts just past the first report, so any second NOT FOUND line, for either
    // stage, fails the test.
    EXPECT_EQ(text.find("NOT FOUND", first + reported.size()), std::string::npos) << "once for both stages";
    // No alternative spelling of the lost name shows up in the log.
    EXPECT_EQ(text.find("lost.JPG"), std::string::npos);
}

} // namespace
} // namespace leveltest
