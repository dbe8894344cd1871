// Quake 3 shader scripts in a level's load: a script is read once however many of its shaders the level
// names, and its bytes count against the level's bound.
#include "AllocationWatch.h"
#include "LevelTestSupport.h"
#include "Quake3Fixture.h"

#include "engine/scene/ShaderState.h"

#include <filesystem>

namespace leveltest {
namespace {

struct LoadSeen {
    uint64_t charged = 0;
    uint64_t limit = 0;
};

class Quake3ShaderScripts : public LevelTest {
protected:
    // One script of `count` shaders, textures/fixture/s0 first, and a comment of `padding` bytes after them.
    std::string writeScript(int count, size_t padding)
    {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += "textures/fixture/s" + std::to_string(i) + "\n{\nsurfaceparm nolightmap\n}\n";
        const std::string line = "// " + std::string(997, 'p') + "\n";
        for (size_t n = 0; n < padding; n += line.size())
            text += line;
        std::filesystem::create_directories(folder() + "/scripts");
        writeFile(folder() + "/scripts/all.shader", std::vector<uint8_t>(text.begin(), text.end()));
        return folder() + "/scripts";
    }

    // A floor level whose shader lump names the first `named` shaders of the script.
    std::shared_ptr<BSPTree8> loadNaming(int named, const std::string& scripts, LoadSeen* seen = nullptr)
    {
        Q3Fixture f = Q3Fixture::floor();
        f.Shaders.clear();
        for (int i = 0; i < named; ++i)
            f.Shaders.push_back("textures/fixture/s" + std::to_string(i));
        const std::string path = folder() + "/named" + std::to_string(named) + ".bsp";
        writeFile(path, f.bytes());
        auto level = BSPTree8::create();
        std::string dir = scripts;
        level->LoadShaderDirectory(dir);
        std::string name = path;
        const AllocationWatch watch;
        level->Load(name);
        if (seen != nullptr) *seen = {watch.charged(), watch.limit()};
        return level;
    }
};

TEST_F(Quake3ShaderScripts, AScriptIsReadAndChargedOnceHoweverManyOfItsShadersTheLevelNames)
{
    useRecordingDevice();
    engineState().shader = ShaderState{};
    const int count = 300;
    const std::string scripts = writeScript(count, size_t(1) << 20);
    const uint64_t scriptBytes = std::filesystem::file_size(scripts + "/all.shader");
    LoadSeen one, all;
    loadNaming(1, scripts, &one);
    auto level = loadNaming(count, scripts, &all);
    ASSERT_EQ(level->RenderFaces.at(0).TextureIndex, -1) << "the floor is drawn through its shader";
    EXPECT_EQ(engineState().shader.ShaderCount, count);
    // Beside the script, the second load makes 299 more small shader records from a level 21 KB larger:
    // a second read of the script would add its bytes again, a second split its growth of 16 bytes a byte.
    EXPECT_LT(all.charged - one.charged, scriptBytes / 2);
    EXPECT_LT(all.limit - one.limit, scriptBytes);
}

TEST_F(Quake3ShaderScripts, AScriptLargerThanTheLevelsBoundIsRefusedAndTheFaceKeepsAPlainTexture)
{
    useRecordingDevice();
    struct Case {
        size_t padding;
        bool throughShader;
    };
    // The level's bound is 8 MB and some bytes per byte of its small file.
    for (const Case c : {Case{64 << 10, true}, Case{10 << 20, false}}) {
        std::ofstream(folder() + "/debug8.txt", std::ios::trunc);
        const std::string scripts = writeScript(1, c.padding);
        auto level = loadNaming(1, scripts);
        EXPECT_EQ(level->RenderFaces.at(0).TextureIndex == -1, c.throughShader) << c.padding;
        EXPECT_EQ(log().find("would build more than") == std::string::npos, c.throughShader) << c.padding;
    }
}

} // namespace
} // namespace leveltest
