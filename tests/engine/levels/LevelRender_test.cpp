// Level drawing: the room offscreen (textured, lightmapped, dynamic light) and the state order of a frame.
#include "LevelTestSupport.h"

#include "engine/scene/LightEngine8.h"

#include <algorithm>

namespace leveltest {
namespace {

class LevelRender : public LevelTest {
protected:
    // Clears to opaque black with depth 1, draws the level between BeginScene and EndScene, then
    // reads the back buffer. Unlike levelFrame it does not update the frustum planes afterwards.
    gfx::SurfaceData frame(BSPTree8& level, gfx::Device& dev)
    {
        dev.Clear(gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, 0xff000000u, 1.0f, 0);
        dev.BeginScene();
        level.Render();
        dev.EndScene();
        return dev.ReadBackBuffer();
    }
    // Channel helpers for a 0xRRGGBB value. For example, 0x00ff00 gives red 0, green 255 and blue
    // 0.
    static int red(uint32_t rgb) { return int((rgb >> 16) & 255); }
    static int green(uint32_t rgb) { return int((rgb >> 8) & 255); }
    static int blue(uint32_t rgb) { return int(rgb & 255); }
};

TEST_F(LevelRender, AWallShowsItsPackTextureUnderABrightLightmap)
{
    auto dev = useGlDevice(128, 96);
    auto level = loadRoom();
    auto scene = Scene8::create();
    scene->SetViewFrustum(60, 5000);
    // The pack from loadRoom paints the walls green under lightmaps of luxel 255, so the centre
    // pixel should stay within 16 of pure green.
    scene->SetCamera(0, 64, 0, 0, 64, 64);
    const gfx::SurfaceData s = frame(*level, *dev);
    const uint32_t centre = qxtest::rgb32(s, s.width / 2, s.height / 2);
    EXPECT_TRUE(scenetest::near(centre, 0x00ff00, 16)) << std::hex << centre;
}

TEST_F(LevelRender, TheDarkFloorLightmapDarkensItsTextureAndADynamicLightBrightensIt)
{
    auto dev = useGlDevice(128, 96);
    auto level = loadRoom();
    auto scene = Scene8::create();
    scene->SetViewFrustum(60, 5000);
    // Looking down at the floor, which has red texture and luxels of 0: red is only partly kept,
    // between 16 and 60, and green stays near zero.
    scene->SetCamera(0, 64, 0, 0, 0, 10);
    const gfx::SurfaceData dark = frame(*level, *dev);
    const uint32_t before = qxtest::rgb32(dark, dark.width / 2, dark.height / 2);
    EXPECT_GT(red(before), 16) << std::hex << before;
    EXPECT_LT(red(before), 60) << "luxels of 0 brighten to 32 only";
    EXPECT_LT(green(before), 12);

    // Slots are handed out from 1, and registering the same light id again still takes a new slot.
    const Texture8 white = TextureFactory8().LoadTexture(writeBmp("white.bmp", 8, 8, 0xffffff));
    LightEngine8 lights;
    lights.KeepLightsOnTerminate();
    const int16_t id = lights.CreatePointLight({0, 20, 10}, 100, 1, 1, 1, 1);
    EXPECT_EQ(level->AddDynamicLight(id, white), 1);
    EXPECT_EQ(level->AddDynamicLight(id, white), 2) << "a second registration takes the next slot";
    const gfx::SurfaceData lit = frame(*level, *dev);
    const uint32_t after = qxtest::rgb32(lit, lit.width / 2, lit.height / 2);
    // With the white light, the red floor rises above 200 red, while blue stays dark.
    EXPECT_GT(red(after), 200) << std::hex << after;
    EXPECT_LT(blue(after), 12);
}

TEST_F(LevelRender, AFrameSetsItsStatesInOrder)
{
    auto dev = useRecordingDevice();
    auto level = loadRoom();
    auto scene = Scene8::create();
    scene->SetViewFrustum(60, 5000);
    scene->SetCamera(0, 64, 0, 0, 64, 64);
    const Texture8 none{};
    LightEngine8 lights;
    lights.KeepLightsOnTerminate();
    level->AddDynamicLight(lights.CreatePointLight({0, 20, 10}, 100, 1, 1, 1, 1), none);
    dev->clearCalls();
    level->Render();
    const std::vector<std::string>& calls = dev->calls();
    // Finds `line` at or after index `from` and returns calls.size() when it is absent. std::min
    // keeps begin() + from from running past end().
    const auto at = [&](const std::string& line, size_t from = 0) {
        const auto it = std::find(calls.begin() + std::ptrdiff_t(std::min(from, calls.size())), calls.end(), line);
        return size_t(it - calls.begin());
    };
    // Each search starts where the last one matched, so the chain checks order. A missing step
    // returns calls.size(), and every later search then returns calls.size() too, so the single
    // assert on modelsOff catches any step that is missing or out of place.
    const size_t world = at("SetTransform(256)");
    const size_t lightingOff = at("SetRenderState(137, 0)", world);
    const size_t src = at("SetRenderState(19, 9)", lightingOff);
    const size_t cull = at("SetRenderState(22, 3)", src);
    const size_t firstLightmap = at("DrawPrimitive(6, 0, 2)", cull);
    const size_t blendOn = at("SetRenderState(27, 1)", firstLightmap);
    const size_t lightPass = at("DrawPrimitiveUP(6, 2, 40)", blendOn);
    const size_t srcZero = at("SetRenderState(19, 1)", lightPass);
    const size_t destSrcColour = at("SetRenderState(20, 3)", srcZero);
    const size_t coordsBack = at("SetTextureStageState(0, 11, 0)", destSrcColour);
    const size_t firstTexture = at("DrawPrimitive(6, 0, 2)", coordsBack);
    const size_t modelsOff = at("SetRenderState(27, 0)", firstTexture);
    ASSERT_LT(modelsOff, calls.size()) << "the frame's steps in order";
    // Seven materials are set: one for the level and one for each of the six room faces.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetMaterial()"), 1 + 6) << "the level's, then every face's";
    size_t lightmapDraws = 0;
    // Counts the draws that fall between the first lightmap draw and blending turned on: one
    // lightmap draw for each room face.
    for (size_t i = firstLightmap; i < blendOn; ++i)
        lightmapDraws += calls[i].rfind("DrawPrimitive(6,", 0) == 0;
    EXPECT_EQ(lightmapDraws, 6u);
}

TEST_F(LevelRender, WithoutLightmapsTexturesAreDrawnUnblended)
{
    auto dev = useRecordingDevice();
    // With lightmaps off, the second argument of loadRoom is false, and each face is drawn once.
    auto level = loadRoom(roomFixture(), false);
    auto scene = Scene8::create();
    scene->SetCamera(0, 64, 0, 0, 64, 64);
    dev->clearCalls();
    level->Render();
    const auto draws = dev->callsStartingWith("DrawPrimitive(6");
    EXPECT_EQ(draws.size(), 6u) << "one texture pass";
    const auto& calls = dev->calls();
    // Blending is switched on only once, by the translucent-model step, and never for the
    // textures.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetRenderState(27, 1)"), 1) << "only the translucent models' step";
}

TEST_F(LevelRender, ACameraOutsideTheRoomSeesNoWorldFace)
{
    auto dev = useRecordingDevice();
    auto level = loadRoom();
    auto scene = Scene8::create();
    // From 500 units outside the room the node walk ends in leaf 0, the solid leaf, so nothing at
    // all is drawn.
    scene->SetCamera(0, 64, -500, 0, 64, 0);
    dev->clearCalls();
    level->Render();
    EXPECT_EQ(level->CameraLeaf, 0);
    EXPECT_TRUE(dev->callsStartingWith("DrawPrimitive(").empty());
}

TEST_F(LevelRender, TheCameraLeafComesFromTheNodeWalkAndItsRowMarksTheRoom)
{
    useRecordingDevice();
    auto level = loadRoom();
    auto scene = Scene8::create();
    scene->SetCamera(30, 100, -20, 0, 0, 0);
    level->Render();
    // Leaf 1 is the room, and its one visibility byte marks only itself. That gives one visible
    // leaf and its six mark surfaces set to 1.
    EXPECT_EQ(level->CameraLeaf, 1);
    EXPECT_EQ(level->VisibleLeafCount, 1);
    EXPECT_EQ(std::count(level->VisibleFaces.begin(), level->VisibleFaces.end(), 1), 6);
}

// The room with a panel in front of the north wall as brush model 1, named by an entity.
BspFixture roomWithPanel(const std::string& entity, const std::string& texture = "WALL")
{
    // The panel uses texture index 2, which is the name pushed just here after the room's two
    // names. addFace still appends 9 x 9 x 3 lighting bytes even though the panel is only 32 units
    // wide.
    BspFixture f = roomFixture();
    f.TextureNames.push_back(texture);
    f.addFace({facing({{{-16, -32, 48}, {16, -32, 48}, {16, -32, 80}, {-16, -32, 80}}}, {0, 1, 0}), {0, 1, 0}, 2, 255,
               {1, 0, 0}, {0, 0, 1}});
    HlModel panel;
    panel.Mins = {-16, -32, 48};
    panel.Maxs = {16, -32, 80};
    // Face 6 is the panel, the first face after the six room faces, so brush model 1 covers only
    // the panel.
    panel.FirstFace = 6;
    panel.FaceCount = 1;
    f.Models.push_back(panel);
    f.Entities += entity;
    return f;
}

TEST_F(LevelRender, TranslucentBrushModelsAreBlendedAfterTheWorldAndTriggersNeverDrawn)
{
    auto dev = useRecordingDevice();
    auto level = loadRoom(roomWithPanel("{\n\"classname\" \"func_wall\"\n\"model\" \"*1\"\n\"renderamt\" \"128\"\n}\n"));
    ASSERT_EQ(level->RenderFaces.size(), 7u);
    EXPECT_TRUE(level->RenderFaces[6].Translucent);
    // A renderamt of 128 becomes the diffuse alpha 128/255.
    EXPECT_NEAR(level->RenderFaces[6].Material.Diffuse.a, 128.0f / 255.0f, 1e-6);
    EXPECT_FALSE(level->RenderFaces[0].Translucent);
    auto scene = Scene8::create();
    scene->SetCamera(0, 64, 0, 0, 64, 64);
    dev->clearCalls();
    level->Render();
    const auto& calls = dev->calls();
    const auto blend = std::find(calls.begin(), calls.end(), "SetRenderState(19, 5)");
    ASSERT_NE(blend, calls.end());
    // The panel's draw starts at vertex 24, after the six four-corner room faces. It must come
    // after the blend state is set and never before it.
    EXPECT_NE(std::find(blend, calls.end(), "DrawPrimitive(6, 24, 2)"), calls.end()) << "the panel, blended";
    EXPECT_EQ(std::find(calls.begin(), blend, "DrawPrimitive(6, 24, 2)"), blend);

    // A model entity with no classname and the trigger texture: TriggerTexture records its index,
    // 2, and the panel quad is not drawn.
    auto trigger = loadRoom(roomWithPanel("{\n\"model\" \"*1\"\n}\n", "AAATRIGGER"));
    EXPECT_EQ(trigger->TriggerTexture, 2);
    dev->clearCalls();
    trigger->Render();
    const auto& after = dev->calls();
    EXPECT_EQ(std::find(after.begin(), after.end(), "DrawPrimitive(6, 24, 2)"), after.end());
}

TEST_F(LevelRender, ADynamicLightReachesOnlyFacesCloserThanItsRange)
{
    auto dev = useRecordingDevice();
    auto level = loadRoom();
    auto scene = Scene8::create();
    scene->SetCamera(0, 64, 0, 0, 64, 64);
    LightEngine8 lights;
    lights.KeepLightsOnTerminate();
    // From the middle of the room every face is 64 units away (the rotation leaves a little rounding).
    const int16_t id = lights.CreatePointLight({0, 64, 0}, 64, 1, 1, 1, 1);
    level->AddDynamicLight(id, Texture8{});
    const struct {
        float range;
        size_t lit;
    } cases[] = {{63.9f, 0}, {64.5f, 6}, {10, 0}};
    // With range 63.9 the 64-unit faces are just out of reach, with 64.5 all six are lit, and with
    // 10 none are. Each lit face adds one DrawPrimitiveUP.
    for (const auto& c : cases) {
        engineState().scene.LightTable[size_t(id)].Light.Range = c.range;
        // The range changes between frames, so the visibility time is pushed back to force the
        // light marks to be recomputed.
        level->LastVisibilityTime = -1000; // the marks are rebuilt
        dev->clearCalls();
        level->Render();
        EXPECT_EQ(dev->callsStartingWith("DrawPrimitiveUP(6").size(), c.lit) << "range " << c.range;
        const auto& calls = dev->calls();
        const auto last = std::find(calls.rbegin(), calls.rend(), "SetRenderState(19, 1)");
        EXPECT_NE(last, calls.rend()) << "the blend is left at zero and source colour";
    }
}

TEST_F(LevelRender, TheDynamicLightTableFillsToItsLastSlotAndRefusesOneMore)
{
    useRecordingDevice();
    auto level = loadRoom();
    LightEngine8 lights;
    lights.KeepLightsOnTerminate();
    const int16_t id = lights.CreatePointLight({0, 20, 10}, 100, 1, 1, 1, 1);
    // Fills slots 1 to 32766. FAIL() returns from the test at the first wrong slot instead of
    // reporting thousands of failures.
    for (int32_t i = 1; i < 32767; ++i) {
        const int16_t slot = level->AddDynamicLight(id, Texture8{});
        if (slot != i) FAIL() << "light " << i << " took slot " << slot;
    }
    // A light outside the light table leaves the last slot free for the next registration.
    EXPECT_EQ(errorCode([&] { level->AddDynamicLight(int16_t(id + 100), Texture8{}); }), QX_ERR_SUBSCRIPT);
    EXPECT_EQ(level->AddDynamicLight(id, Texture8{}), 32767);
    // Slot 32767 is the last one, and the next registration raises QX_ERR_OVERFLOW. DynamicLights
    // holds 32768 entries because slot 0 is never handed out.
    EXPECT_EQ(errorCode([&] { level->AddDynamicLight(id, Texture8{}); }), QX_ERR_OVERFLOW);
    EXPECT_EQ(level->DynamicLightCount, 32767);
    EXPECT_EQ(level->DynamicLights.size(), 32768u);
}

TEST_F(LevelRender, TheLoadingPanelIsDrawnWhileTheConsoleIsOn)
{
    auto dev = useRecordingDevice();
    // The console is on only while loading, so the loading panel's Present calls come from Load
    // alone.
    engineState().core.ConsoleEnabled = true;
    auto level = loadRoom();
    engineState().core.ConsoleEnabled = false;
    EXPECT_EQ(level->RenderFaces.size(), 6u);
    EXPECT_GE(dev->callsStartingWith("Present(").size(), 5u) << "panel, textures, world, lightmap frame and bar";
    // The log in the test folder must not contain the loader's error line.
    EXPECT_EQ(log().find("BSP TREE : Error during loading"), std::string::npos);
}

TEST_F(LevelRender, DeleteAllReleasesTheLevelsTexturesAndBuffers)
{
    useRecordingDevice();
    auto level = loadRoom();
    ASSERT_TRUE(level->LevelVertexBuffer);
    level->DeleteAll();
    EXPECT_FALSE(level->LevelVertexBuffer);
    EXPECT_TRUE(level->LevelTextures.empty());
    EXPECT_TRUE(level->LightmapPages.empty());
    // Clearing the buffer, textures and lightmap pages must leave Render with nothing to draw.
    level->Render(); // an emptied level draws nothing and does not fail
}

} // namespace
} // namespace leveltest
