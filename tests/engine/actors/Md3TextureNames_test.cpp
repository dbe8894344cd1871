// MD3 skins named as real models name them: without an extension, with one that names no file, empty, or
// in a game folder of symbolic links; and OpenArena's weapons, whose skins are named so.
#include "ActorTestSupport.h"
#include "QuakeModelBuilder.h"

#include "engine/scene/TextureFactory8.h"
#include "tests/support/GameFolder.h"
#include "tests/support/NamedFiles.h"

#include "runtime/Paths.h"

#include <filesystem>
#include <fstream>

namespace actortest {
namespace {

// Records device textures and changes the working folder inside tests; SetUp saves the folder so
// TearDown can put it back.
class Md3TextureNames : public ActorTest {
protected:
    void SetUp() override
    {
        ActorTest::SetUp();
        useRecordingDevice();
        previous_ = std::filesystem::current_path();
    }
    void TearDown() override
    {
        std::error_code ec;
        // The error_code overload keeps a failed restore from throwing, so ActorTest::TearDown
        // still runs.
        std::filesystem::current_path(previous_, ec);
        ActorTest::TearDown();
    }

    // An MD3 of one surface naming one shader, loaded with `game` as the current folder.
    std::shared_ptr<Actor8> loadNaming(const std::string& game, const std::string& shader, const std::string& file)
    {
        // The model is written before the working folder changes, so its path stays valid while
        // its shader is resolved against `game`.
        const std::string path = writeFile(file, buildMd3(2, 0, 2, true, {shader}));
        std::filesystem::current_path(game);
        auto a = Actor8::create();
        a->Load(path);
        EXPECT_EQ(a->ModelKind(), QX_MODEL_QUAKE_MD3) << shader;
        return a;
    }

    // at(0) throws if the model loaded no surface.
    static int16_t surfaceTexture(const Actor8& a) { return a.MD3Model().Surfaces.at(0).Texture; }

    std::filesystem::path previous_;
};

TEST_F(Md3TextureNames, ASkinWithoutAnExtensionOrWithOneNamingNoFileFindsTheImageOfAnotherKind)
{
    struct Case {
        const char* shader;
        const char* image;
    };
    std::filesystem::create_directories(folder() + "/models/gun");
    int n = 0;
    // Each shader has no extension, names an extension with no file, or uses backslashes. The
    // image exists under the same stem with another extension, and the table slot keeps the name
    // as the shader spelled it.
    for (const Case c : {Case{"models/gun/skin", "models/gun/skin.tga"}, Case{"models/gun/body.tga", "models/gun/body.png"},
                         Case{"models\\gun\\barrel", "models/gun/barrel.jpg"},
                         Case{"models/gun/shell.jpg", "models/gun/shell.bmp"}}) {
        SCOPED_TRACE(c.shader);
        // Size and colour change with n, so each case writes a distinct image.
        writeBmp(c.image, 6 + n, 3 + n, 0x203040u + uint32_t(n));
        auto a = loadNaming(folder(), c.shader, "gun" + std::to_string(n++) + ".md3");
        const int16_t slot = surfaceTexture(*a);
        ASSERT_GT(slot, 0);
        EXPECT_EQ(engineState().scene.TextureTable.at(size_t(slot)).Name, c.shader);
    }
    EXPECT_EQ(log().find("NOT FOUND"), std::string::npos);
}

TEST_F(Md3TextureNames, AShaderNamedWithoutAnExtensionBesideAFileOfThatNameWhichIsNoImageGetsTheImage)
{
    writeBmp("red.bmp", 5, 3, 0xFF0000u);
    // A file named exactly "red" holds text beside red.bmp; the 5 x 3 size shows the bitmap was
    // the one loaded.
    std::ofstream(folder() + "/red") << "no picture";
    auto a = loadNaming(folder(), "red", "red.md3");
    const int16_t slot = surfaceTexture(*a);
    ASSERT_GT(slot, 0) << "the shader was checked and loaded by one lookup";
    EXPECT_EQ(engineState().scene.TextureTable.at(size_t(slot)).Width, 5);
    EXPECT_EQ(engineState().scene.TextureTable.at(size_t(slot)).Height, 3);
}

TEST_F(Md3TextureNames, AShaderNamedByAPathOfAnotherMachineFindsItsImageByItsFileName)
{
    struct Case {
        const char* shader;
        const char* image;
    };
    int n = 0;
    // The first two shaders must be found by file name alone. The third keeps, after its drive, a
    // relative path that exists under the folder but with .png in place of .tga.
    for (const Case c : {Case{"E:\\projects\\oa\\baseq3\\models\\players\\doom\\lambert2SG", "lambert2SG.tga"},
                         Case{"D:\\projects\\oahopper\\hair", "hair.jpg"},
                         Case{"c:\\models\\gun\\trim.tga", "models/gun/trim.png"}}) {
        SCOPED_TRACE(c.shader);
        std::filesystem::create_directories(folder() + "/models/gun");
        writeBmp(c.image, 5 + n, 3 + n, 0x102030u + uint32_t(n));
        auto a = loadNaming(folder(), c.shader, "far" + std::to_string(n++) + ".md3");
        const int16_t slot = surfaceTexture(*a);
        ASSERT_GT(slot, 0) << log();
        EXPECT_EQ(engineState().scene.TextureTable.at(size_t(slot)).Name, c.shader);
    }
    // Absolute paths from another machine must not produce a FILE NAMES refusal.
    EXPECT_EQ(log().find("FILE NAMES"), std::string::npos) << "data that is not hostile is refused: " << log();
}

TEST_F(Md3TextureNames, AnEmptyShaderNameIsPassedOverWithoutALogLine)
{
    // An empty shader leaves the surface at slot 0 and logs nothing from the file-name check or
    // the texture factory.
    auto a = loadNaming(folder(), "", "plain.md3");
    EXPECT_EQ(surfaceTexture(*a), 0);
    EXPECT_EQ(log().find("FILE NAMES"), std::string::npos) << log();
    EXPECT_EQ(log().find("TEXTURE FACTORY"), std::string::npos) << log();
}

TEST_F(Md3TextureNames, ASkinInAFolderThatIsALinkIntoAnotherTreeLoads)
{
    // As a package manager installs a game: its model folder a link into a store outside the game folder.
    std::filesystem::create_directories(folder() + "/store/rocket");
    std::filesystem::create_directories(folder() + "/game/models");
    writeBmp("store/rocket/skin.jpg", 5, 7, 0x506070);
    // Only the link lies inside game; the image itself lives in store and is reached through the
    // link.
    std::filesystem::create_directory_symlink(folder() + "/store/rocket", folder() + "/game/models/rocket");
    auto a = loadNaming(folder() + "/game", "models/rocket/skin", "rocket.md3");
    EXPECT_GT(surfaceTexture(*a), 0);
    // The skin found through the link is made into exactly one device texture.
    EXPECT_EQ(qxtest::deviceTexturesMade(), 1u);
}

TEST_F(Md3TextureNames, ASkinNamedBehindADriveThatClimbsIsNotLoadedAndRefusedOnce)
{
    // The texture search puts its own "c:\\" in front: one drive in the file is enough to try to climb.
    std::filesystem::create_directories(folder() + "/game");
    std::filesystem::create_directories(folder() + "/outside");
    writeBmp("outside/x.png", 5, 3, 0x708090);
    // One and then two drive prefixes before a climbing path; both must leave slot 0, make no
    // texture and log one refusal each.
    auto a = loadNaming(folder() + "/game", "c:..\\outside\\x.png", "climb.md3");
    EXPECT_EQ(surfaceTexture(*a), 0);
    auto b = loadNaming(folder() + "/game", "c:c:..\\outside\\x.png", "climb2.md3");
    EXPECT_EQ(surfaceTexture(*b), 0);
    EXPECT_EQ(qxtest::deviceTexturesMade(), 0u) << "the picture one folder up was loaded";
    const std::string text = log();
    for (const char* name : {"c:..\\outside\\x.png", "c:c:..\\outside\\x.png"}) {
        const std::string line = std::string("FILE NAMES : ") + name + " leads outside the load's folders; not opened";
        size_t count = 0;
        // Counts every occurrence of the exact refusal line, so a name logged twice fails.
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
        EXPECT_EQ(count, 1u) << name;
    }
}

TEST_F(Md3TextureNames, AModelNamingAThousandMissingSkinsLoadsInAnEmptyFolder)
{
    std::vector<std::string> skins;
    // A thousand distinct names, none with a file; the size check makes sure all their records are
    // in the model.
    for (int i = 0; i < 1000; ++i) skins.push_back("models/players/skin" + std::to_string(i));
    const std::vector<uint8_t> bytes = buildMd3(2, 0, 2, true, skins);
    ASSERT_GT(bytes.size(), 68000u);
    std::filesystem::create_directories(folder() + "/empty");
    const std::string path = writeFile("many.md3", bytes);
    std::filesystem::current_path(folder() + "/empty");
    // Opening the log for append creates it before the count starts, so the log's own lookup adds
    // no listing.
    std::ofstream(folder() + "/debug8.txt", std::ios::app).flush(); // the log's own lookup lists nothing
    const uint64_t before = rt::folderListings();
    auto a = Actor8::create();
    a->Load(path);
    ASSERT_EQ(a->ModelKind(), QX_MODEL_QUAKE_MD3) << log().substr(log().size() > 2000 ? log().size() - 2000 : 0);
    EXPECT_EQ(surfaceTexture(*a), 0);
    // All thousand lookups together list the empty folder once.
    EXPECT_EQ(rt::folderListings() - before, 1u) << "the empty folder, once";
}

TEST_F(Md3TextureNames, ASmallModelNamingItsSkinInAnotherCaseLoadsBesideManyFiles)
{
    // The folder's listing counts against the load's allowance, not against the 400-byte model.
    const std::string big = folder() + "/big";
    std::filesystem::create_directories(big);
    // Fifty thousand files make the listing large while the model stays under 600 bytes, so the
    // listing may not be limited by the model's size.
    for (int i = 0; i < 50000; ++i) std::ofstream(big + "/file" + std::to_string(i) + ".dat");
    writeBmp("big/skin.png", 6, 4, 0x405060);
    ASSERT_LT(buildMd3(2, 0, 2, true, {"SKIN.PNG"}).size(), 600u);
    // SKIN.PNG must match skin.png despite the case difference.
    auto a = loadNaming(big, "SKIN.PNG", "small.md3");
    EXPECT_GT(surfaceTexture(*a), 0) << log().substr(log().size() > 2000 ? log().size() - 2000 : 0);
}

TEST_F(Md3TextureNames, OpenArenaWeaponsGetTheSkinsTheyNameWithoutAnExtension)
{
    const std::string pak0 = qxtest::sampleFile("games/openarena/baseoa/pak0.pk3");
    ASSERT_FALSE(pak0.empty());
    // The game folder is built from pak0 with the weapon and ammo prefixes added; models load
    // relative to its root.
    qxtest::GameFolder game(folder() + "/baseoa", {pak0});
    game.addPrefix("models/weapons2/");
    game.addPrefix("models/powerups/ammo/");
    struct Case {
        const char* model;
        const char* skin; // named without an extension (the BFG's with "\")
    };
    for (const Case c : {Case{"weapons2/rocketl/rocketl", "models/weapons2/rocketl/skin"},
                         Case{"weapons2/shotgun/shotgun", "models/weapons2/shotgun/skinoa"},
                         Case{"weapons2/railgun/railgun", "models/weapons2/railgun/skin"},
                         Case{"weapons2/plasma/plasma", "models/weapons2/plasma/skin"},
                         Case{"weapons2/bfg/bfg", "models\\weapons2\\bfg\\bfgbody"},
                         Case{"weapons2/lightning/lightning", "models/weapons2/lightning/skinlightning"},
                         Case{"weapons2/shells/s_shell", "models/weapons2/shells/sgunshell"},
                         Case{"powerups/ammo/rocketam", "models/powerups/ammo/rockammo2"}}) {
        SCOPED_TRACE(c.model);
        // The working folder is set for every case, because each model path is relative to it.
        std::filesystem::current_path(game.root());
        auto a = Actor8::create();
        a->Load(std::string("models/") + c.model + ".md3");
        ASSERT_EQ(a->ModelKind(), QX_MODEL_QUAKE_MD3);
        int textured = 0;
        // At least one surface must be textured, and a table slot must carry the skin name exactly
        // as the model spells it.
        for (const MD3Surface& s : a->MD3Model().Surfaces) textured += s.Texture > 0;
        EXPECT_GT(textured, 0);
        EXPECT_GT(textureSlotByName(c.skin), 0);
    }
}

} // namespace
} // namespace actortest
