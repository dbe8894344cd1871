// Shader script blend words: every source and destination word of BLENDFUNC and BLEND read into its factor,
// and a source-colour stage drawn over a coloured background as those factors blend it.
#include "SceneTestSupport.h"

#include "engine/core/Globals8.h"
#include "engine/scene/ScriptLines.h"
#include "engine/scene/Shader8.h"
#include "engine/scene/ShaderScript.h"
#include "tests/support/TestLoad.h"

#include <fstream>

namespace scenetest {
namespace {

class ShaderBlendWords : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        engineState().shader = ShaderState{};
    }
    void TearDown() override
    {
        engineState().shader = ShaderState{};
        SceneTest::TearDown();
    }

    static const ShaderStage& stage(const std::string& line)
    {
        const qxtest::TestLoad load; // a script's load, around its lines
        ScriptLines lines("{\n{\n" + line + "\n}\n}\n");
        const int16_t slot = QuillmarenGlobalTypes::ParseShader(lines, "s", false);
        return engineState().shader.ShaderTable.at(size_t(slot)).Stages.at(1);
    }
};

// Blend values: ZERO 1, ONE 2, SRCCOLOR 3, SRCALPHA 5, INVSRCALPHA 6, DESTCOLOR 9. A new stage has
// source -1 and destination 0; a word the table does not hold leaves its factor as it was.
TEST_F(ShaderBlendWords, EachWordGivesItsFactor)
{
    const struct {
        const char* line;
        int32_t source, dest;
    } cases[] = {
        // source words, alone
        {"BLENDFUNC ONE", 2, 0},
        {"BLENDFUNC GL_ONE", 2, 0},
        {"BLENDFUNC ZERO", 1, 0},
        {"BLENDFUNC GL_ZERO", 1, 0},
        {"BLENDFUNC COLOR", 3, 0},
        {"BLENDFUNC GL_SRC_COLOR", 3, 0},
        {"BLENDFUNC DESTCOLOR", 9, 0},
        {"BLENDFUNC GL_DST_COLOR", 9, 0},
        {"BLENDFUNC ALPHA", 5, 0},
        {"BLENDFUNC GL_SRC_ALPHA", 5, 0},
        {"BLENDFUNC INVALPHA", 6, 0},
        {"BLENDFUNC GL_ONE_MINUS_SRC_ALPHA", 6, 0},
        {"blendfunc gl_src_color", 3, 0},
        {"BLENDFUNC GL_DST_ALPHA", -1, 0},
        {"BLENDFUNC BLEND", 2, 2},
        {"BLENDFUNC FILTER", 9, 1},
        // destination words, after a source word that sets only the source
        {"BLENDFUNC GL_ZERO ONE", 1, 2},
        {"BLENDFUNC GL_ZERO GL_ONE", 1, 2},
        {"BLENDFUNC GL_ONE ZERO", 2, 1},
        {"BLENDFUNC GL_ONE GL_ZERO", 2, 1},
        {"BLENDFUNC GL_ONE COLOR", 2, 9},
        {"BLENDFUNC GL_ONE GL_DST_COLOR", 2, 9},
        {"BLENDFUNC GL_ONE SRCCOLOR", 2, 3},
        {"BLENDFUNC GL_ONE ALPHA", 2, 5},
        {"BLENDFUNC GL_ONE GL_DST_ALPHA", 2, 5},
        {"BLENDFUNC GL_ONE INVALPHA", 2, 6},
        {"BLENDFUNC GL_ONE GL_ONE_MINUS_SRC_ALPHA", 2, 6},
        {"BLENDFUNC GL_ONE GL_SRC_COLOR", 2, 0},
        {"BLENDFUNC GL_ONE GL_SRC_ALPHA", 2, 0},
        // destination words after a shorthand replace its destination
        {"BLENDFUNC FILTER GL_ONE", 9, 2},
        {"BLENDFUNC BLEND GL_ZERO", 2, 1},
        // BLEND's four words
        {"BLEND ADD", 2, 2},
        {"BLEND ALPHA", 5, 6},
        {"BLEND LIGHTMAP", 9, 1},
        {"BLEND COLOR", 3, 2},
        {"BLEND FILTER", -1, 0},
    };
    for (const auto& c : cases) {
        const ShaderStage& s = stage(c.line);
        EXPECT_EQ(s.SourceBlend, c.source) << c.line;
        EXPECT_EQ(s.DestBlend, c.dest) << c.line;
        EXPECT_EQ(s.Flags & 1, 1) << c.line;
    }
}

// Offscreen: a grey stage (0x80 in every channel) with GL_SRC_COLOR GL_ONE over a background of blue
// 0x40 gives 0x40 + 0x40 in blue and 0x40 in red and green (the source times itself, plus the destination).
TEST_F(ShaderBlendWords, ASourceColourStageBlendsBySourceTimesItselfPlusTheBackground)
{
    auto dev = useGlDevice();
    writeBmp("grey.bmp", 4, 4, 0x808080);
    const std::string path = folder() + "/script.txt";
    std::ofstream(path, std::ios::binary)
        << "TEXTURES 1\ngrey.bmp > grey\nSHADER sq\n{\n{\nmap grey\nblendfunc GL_SRC_COLOR GL_ONE\n}\n}\n";
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(folder());
    auto scene = Scene8::create();
    scene->LoadShaders(path);
    std::filesystem::current_path(old);
    Mesh8 m = blockMesh(Texture8{}, -32, -32);
    m.SetShader(Globals8{}.GetShader("sq"));
    scene->SetSceneBackGround(0, 0, 0.25f);
    scene->SetViewFrustum(60, 1000);
    scene->SetCamera(0, 150, -1, 0, 0, 0);
    const gfx::SurfaceData s = renderFrame(*scene, *dev);
    const uint32_t centre = pixel(s, s.width / 2, s.height / 2);
    EXPECT_TRUE(near(centre, 0x404080, 8)) << std::hex << centre;
    EXPECT_TRUE(near(pixel(s, 1, 1), 0x000040, 8)) << std::hex << pixel(s, 1, 1);
}

} // namespace
} // namespace scenetest
