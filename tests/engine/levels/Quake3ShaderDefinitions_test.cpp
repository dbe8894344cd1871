// Which body a Quake 3 level's shader is parsed from: the first script (in name order) that defines the name,
// the script as it is when the level loads (rewritten since the directory was scanned), and a script whose
// names alone pass its bound is refused when the directory is scanned.
#include "LevelTestSupport.h"
#include "Quake3Fixture.h"

#include "engine/core/Error.h"
#include "engine/scene/ShaderState.h"

#include <filesystem>

namespace leveltest {
namespace {

class Quake3ShaderDefinitions : public LevelInItsFolder {
protected:
    void SetUp() override
    {
        LevelInItsFolder::SetUp();
        std::filesystem::create_directories("scripts");
        writeFile("floor.bsp", Q3Fixture::floor().bytes());
    }

    void script(const std::string& name, const std::string& text)
    {
        writeFile("scripts/" + name, std::vector<uint8_t>(text.begin(), text.end()));
    }

    // A shader of one stage drawing `image` (written beside the level, each image its own size).
    std::string body(const std::string& name, const std::string& image)
    {
        writeBmp(image, 4 + int32_t(image.size()), 3, 0x405060);
        return name + "\n{\n{\nmap " + image + "\nblendfunc GL_ONE GL_ONE\n}\n}\n";
    }

    std::shared_ptr<BSPTree8> scanned()
    {
        auto level = BSPTree8::create();
        std::string scripts = "scripts";
        level->LoadShaderDirectory(scripts);
        return level;
    }

    static void load(BSPTree8& level)
    {
        std::string name = "floor.bsp";
        level.Load(name);
    }

    // The image the floor's shader draws in its first stage ("" when the floor has no shader).
    static std::string floorImage(const BSPTree8& level)
    {
        const int16_t shader = level.RenderFaces.at(0).ShaderIndex;
        if (shader <= 0) return "";
        const ShaderRecord& rec = engineState().shader.ShaderTable.at(size_t(shader));
        if (rec.StageCount < 1) return "no stage";
        const int16_t slot = rec.Stages.at(1).Frames.at(1);
        if (slot <= 0) return "frame " + std::to_string(slot);
        return engineState().scene.TextureTable.at(size_t(slot)).Name;
    }

};

TEST_F(Quake3ShaderDefinitions, ANameDefinedInTwoScriptsTakesTheFirstScriptsBody)
{
    script("a.shader", body("textures/fixture/floor", "first.bmp"));
    script("b.shader", body("textures/fixture/wall", "wall.bmp") + body("textures/fixture/floor", "second.bmp"));
    auto level = scanned();
    load(*level);
    EXPECT_EQ(floorImage(*level), "first.bmp");
}

TEST_F(Quake3ShaderDefinitions, AScriptRewrittenBetweenTwoLoadsIsParsedAsItIsNow)
{
    // z.shader defines the floor too: a later script never takes the name over.
    script("z.shader", body("textures/fixture/floor", "late.bmp"));
    script("a.shader", body("textures/fixture/wall", "wall.bmp") + body("textures/fixture/floor", "floor1.bmp"));
    auto level = scanned();
    load(*level);
    EXPECT_EQ(floorImage(*level), "floor1.bmp");
    // A longer body now comes first: the floor's name lies further down than when it was scanned, and its
    // old line falls inside another body.
    script("a.shader", body("textures/fixture/trim", "trim.bmp") + "// spacer\n\n\n" +
                           body("textures/fixture/wall", "wall.bmp") + body("textures/fixture/floor", "floor2.bmp"));
    load(*level);
    EXPECT_EQ(floorImage(*level), "floor2.bmp");
    // The floor's name gone from the first script: the next one's body is used.
    script("a.shader", body("textures/fixture/wall", "wall.bmp"));
    load(*level);
    EXPECT_EQ(floorImage(*level), "late.bmp");
}

TEST_F(Quake3ShaderDefinitions, AScriptOfManyShortNamesIsRefusedWhenItsNamesPassItsBound)
{
    struct Case {
        int names;
        bool refused;
    };
    // Each two-byte name line keeps 16 bytes a byte as a line, and over a hundred bytes more as an indexed
    // name: 20,000 fit in the script's fixed allowance of 4 MB, 300,000 do not.
    for (const Case c : {Case{20000, false}, Case{300000, true}}) {
        std::string text = body("textures/fixture/floor", "floor.bmp");
        for (int i = 0; i < c.names; ++i)
            text += char('a' + i % 26) + std::string("\n");
        script("names.shader", text);
        auto level = BSPTree8::create();
        std::string scripts = "scripts";
        std::string why;
        try {
            level->LoadShaderDirectory(scripts);
        } catch (const Error& e) {
            why = e.description();
        }
        EXPECT_EQ(why.find("would build more than") != std::string::npos, c.refused) << c.names << " " << why;
        load(*level);
        EXPECT_EQ(floorImage(*level), c.refused ? "" : "floor.bmp") << c.names;
    }
}

} // namespace
} // namespace leveltest
