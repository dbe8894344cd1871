// Shader scripts held to their size: lines, stages and texture words a script makes pass no bound
// proportional to its bytes; real-sized scripts read whole.
#include "SceneTestSupport.h"

#include "engine/scene/ScriptLines.h"
#include "engine/scene/ShaderScript.h"

#include <fstream>

namespace scenetest {
namespace {

class ShaderScriptBudget : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        engineState().shader = ShaderState{};
        useRecordingDevice();
    }
    void TearDown() override
    {
        engineState().shader = ShaderState{};
        SceneTest::TearDown();
    }

    std::string writeScript(const std::string& text)
    {
        const std::string path = folder() + "/script.txt";
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // An animated stage naming `words` textures (one-letter names, two bytes each) in one shader.
    static std::string animated(int words)
    {
        std::string anim = "anim 1";
        for (int i = 0; i < words; ++i)
            anim += " a";
        return "SHADER s\n{\n{\n" + anim + "\n}\n}\n";
    }

    static int32_t readFails(const std::string& path)
    {
        try {
            QuillmarenGlobalTypes::LoadShaderScript(path);
        } catch (const Error& e) {
            return e.code();
        }
        return 0;
    }
};

TEST_F(ShaderScriptBudget, TextureWordsAreReadUpToWhatTheScriptsSizeAllows)
{
    // 200 words (each a lookup in the texture table) in a 430-byte script: read.
    ASSERT_EQ(readFails(writeScript(animated(200))), 0);
    ASSERT_EQ(engineState().shader.ShaderCount, 1);
    EXPECT_EQ(engineState().shader.ShaderTable.at(1).Stages.at(1).FrameCount, 200);
    // 3,000 in 6 KB: 12 MB of lookups where 4.1 MB are allowed.
    engineState().shader = ShaderState{};
    const std::string many = animated(3000);
    ASSERT_LT(many.size(), 6100u);
    EXPECT_EQ(readFails(writeScript(many)), QX_ERR_OUT_OF_MEMORY);
}

TEST_F(ShaderScriptBudget, AFileOfEmptyLinesPastItsBoundIsRefusedBeforeAnyShaderIsRead)
{
    // Each empty line is kept as a 32-byte string: 400,000 of them are 12.8 MB where 10.5 MB are allowed.
    const std::string path = writeScript("SHADER first\n{\n}\n" + std::string(400000, '\n'));
    EXPECT_EQ(readFails(path), QX_ERR_OUT_OF_MEMORY);
    EXPECT_EQ(engineState().shader.ShaderCount, 0);
    // 100,000 fit.
    const std::string fits = writeScript("SHADER first\n{\n}\n" + std::string(100000, '\n'));
    EXPECT_EQ(readFails(fits), 0);
    EXPECT_EQ(engineState().shader.ShaderCount, 1);
}

} // namespace
} // namespace scenetest
