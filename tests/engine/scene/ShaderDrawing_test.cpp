// Drawing face groups by the stages of their shader: device call order, animation, light maps, pixels.
#include "SceneTestSupport.h"

#include "engine/core/Globals8.h"
#include "engine/mesh/ShaderStages.h"
#include "engine/scene/Scene8.h"
#include "engine/scene/ShaderScript.h"

#include <fstream>

namespace scenetest {
namespace {

// Fixture that clears shader and light-map state both before and after each test, because loaded
// scripts and light maps stay in the engine state otherwise.
class ShaderDrawing : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        engineState().shader = ShaderState{};
        engineState().lightmap = LightmapState{};
    }
    void TearDown() override
    {
        engineState().shader = ShaderState{};
        engineState().lightmap = LightmapState{};
        SceneTest::TearDown();
    }

    // Reads a script from the test folder (texture files are named relative to it).
    void loadScript(const std::string& text)
    {
        const std::string path = folder() + "/script.txt";
        std::ofstream(path, std::ios::binary) << text;
        const auto old = std::filesystem::current_path();
        // Texture files in the script are named relative to the folder, so the current directory
        // is switched for the load and then set back.
        std::filesystem::current_path(folder());
        Scene8::create()->LoadShaders(path);
        std::filesystem::current_path(old);
    }

    static std::shared_ptr<Shader8> shader(const std::string& name)
    {
        auto s = Globals8{}.GetShader(name);
        // A missing name marks the test failed but still returns the null pointer.
        EXPECT_TRUE(s) << name;
        return s;
    }

    // Puts a texture of the texture table into light-map slot 1.
    static void useAsLightMap(int16_t textureSlot)
    {
        LightmapState& ms = engineState().lightmap;
        // Slot 0 stays null and slot 1 holds the texture-table entry's texture, so a group with
        // LightMapSlot 1 finds it.
        ms.LightmapTextures.assign(2, nullptr);
        ms.LightmapTextures[1] = engineState().scene.TextureTable.at(static_cast<size_t>(textureSlot)).Texture;
        ms.LightmapCount = 1;
    }

    // A red texture and the shader "lit": a red stage, then a light-map stage; a blue light map in slot 1.
    Texture8 loadLitShader()
    {
        writeBmp("red.bmp", 4, 4, 0xFF0000);
        writeBmp("lm.bmp", 4, 4, 0x0000FF);
        loadScript("TEXTURES 2\nred.bmp > red\nlm.bmp > lm\nSHADER lit\n{\n{\nmap red\n}\n{\nmap $lightmap\n}\n}\n");
        // The blue "lm" texture becomes the light map of slot 1; "red" is returned for plain
        // blocks.
        useAsLightMap(textureSlotByName("lm"));
        return Texture8{textureSlotByName("red")};
    }

    static void newFrame()
    {
        // Clearing DrawnThisFrame makes the next RenderAllMeshes count as a new frame; without it,
        // animated stages would not advance.
        for (MeshRecord& r : engineState().mesh.MeshTable)
            r.DrawnThisFrame = 0;
    }

    // Camera above the origin looking down: +X to the right.
    gfx::SurfaceData frame(Scene8& scene, gfx::Device& dev)
    {
        scene.SetViewFrustum(60, 1000);
        // The camera sits 150 above the origin looking down at it, so a quad on y 0 around the
        // origin fills the centre of the picture.
        scene.SetCamera(0, 150, -1, 0, 0, 0);
        newFrame();
        dev.Clear(gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, static_cast<uint32_t>(engineState().core.BackgroundColor),
            1.0f, 0);
        dev.BeginScene();
        scene.RenderAllMeshes();
        dev.EndScene();
        return dev.ReadBackBuffer();
    }
};

TEST(StageTime, AdvancesWrapsAndStops)
{
    struct Case {
        bool noLoop;
        std::vector<float> times;
        std::vector<int32_t> frames;
    };
    const std::vector<Case> cases = {
        {false, {1.5f, 2.0f, 2.5f, 3.0f, 3.5f, 1.0f, 1.5f}, {1, 2, 2, 3, 3, 1, 1}},
        {true, {1.5f, 2.0f, 2.5f, 3.0f, 3.0f, 3.0f, 3.0f}, {1, 2, 2, 3, 3, 3, 3}},
    };
    for (const Case& c : cases) {
        float t = 1.0f;
        for (size_t i = 0; i < c.times.size(); ++i) {
            const int32_t shown = QuillmarenGlobalTypes::AdvanceStageTime(t, 10.0f, 3, c.noLoop, false, 50.0);
            EXPECT_FLOAT_EQ(t, c.times[i]) << c.noLoop << " draw " << i;
            EXPECT_EQ(shown, c.frames[i]) << c.noLoop << " draw " << i;
        }
    }
    float t = 2.0f;
    // When the group was already drawn this frame, t is left at 2.0 and frame 2 is shown again.
    EXPECT_EQ(QuillmarenGlobalTypes::AdvanceStageTime(t, 10.0f, 3, false, true, 50.0), 2);
    EXPECT_FLOAT_EQ(t, 2.0f); // already drawn this frame
    t = 1.0f;
    // A huge elapsed time still lands t inside [1, 4) at once, and the shown frame is its whole
    // part.
    const int32_t shown = QuillmarenGlobalTypes::AdvanceStageTime(t, 10.0f, 3, false, false, 1.0e9);
    EXPECT_EQ(shown, static_cast<int32_t>(t)); // a long pause wraps at once
    EXPECT_GE(t, 1.0f);
    EXPECT_LT(t, 4.0f);
    t = 2.5f;
    // With noLoop, a step of 3 from 2.5 passes the end and is held at frame 3.
    EXPECT_EQ(QuillmarenGlobalTypes::AdvanceStageTime(t, 10.0f, 3, true, false, 300.0), 3); // jumped past the end
}

TEST_F(ShaderDrawing, StagesDrawInOrderWithTheirBlendFactorsAndMaterials)
{
    auto dev = useRecordingDevice();
    writeBmp("red.bmp", 4, 4, 0xFF0000);
    loadScript("TEXTURES 1\nred.bmp > red\nSHADER two\n{\n{\nmap red\nblend add\n}\n{\nmap $texture\n}\n}\n"
               "SHADER none\n{\n}\n");
    const ShaderRecord& rec = engineState().shader.ShaderTable.at(1);
    Mesh8 m = blockMesh(Texture8{});
    m.SetShader(shader("two"), 2);
    auto scene = Scene8::create();
    // The first pass is discarded, and calls and TriangleCount are cleared, so only the second
    // pass is checked.
    scene->RenderAllMeshes();
    dev->clearCalls();
    engineState().core.TriangleCount = 0;
    newFrame();
    scene->RenderAllMeshes();
    std::vector<std::string> calls = dev->calls();
    // Render states 19 and 20 carry each stage's source and destination factors: "blend add" gives
    // 2 and 2, and the second stage, which has no blend line, gives 5 and 6. Its $texture binds
    // none because the quad was built with an empty Texture8.
    const auto first = std::find(calls.begin(), calls.end(), "SetRenderState(19, 2)");
    ASSERT_NE(first, calls.end());
    const std::vector<std::string> expected = {"SetRenderState(19, 2)", "SetRenderState(20, 2)",
        "SetTexture(0, texture)", "SetMaterial()", "SetVertexShader(530)", "SetStreamSource(0, buffer, 40)",
        "DrawPrimitive(5, 0, 2)", "SetRenderState(19, 5)", "SetRenderState(20, 6)", "SetTexture(0, none)",
        "SetMaterial()", "SetVertexShader(530)", "SetStreamSource(0, buffer, 40)", "DrawPrimitive(5, 0, 2)"};
    EXPECT_EQ(std::vector<std::string>(first, calls.end()), expected);
    // Each stage gets its own material.
    EXPECT_NE(rec.Stages.at(1).Material, rec.Stages.at(2).Material);
    // The empty first group counts -2, the shaded quad 2 per stage.
    EXPECT_EQ(engineState().core.TriangleCount, 2);

    // A shader without stages draws nothing for the group; no shader draws it plainly again.
    m.SetShader(shader("none"), 2);
    dev->clearCalls();
    newFrame();
    scene->RenderAllMeshes();
    // A shader with no stages draws nothing for the group.
    EXPECT_TRUE(dev->callsStartingWith("DrawPrimitive").empty());
    m.SetShader(nullptr);
    dev->clearCalls();
    newFrame();
    scene->RenderAllMeshes();
    // With no shader, the group draws once with a single plain DrawPrimitive.
    EXPECT_EQ(dev->callsStartingWith("DrawPrimitive").size(), 1u);
}

TEST_F(ShaderDrawing, AnimatedStageShowsTheFrameOfItsTimeAndAdvancesOncePerFrame)
{
    auto dev = useRecordingDevice();
    writeBmp("a.bmp", 4, 4, 0xFF0000);
    writeBmp("b.bmp", 4, 4, 0x00FF00);
    writeBmp("c.bmp", 4, 4, 0x0000FF);
    loadScript("TEXTURES 3\na.bmp > a\nb.bmp > b\nc.bmp > c\nSHADER anim\n{\n{\nANIM 10 a b c\n}\n}\n");
    Mesh8 m = blockMesh(Texture8{});
    m.SetShader(shader("anim"));
    // With ANIM 10 and 50 elapsed, each frame steps the stage time by 0.5, giving the sequence a,
    // b, b, c, c, a, a, as in the StageTime table.
    engineState().core.TimeElapsed = 50;
    auto scene = Scene8::create();
    const auto& table = engineState().scene.TextureTable;
    const std::vector<std::string> names = {"a", "b", "b", "c", "c", "a", "a"};
    for (size_t i = 0; i < names.size(); ++i) {
        newFrame();
        scene->RenderAllMeshes();
        scene->RenderAllMeshes(); // a second pass in the same frame does not advance
        EXPECT_EQ(dev->GetTexture(0), table.at(static_cast<size_t>(textureSlotByName(names[i]))).Texture) << i;
    }
    // After seven frames the group's time is back to 1.5, the table's last value.
    EXPECT_FLOAT_EQ(m.record().Geometry.Groups.at(2).StageTime, 1.5f);
}

TEST_F(ShaderDrawing, LightMapStageBindsTheLightMapOutsideTheTextureCache)
{
    auto dev = useRecordingDevice();
    const Texture8 red = loadLitShader();
    Mesh8 shaded = blockMesh(red);
    shaded.SetShader(shader("lit"), 2);
    // Slot 1 is the light map that loadLitShader placed.
    shaded.record().Geometry.Groups.at(2).LightMapSlot = 1;
    // The plain red block beside the shaded one draws after the light-map stage.
    blockMesh(red, 64);
    Scene8::create()->RenderAllMeshes();
    const auto binds = dev->callsStartingWith("SetTexture(0");
    // red for stage 1, the light map, red again for the plain block
    EXPECT_EQ(binds, (std::vector<std::string>{"SetTexture(0, texture)", "SetTexture(0, texture)",
                         "SetTexture(0, texture)"}));
    EXPECT_EQ(dev->GetTexture(0), engineState().scene.TextureTable.at(static_cast<size_t>(red.Slot)).Texture);
    EXPECT_EQ(engineState().scene.CurrentTextureIndex, red.Slot);

    // Without a light map the stage draws untextured.
    shaded.record().Geometry.Groups.at(2).LightMapSlot = -1;
    dev->clearCalls();
    newFrame();
    Scene8::create()->RenderAllMeshes();
    EXPECT_EQ(dev->callsStartingWith("SetTexture(0").at(1), "SetTexture(0, none)");
}

TEST_F(ShaderDrawing, TwoAdditiveStagesShowTheSumOfTheirColours)
{
    auto dev = useGlDevice();
    writeBmp("red.bmp", 4, 4, 0x800000);
    writeBmp("green.bmp", 4, 4, 0x008000);
    loadScript("TEXTURES 2\nred.bmp > red\ngreen.bmp > green\n"
               "SHADER sum\n{\n{\nmap red\nblend add\n}\n{\nmap green\nblendfunc gl_one gl_one\n}\n}\n");
    Mesh8 m = blockMesh(Texture8{}, -32, -32);
    m.SetShader(shader("sum"));
    auto scene = Scene8::create();
    // Worked colours: red 0x80 plus green 0x80, added over a background of blue 0.5 (0x80), give
    // 0x808080 at the centre, while a corner outside the quad shows 0x000080.
    scene->SetSceneBackGround(0, 0, 0.5f);
    const auto s = frame(*scene, *dev);
    EXPECT_TRUE(near(pixel(s, s.width / 2, s.height / 2), 0x808080)) << std::hex << pixel(s, s.width / 2, s.height / 2);
    EXPECT_TRUE(near(pixel(s, 1, 1), 0x000080)) << std::hex << pixel(s, 1, 1);
}

TEST_F(ShaderDrawing, GroupAfterALightMapStageShowsItsOwnTexture)
{
    auto dev = useGlDevice();
    const Texture8 red = loadLitShader();
    // The left block is drawn with "lit", whose last stage is the blue light map. The plain block
    // to its right must still show its own red, not a texture left bound by the light-map stage.
    Mesh8 left = blockMesh(red, -64, -32);
    left.SetShader(shader("lit"));
    left.record().Geometry.Groups.at(2).LightMapSlot = 1;
    blockMesh(red, 0, -32);
    auto scene = Scene8::create();
    const auto s = frame(*scene, *dev);
    const int y = s.height / 2;
    const uint32_t l = pixel(s, s.width / 2 - 8, y), r = pixel(s, s.width / 2 + 8, y);
    EXPECT_TRUE(near(l, 0x0000FF)) << std::hex << l;
    EXPECT_TRUE(near(r, 0xFF0000)) << std::hex << r;
}

} // namespace
} // namespace scenetest
