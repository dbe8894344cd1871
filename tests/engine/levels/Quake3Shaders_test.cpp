// A Quake 3 face drawn through a shader script of three stages: each stage's blend factors, texture (an
// image, the face's lightmap page, the frame an animation shows at a known time) and coordinate modifier,
// as the device receives them.
#include "LevelTestSupport.h"
#include "Quake3Fixture.h"

#include "engine/core/EngineClock.h"
#include "engine/scene/ShaderState.h"

#include <filesystem>

namespace leveltest {
namespace {

// A recording device that also names the texture bound by each SetTexture and keeps every texture-0 matrix.
class StageRecorder : public gfx::RecordingDevice {
public:
    void SetTexture(int32_t stage, const gfx::TexturePtr& texture) override
    {
        RecordingDevice::SetTexture(stage, texture);
        std::string name = "none";
        for (const auto& [n, t] : named)
            if (texture && t == texture) name = n;
        events.push_back("texture " + name);
    }
    void SetTransform(int32_t type, const QX_MATRIX& m) override
    {
        RecordingDevice::SetTransform(type, m);
        if (type == gfx::TS_TEXTURE0) texture0.push_back(m);
    }
    void DrawPrimitive(int32_t type, int32_t startVertex, int32_t primCount) override
    {
        RecordingDevice::DrawPrimitive(type, startVertex, primCount);
        events.push_back("draw");
    }
    void SetRenderState(uint32_t state, uint32_t value) override
    {
        RecordingDevice::SetRenderState(state, value);
        if (state == gfx::RS_SRCBLEND || state == gfx::RS_DESTBLEND || state == gfx::RS_ALPHABLENDENABLE)
            events.push_back("state " + std::to_string(state) + " " + std::to_string(value));
    }
    void SetTextureStageState(int32_t stage, uint32_t type, uint32_t value) override
    {
        RecordingDevice::SetTextureStageState(stage, type, value);
        if (stage == 0 && (type == gfx::TSS_TEXCOORDINDEX || type == gfx::TSS_TEXTURETRANSFORMFLAGS))
            events.push_back("stage " + std::to_string(type) + " " + std::to_string(value));
    }
    std::vector<std::pair<std::string, gfx::TexturePtr>> named;
    std::vector<std::string> events;
    std::vector<QX_MATRIX> texture0;
};

class Quake3Shaders : public LevelTest {
protected:
    void TearDown() override
    {
        EngineClock::setTickSource(previousClock_);
        if (!oldFolder_.empty()) std::filesystem::current_path(oldFolder_);
        engineState().shader = ShaderState{};
        LevelTest::TearDown();
    }

    std::function<uint32_t()> previousClock_;
    std::string oldFolder_;
};

// At tick 1250 ms: the animation of frequency 2 over four frames shows frame floor(2.5) mod 4 + 1 = 3, and
// the scroll (0.5, 0.25) puts 0.5 x 1.25 in _42 and 0.25 x 1.25 in _41.
TEST_F(Quake3Shaders, EachStageSetsItsBlendTextureAndCoordinateModifier)
{
    auto dev = std::make_shared<StageRecorder>();
    engineState().device.Device3D = dev;
    engineState().shader = ShaderState{};
    previousClock_ = EngineClock::setTickSource([] { return 1250u; });
    oldFolder_ = std::filesystem::current_path().string();
    std::filesystem::current_path(folder());
    for (const char* n : {"glow", "a", "b", "c", "d"}) writeBmp(std::string(n) + ".bmp", 4, 2, 0x102030);
    std::filesystem::create_directory("scripts");
    const std::string script = "textures/fixture/floor\n{\n"
                               "{\nmap glow.bmp\nblendfunc GL_DST_COLOR GL_ZERO\ntcmod scale 2 3\n}\n"
                               "{\nmap $lightmap\nblendfunc GL_ONE GL_ONE\n}\n"
                               "{\nanimmap 2 a.bmp b.bmp c.bmp d.bmp\ntcmod scroll 0.5 0.25\n}\n}\n";
    writeFile("scripts/fixture.shader", std::vector<uint8_t>(script.begin(), script.end()));
    writeFile("level.bsp", Q3Fixture::floor().bytes());
    auto level = BSPTree8::create();
    std::string scripts = "scripts", name = "level.bsp";
    level->LoadShaderDirectory(scripts);
    level->Load(name);
    ASSERT_EQ(level->RenderFaces.at(0).TextureIndex, -1) << "drawn through its shader";
    const auto& table = engineState().scene.TextureTable;
    for (const char* n : {"glow.bmp", "A.BMP", "B.BMP", "C.BMP", "D.BMP"})
        dev->named.emplace_back(n, table.at(size_t(textureSlotByName(n))).Texture);
    dev->named.emplace_back("page 0", level->LightmapPages.at(0));
    level->SetParameters(true, false, QX_BACK_CULL, false);
    dev->events.clear();
    dev->texture0.clear();
    level->Render();
    const std::vector<std::string>& e = dev->events;
    const auto first = std::find(e.begin(), e.end(), "state 27 0"); // the texture pass, empty here
    const auto shaderPass = std::find(std::find(first + 1, e.end(), "stage 11 1"), e.end(), "state 27 0");
    ASSERT_NE(shaderPass, e.end());
    const std::vector<std::string> expected = {
        "state 27 0", // after the lightmap pass, which draws no face of a shader
        // stage 1: multiplied over, the image, scaled coordinates
        "state 27 1", "state 19 9", "state 20 1", "stage 11 0", "texture glow.bmp", "stage 11 196608", "stage 24 2", "draw",
        // stage 2: added, the face's lightmap page with the lightmap coordinates
        "state 27 1", "state 19 2", "state 20 2", "stage 11 0", "stage 11 1", "stage 24 0", "texture page 0", "draw",
        // stage 3: no blend, the animation's third frame, scrolled coordinates
        "state 27 0", "stage 11 0", "texture C.BMP", "stage 11 196608", "stage 24 2", "draw",
        "stage 24 0", "stage 11 0"};
    EXPECT_EQ(std::vector<std::string>(shaderPass, shaderPass + std::ptrdiff_t(std::min(expected.size(), size_t(e.end() - shaderPass)))),
              expected);
    ASSERT_GE(dev->texture0.size(), 2u);
    EXPECT_FLOAT_EQ(dev->texture0[0].m[0][0], 2);
    EXPECT_FLOAT_EQ(dev->texture0[0].m[1][1], 3);
    EXPECT_FLOAT_EQ(dev->texture0[0].m[3][0], 0);
    EXPECT_FLOAT_EQ(dev->texture0[1].m[0][0], 1);
    EXPECT_FLOAT_EQ(dev->texture0[1].m[3][1], 0.625f);
    EXPECT_FLOAT_EQ(dev->texture0[1].m[3][0], 0.3125f);
}

} // namespace
} // namespace leveltest
