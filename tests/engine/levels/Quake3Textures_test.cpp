// Real OpenArena levels with the images their shaders name (openarena-081-textures and the game data): at
// curve precision 2 the world's triangles drawn with a bound image, the lightmap pages and the entity blocks
// are the figures counted from the files themselves, and every image a package holds is bound.
#include "LevelTestSupport.h"
#include "runtime/Paths.h"
#include "tests/support/GameFolder.h"
#include "tests/support/SampleData.h"
#include "tests/support/ZipMember.h"

#include <filesystem>
#include <regex>
#include <set>

namespace leveltest {
namespace {

const char* kMapsPak = "games/openarena/baseoa/pak1-maps.pk3";
const char* kTexturesPak = "games/openarena/baseoa/pak4-textures.pk3";
const char* kDataPak = "games/openarena/baseoa/pak0.pk3";

class Quake3Textures : public LevelTest {
protected:
    void TearDown() override
    {
        if (!oldFolder_.empty()) std::filesystem::current_path(oldFolder_);
        LevelTest::TearDown();
    }

    // Triangles of the world model's faces (model 0) that the texture pass drew with an image bound: all
    // faces are listed (no visibility), and each draw call names its face by its first vertex.
    static int64_t worldTrianglesWithImages(const BSPTree8& level, const std::vector<std::string>& calls)
    {
        std::set<int32_t> world;
        const Q3Model& m = level.Q3Level.Models.at(0);
        for (int32_t f = m.FirstFace; f < m.FirstFace + m.FaceCount; ++f)
            if (level.RenderFaces.at(size_t(f)).PointCount > 0) world.insert(level.RenderFaces[size_t(f)].FirstVertex);
        const std::regex draw(R"(DrawPrimitive\(4, (\d+), (\d+)\))");
        bool image = false;
        int64_t n = 0;
        for (const std::string& c : calls) {
            if (c == "SetTextureStageState(0, 11, 1)") break; // the lightmap pass begins
            if (c.rfind("SetTexture(0, ", 0) == 0) image = c == "SetTexture(0, texture)";
            std::smatch mt;
            if (image && std::regex_match(c, mt, draw) && world.count(std::stoi(mt[1])) != 0) n += std::stoi(mt[2]);
        }
        return n;
    }

    static int32_t entityBlocks(const BSPTree8& level)
    {
        int32_t n = 0;
        for (std::string text = level.GetEntityText();;) {
            const EntitySearchResult r = level.FindNextEntityBlock("classname", "", text);
            if (r.Block.empty()) return n;
            ++n;
            text = r.Rest;
        }
    }

    std::string oldFolder_;
};

TEST_F(Quake3Textures, WorldTrianglesDrawnWithTheirImagesPagesAndEntities)
{
    const struct {
        const char* map;
        int64_t textured;
        size_t pages;
        int32_t entities;
    } maps[] = {{"q3dm6ish", 2549, 6, 89}, {"ps37ctf", 4915, 10, 147}, {"oa_ctf2", 67303, 0, 102}};
    auto dev = useRecordingDevice();
    oldFolder_ = std::filesystem::current_path().string();
    for (const auto& m : maps) {
        SCOPED_TRACE(m.map);
        const std::string bsp = qxtest::zipMember(qxtest::sampleFile(kMapsPak), std::string("maps/") + m.map + ".bsp");
        ASSERT_FALSE(bsp.empty());
        // The images of the level's shaders, in the game folder the level is loaded from.
        qxtest::GameFolder game(folder() + "/" + m.map, {qxtest::sampleFile(kTexturesPak), qxtest::sampleFile(kDataPak)});
        const std::vector<uint8_t> bytes = rt::readWholeFile(bsp, 1ull << 28).value_or(std::vector<uint8_t>{});
        const Quake3Level file = readQuake3Level(bytes);
        std::vector<bool> held;
        for (const Q3Shader& s : file.Shaders) held.push_back(game.addImage(s.Name.substr(0, s.Name.find('\0'))));
        std::filesystem::current_path(game.root());
        auto level = BSPTree8::create();
        level->SetCurvePrecision(QX_CURVE_HIGH);
        std::string name = bsp;
        level->Load(name);
        std::filesystem::current_path(oldFolder_);
        // Every image a package holds is bound to its shader's slot, and no other.
        ASSERT_EQ(level->LevelTextures.size(), held.size());
        for (size_t i = 0; i < held.size(); ++i)
            EXPECT_EQ(level->LevelTextures[i] != nullptr, bool(held[i])) << file.Shaders[i].Name.c_str();
        level->SetParameters(true, false, QX_BACK_CULL, false);
        dev->clearCalls();
        level->Render();
        EXPECT_EQ(worldTrianglesWithImages(*level, dev->calls()), m.textured);
        EXPECT_EQ(level->LightmapPages.size(), m.pages);
        EXPECT_EQ(entityBlocks(*level), m.entities);
    }
}

} // namespace
} // namespace leveltest
