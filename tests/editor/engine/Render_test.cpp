// New and opened terrains drawn by the real engine offscreen, and a height change shown by the next
// frame.
#include "EngineTestSupport.h"

#include "editor/shell/ModMainLoop.h"
#include "editor/shell/ModRender.h"
#include "editor/shell/frmEdTextures.h"
#include "editor/terrain/ModDocument.h"
#include "editor/terrain/ModVariables.h"

namespace enginetest {
namespace {

class RenderTest : public EngineTest {
protected:
    // Halves by integer division, so a 640 by 480 frame gives (320, 240).
    static uint32_t centre(const qx::gfx::SurfaceData& s) { return pixel(s, s.width / 2, s.height / 2); }
};

TEST_F(RenderTest, ANewDefaultTerrainIsDrawnAtTheViewCentre)
{
    window();
    newTerrain();
    // One mesh per block, 256 with the default settings.
    ASSERT_EQ(meshesInUse(), 256u);
    const auto s = frame();
    ASSERT_GT(s.width, 0);
    const uint32_t c = centre(s);
    // Looking down at the new terrain, the centre must show ground and not the background.
    EXPECT_FALSE(near(c, kBackground)) << std::hex << c;
    EXPECT_TRUE(near(c, kGroundColour, 40)) << std::hex << c;
    // No message was presented while making and drawing the terrain.
    EXPECT_TRUE(shown.empty());
}

TEST_F(RenderTest, RaisedHeightsShowInTheNextFrame)
{
    window();
    newTerrain();
    const uint32_t before = centre(frame());
    ASSERT_TRUE(near(before, kGroundColour, 40)) << std::hex << before;
    // Every point lifted above the camera: the view looking down no longer meets the ground.
    for (int32_t i = 1; i <= ModVariables::PointTotal(); ++i) ModVariables::Points[i].Y = 4096;
    // The new heights are pushed into the meshes before the next frame is drawn.
    ModRender::UpdateMeshes();
    const uint32_t after = centre(frame());
    EXPECT_FALSE(near(after, kGroundColour, 40)) << std::hex << after;
}

TEST_F(RenderTest, AnOpenedDocumentIsDrawnWithItsStoredHeights)
{
    window();
    newTerrain();
    ModVariables::Points[100].Y = 512;
    const std::string path = folder() + "/hills.rlm";
    ASSERT_TRUE(ModDocument::SaveMapFile(window().documentUi(), path));

    // A 5 by 5 point terrain (4 by 4 blocks, so 16 meshes) is made in between, so loading must
    // replace it.
    ModVariables::X = 5;
    ModVariables::Y = 5;
    newTerrain();
    ASSERT_EQ(meshesInUse(), 16u);

    ASSERT_TRUE(ModDocument::LoadMapFile(window().documentUi(), path, "hills.rlm"));
    EXPECT_TRUE(ModMainLoop::LoopRunning);
    ASSERT_EQ(ModVariables::BlockTotal(), 256);
    EXPECT_EQ(meshesInUse(), 256u);
    // Point 100 is Corner3 (vertex 0) of block 95 (row 6, column 15).
    EXPECT_EQ(ModVariables::BlockMeshes[95].GetVertexPosition(0).y, 512.0f);
    // Meshes are named by their block number.
    EXPECT_EQ(ModVariables::BlockMeshes[95].GetMeshName(), "95");

    const uint32_t c = centre(frame());
    EXPECT_FALSE(near(c, kBackground)) << std::hex << c;
    EXPECT_TRUE(near(c, kGroundColour, 40)) << std::hex << c;
    EXPECT_TRUE(shown.empty());
}

TEST_F(RenderTest, ANewGroundImageReplacesTheGroundOfEveryBlockAtOnce)
{
    window();
    newTerrain();
    ASSERT_TRUE(near(centre(frame()), kGroundColour, 40));
    const std::string blue = folder() + "/blue.bmp";
    writeImage(blue, 0x2040E0);
    // LoadTexture is a function slot, and this fails when none is set, before it is called.
    ASSERT_TRUE(frmEdTextures::Scene.LoadTexture);
    frmEdTextures::Scene.LoadTexture(blue, "Ground");
    const uint32_t c = centre(frame());
    // One new texture under the name Ground changes the centre pixel in the very next frame.
    EXPECT_TRUE(near(c, 0x2040E0, 40)) << std::hex << c;
}

} // namespace
} // namespace enginetest
