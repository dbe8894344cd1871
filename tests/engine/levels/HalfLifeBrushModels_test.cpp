// Opaque brush models of Half-Life levels: drawn where the level is seen, culled against the level's own
// world transform whatever the client drew before it.
#include "LevelTestSupport.h"

#include "engine/core/QuillmarenGlobal.h"

#include <algorithm>
#include <string>

namespace leveltest::brushmodels {

// The room with a door-like panel as opaque brush model 1 (texture 0, the red "FLOOR") from level X `west` to
// `west` + 32, 32 units north of the room's middle; the walls behind it are green. The model's bounds are in
// file space, where X is mirrored. A render amount, when given, is the entity's "renderamt".
BspFixture roomWithDoor(float west = -16, const std::string& renderAmount = "")
{
    BspFixture f = roomFixture();
    const float east = west + 32;
    f.addFace({facing({{{west, -32, 48}, {east, -32, 48}, {east, -32, 80}, {west, -32, 80}}}, {0, 1, 0}), {0, 1, 0},
               0, 255, {1, 0, 0}, {0, 0, 1}});
    HlModel door;
    door.Mins = {-east, -32, 48};
    door.Maxs = {-west, -32, 80};
    door.FirstFace = 6;
    door.FaceCount = 1;
    f.Models.push_back(door);
    const std::string amount = renderAmount.empty() ? "" : "\"renderamt\" \"" + renderAmount + "\"\n";
    f.Entities += "{\n\"classname\" \"func_door\"\n\"model\" \"*1\"\n" + amount + "}\n";
    return f;
}

class HalfLifeBrushModels : public LevelTest {
protected:
    // The camera at (0, 64, fromZ) looking at (x, 64, z), with the frustum planes of that view.
    std::shared_ptr<Scene8> look(float x, float z, float fromZ = 0)
    {
        auto scene = Scene8::create();
        scene->SetViewFrustum(60, 5000);
        scene->SetCamera(0, 64, fromZ, x, 64, z);
        QuillmarenGlobal::UpdateFrustumPlanes();
        return scene;
    }
    // A mesh drawn far away, as a client draws its meshes before the level: the device's world transform
    // is the mesh's when the level is drawn.
    static void drawMeshFarAway()
    {
        Mesh8 m = scenetest::blockMesh(Texture8{});
        m.SetPosition(50000, 0, 0);
        m.Render();
        ASSERT_EQ(engineState().core.DeviceWorldTransform.m[3][0], 50000.0f);
    }
    static bool doorDrawn(const gfx::RecordingDevice& dev)
    {
        return std::find(dev.calls().begin(), dev.calls().end(), "DrawPrimitive(6, 24, 2)") != dev.calls().end();
    }
};

TEST_F(HalfLifeBrushModels, AnOpaqueDoorIsOnScreenAfterAMeshDrawnFarAway)
{
    auto dev = useGlDevice(128, 96);
    auto level = loadRoom(roomWithDoor());
    ASSERT_EQ(level->RenderFaces.size(), 7u);
    ASSERT_FALSE(level->RenderFaces[6].Translucent);
    auto scene = look(0, 64);
    dev->Clear(gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, 0xff000000u, 1.0f, 0);
    dev->BeginScene();
    drawMeshFarAway();
    level->Render();
    dev->EndScene();
    const gfx::SurfaceData s = dev->ReadBackBuffer();
    const uint32_t door = qxtest::rgb32(s, s.width / 2, s.height / 2);
    EXPECT_TRUE(scenetest::near(door, 0xff0000, 24)) << "the door, red: " << std::hex << door;
    // Beside the door the north wall shows.
    const uint32_t wall = qxtest::rgb32(s, 4, s.height / 2);
    EXPECT_TRUE(scenetest::near(wall, 0x00ff00, 24)) << "the wall, green: " << std::hex << wall;
}

TEST_F(HalfLifeBrushModels, TheDoorIsCulledOnlyWhenTheLevelsViewLeavesItOut)
{
    auto dev = useRecordingDevice();
    auto level = loadRoom(roomWithDoor());
    // From 300 units south of the room (outside every leaf: no world face is drawn, brush models are).
    const struct {
        const char* what;
        float lookX, lookZ;
        bool drawn;
    } cases[] = {
        {"looking at the door", 0, 0, true},
        {"looking away from it", 0, -400, false},
        {"looking east", 100, -300, false},
    };
    for (const auto& c : cases) {
        auto scene = look(c.lookX, c.lookZ, -300);
        drawMeshFarAway();
        dev->clearCalls();
        level->Render();
        EXPECT_EQ(doorDrawn(*dev), c.drawn) << c.what;
        EXPECT_EQ(engineState().core.DeviceWorldTransform.m[3][0], level->LevelWorldMatrix.m[3][0]) << c.what;
    }
}

TEST_F(HalfLifeBrushModels, AnOffCentreDoorIsOnScreenWhereItStands)
{
    auto dev = useGlDevice(128, 96);
    auto level = loadRoom(roomWithDoor(150));
    // From 300 units south of the room (no world face is drawn there) towards the door's centre, X 166.
    auto scene = look(166, 32, -300);
    const gfx::SurfaceData s = levelFrame(*dev, *level);
    const uint32_t door = qxtest::rgb32(s, s.width / 2, s.height / 2);
    EXPECT_TRUE(scenetest::near(door, 0xff0000, 24)) << "the door, red: " << std::hex << door;
}

TEST_F(HalfLifeBrushModels, AnOffCentreDoorIsCulledByWhereItStandsNotByItsMirrorImage)
{
    auto dev = useRecordingDevice();
    auto level = loadRoom(roomWithDoor(150));
    // From the same place as above.
    const struct {
        const char* what;
        float lookX;
        bool drawn;
    } cases[] = {
        {"looking at the door", 166, true},
        {"looking at its mirror image", -166, false},
    };
    for (const auto& c : cases) {
        auto scene = look(c.lookX, 32, -300);
        dev->clearCalls();
        level->Render();
        EXPECT_EQ(doorDrawn(*dev), c.drawn) << c.what;
    }
}

TEST_F(HalfLifeBrushModels, OnlyARenderAmountBetweenNoneAndFullMakesADoorTranslucent)
{
    auto dev = useRecordingDevice();
    // Looking away from the door: an opaque one is culled, a translucent one is drawn all the same.
    const struct {
        const char* amount;
        bool translucent;
    } cases[] = {{"", false}, {"0", false}, {"1", true}, {"254", true}, {"255", false}};
    for (const auto& c : cases) {
        auto level = loadRoom(roomWithDoor(-16, c.amount));
        auto scene = look(0, -400, -300);
        dev->clearCalls();
        level->Render();
        EXPECT_EQ(doorDrawn(*dev), c.translucent) << "renderamt " << c.amount;
    }
}

} // namespace leveltest::brushmodels
