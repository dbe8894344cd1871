// Real OpenArena levels: they load with their lightmaps, patches and entities, draw offscreen, and the
// shader directory indexes the game's scripts.
#include "LevelTestSupport.h"
#include "engine/scene/ScriptLines.h"
#include "engine/scene/ShaderScript.h"
#include "tests/support/SampleData.h"
#include "tests/support/SurfacePixels.h"
#include "tests/support/ZipMember.h"

#include <filesystem>
#include <set>

namespace leveltest {
namespace {

// One sample archive holds the maps and the other the game data with its shader scripts; both are
// opened through sampleFile.
const char* kMaps = "games/openarena/baseoa/pak1-maps.pk3";
const char* kData = "games/openarena/baseoa/pak0.pk3";

class Quake3Maps : public LevelTest {
protected:
    // The map is extracted from the archive to a file, and that file's path is what Load reads.
    std::shared_ptr<BSPTree8> loadMap(const std::string& member)
    {
        const std::string path = qxtest::zipMember(qxtest::sampleFile(kMaps), member);
        auto level = BSPTree8::create();
        std::string name = path;
        level->Load(name);
        return level;
    }
    // The function counts entity blocks of one classname. Each match continues the search from
    // r.Rest, after that block, and the loop ends when no block is found. For ten player starts it
    // makes ten matches and stops on the eleventh search.
    int32_t countEntities(const BSPTree8& level, const std::string& cls) const
    {
        int32_t n = 0;
        std::string text = level.GetEntityText();
        for (;;) {
            const EntitySearchResult r = level.FindNextEntityBlock("classname", cls, text);
            if (r.Block.empty()) return n;
            ++n;
            text = r.Rest;
        }
    }
};

TEST_F(Quake3Maps, Q3dm6ishLoadsItsLightmapPagesAndPlayerStarts)
{
    useRecordingDevice();
    auto level = loadMap("maps/q3dm6ish.bsp");
    EXPECT_EQ(level->LevelFormat, 1);
    EXPECT_EQ(level->LightmapPages.size(), 6u);
    EXPECT_EQ(countEntities(*level, "info_player_deathmatch"), 10);
    EXPECT_GT(level->Q3Level.ClusterCount, 0);
    EXPECT_GT(level->LevelVertexBufferCount, 0);
    EXPECT_NE(log().find("Load Lightmaps : 6"), std::string::npos);
    // The face count that the loader logs must equal the number of faces it kept in Q3Level.
    EXPECT_NE(log().find(" num  Face          : " + std::to_string(level->Q3Level.Faces.size())), std::string::npos);
    // Every face's triangles fit in the one buffer.
    for (const LevelFace& f : level->RenderFaces)
        EXPECT_LE(f.FirstVertex + 3 * f.PointCount, level->LevelVertexBufferCount);
}

TEST_F(Quake3Maps, PatchesAreTessellatedPerLoadNotAccumulated)
{
    useRecordingDevice();
    auto level = loadMap("maps/ps37ctf.bsp");
    EXPECT_EQ(level->Quake3Patches.size(), 21u);
    std::string again = qxtest::zipMember(qxtest::sampleFile(kMaps), "maps/ps37ctf.bsp");
    // Loading the same file again must leave 21 patches, not 42.
    level->Load(again);
    EXPECT_EQ(level->Quake3Patches.size(), 21u) << "a second load replaces the first one's patches";
}

TEST_F(Quake3Maps, OaCtf2WithoutVisibilityDataLoadsAndDrawsItsFaces)
{
    auto dev = useRecordingDevice();
    auto level = loadMap("maps/oa_ctf2.bsp");
    // A loaded but empty visibility lump leaves ClusterCount at 0.
    EXPECT_EQ(level->Q3Level.ClusterCount, 0) << "the empty visibility lump is no visibility data";
    EXPECT_EQ(level->Quake3Patches.size(), 42u);
    EXPECT_TRUE(level->LightmapPages.empty());
    auto scene = Scene8::create();
    scene->SetViewFrustum(60, 50000);
    QX_VECTOR3 start = level->GetStartPlayerPosition();
    // The eye is 40 above the start on y and looks 100 along x at the same height, so the first
    // rendered view has walls in it.
    scene->SetCamera(start.x, start.y + 40, start.z, start.x + 100, start.y + 40, start.z);
    level->Render();
    EXPECT_GT(level->SortedFaceCount, 0) << "leaves without visibility rows count as visible";
}

TEST_F(Quake3Maps, AFrameOfQ3dm6ishFromAPlayerStartShowsLightmappedWalls)
{
    auto dev = useGlDevice(160, 120);
    auto level = loadMap("maps/q3dm6ish.bsp");
    auto scene = Scene8::create();
    scene->SetViewFrustum(60, 50000);
    const QX_VECTOR3 start = level->GetStartPlayerPosition();
    scene->SetCamera(start.x, start.y + 40, start.z, start.x + 100, start.y + 40, start.z + 30);
    // Each frame clears to opaque black and depth 1, renders the level, and reads the back buffer,
    // so the two frames differ only in the parameters set between them.
    const auto frame = [&] {
        dev->Clear(gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, 0xff000000u, 1.0f, 0);
        dev->BeginScene();
        level->Render();
        dev->EndScene();
        return dev->ReadBackBuffer();
    };
    const gfx::SurfaceData lit = frame();
    // The parameters are changed with Culling kept as it is, and the second frame serves as the
    // plain frame for comparison.
    level->SetParameters(false, true, level->Culling, false);
    const gfx::SurfaceData plain = frame();
    int drawn = 0, darker = 0;
    // Every fourth pixel in both directions is sampled: at 160 x 120 that is 40 x 30 = 1200
    // samples.
    for (int y = 0; y < lit.height; y += 4)
        for (int x = 0; x < lit.width; x += 4) {
            const uint32_t a = qxtest::rgb32(lit, x, y), b = qxtest::rgb32(plain, x, y);
            // A sample counts as drawn when the plain frame's RGB is not the black it was cleared
            // to.
            if ((b & 0xffffff) != 0) ++drawn;
            // Only the low byte is compared, with a margin of 8. For example, plain 0x80 against
            // lit 0x70 counts as darker, since 0x70 + 8 = 0x78 < 0x80.
            if ((a & 0xff) + 8 < (b & 0xff)) ++darker;
        }
    // For 1200 samples, over 600 must be drawn and over 300 darker.
    const int samples = (lit.width / 4) * (lit.height / 4);
    EXPECT_GT(drawn, samples / 2) << "the walls fill most of the view";
    EXPECT_GT(darker, samples / 4) << "the lightmaps shade what the texture pass drew";
}

TEST_F(Quake3Maps, TheShaderDirectoryIndexesEveryNameOfCommonShader)
{
    // The game's scripts, extracted into one folder.
    const std::string pak = qxtest::sampleFile(kData);
    int error = 0;
    zip_t* archive = zip_open(pak.c_str(), ZIP_RDONLY, &error);
    ASSERT_NE(archive, nullptr);
    std::string folder;
    int scripts = 0;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        const std::string name = zip_get_name(archive, zip_uint64_t(i), 0);
        // rfind at position 0 tests for the prefix. The size check comes before substr, which
        // would throw on a name shorter than seven characters.
        if (name.rfind("scripts/", 0) != 0 || name.size() < 7 || name.substr(name.size() - 7) != ".shader") continue;
        // Every script is extracted, but only the last one's parent folder is kept; this relies on
        // all of them landing in one folder.
        folder = std::filesystem::path(qxtest::zipMember(pak, name)).parent_path().string();
        ++scripts;
    }
    zip_close(archive);
    EXPECT_EQ(scripts, 57);
    auto level = BSPTree8::create();
    level->LoadShaderDirectory(folder);
    const auto& entries = level->ShaderDir.entries();
    // There is one directory entry per script file, matching the 57 found in the archive.
    ASSERT_EQ(entries.size(), 57u);
    EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(),
                               [](const auto& a, const auto& b) { return a.FilePath < b.FilePath; }));
    const auto common = std::find_if(entries.begin(), entries.end(), [](const ShaderIndexEntry& e) {
        // The script is found by its ".shader" suffix, 13 characters with "common", because
        // FilePath holds the full extracted path.
        return e.FilePath.size() >= 13 && e.FilePath.substr(e.FilePath.size() - 13) == "common.shader";
    });
    ASSERT_NE(common, entries.end());
    const std::set<std::string> names(common->Names.begin(), common->Names.end());
    for (const char* n : {"textures/common/caulk", "textures/common/clip", "textures/common/nodraw",
                          "textures/common/trigger"})
        EXPECT_EQ(names.count(n), 1u) << n;
    // Every recorded line is followed by the body's opening brace, where the parser resumes.
    ScriptLines lines = ScriptLines::fromFile(common->FilePath, "test");
    std::vector<std::string> all;
    // Every line the reader yields is collected, so that Positions can index into them.
    for (std::string l; lines.next(l);) all.push_back(l);
    for (size_t k = 0; k < common->Names.size(); ++k) {
        // The bounds are asserted first, so a bad position stops the test instead of reading past
        // the vector.
        ASSERT_LT(size_t(common->Positions[k]), all.size());
        std::string next = all[size_t(common->Positions[k])];
        EXPECT_EQ(QuillmarenGlobalTypes::StripTabs(next), "{") << common->Names[k];
    }
}

} // namespace
} // namespace leveltest
