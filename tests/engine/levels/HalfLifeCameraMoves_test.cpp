// A Half-Life level after a camera cut or turn: the first frame draws what the new view sees, as a frame
// drawn once the view has settled does, however little time has passed since the last frame.
#include "LevelTestSupport.h"

#include "engine/core/EngineClock.h"

#include <memory>

namespace leveltest::hlmoves {

// A corridor of three leaves, level space X -64..64, Z 0..128 and Y 0..1536, one leaf per 512 units of Y
// (world Z 0 to -1536 once loaded), each with its own floor, ceiling and side walls, end walls at both ends.
// Every leaf sees every other; long leaves lie wholly outside a view turned away from them.
BspFixture corridor()
{
    BspFixture b;
    const float lo = -64, hi = 64, top = 128, length = 512;
    const QX_VECTOR3 X{1, 0, 0}, Y{0, 1, 0}, Z{0, 0, 1};
    const auto face = [&](std::array<QX_VECTOR3, 4> c, QX_VECTOR3 in, int tex, QX_VECTOR3 s, QX_VECTOR3 t) {
        b.addFace({facing(c, in), in, tex, 255, s, t});
    };
    HlLeaf solid;
    solid.Contents = -2;
    b.Leaves = {solid};
    for (int k = 0; k < 3; ++k) {
        const float y0 = length * float(k), y1 = length * float(k + 1);
        const uint16_t first = uint16_t(b.Faces.size());
        face({{{lo, y0, 0}, {hi, y0, 0}, {hi, y1, 0}, {lo, y1, 0}}}, {0, 0, 1}, 0, X, Y);
        face({{{lo, y0, top}, {hi, y0, top}, {hi, y1, top}, {lo, y1, top}}}, {0, 0, -1}, 1, X, Y);
        face({{{lo, y0, 0}, {lo, y1, 0}, {lo, y1, top}, {lo, y0, top}}}, {1, 0, 0}, 1, Y, Z);
        face({{{hi, y0, 0}, {hi, y1, 0}, {hi, y1, top}, {hi, y0, top}}}, {-1, 0, 0}, 0, Y, Z);
        if (k == 0) face({{{lo, 0, 0}, {hi, 0, 0}, {hi, 0, top}, {lo, 0, top}}}, {0, 1, 0}, 1, X, Z);
        if (k == 2) face({{{lo, y1, 0}, {hi, y1, 0}, {hi, y1, top}, {lo, y1, top}}}, {0, -1, 0}, 0, X, Z);
        HlLeaf leaf;
        leaf.Contents = -1;
        leaf.VisOffset = 0;
        leaf.Mins = {-64, int16_t(y0), 0};
        leaf.Maxs = {64, int16_t(y1), 128};
        leaf.FirstMarkSurface = first;
        leaf.MarkSurfaceCount = uint16_t(b.Faces.size() - first);
        for (uint16_t f = first; f < b.Faces.size(); ++f)
            b.MarkSurfaces.push_back(f);
        b.Leaves.push_back(leaf);
    }
    b.TextureNames = {"FLOOR", "WALL"};
    b.Vis = {0x07};
    // The tree: the six bounding planes (faces 0, 1, 2, 3, 4 and 13), behind any of them solid, then two
    // splits across the corridor at Y 512 and 1024.
    const int16_t split = int16_t(b.Planes.size());
    b.Planes.push_back({{0, 1, 0}, 512, 1});
    b.Planes.push_back({{0, 1, 0}, 1024, 1});
    const int16_t bounds[] = {0, 1, 2, 3, 4, 13};
    for (int16_t i = 0; i < 6; ++i) {
        HlNode n;
        n.PlaneIndex = bounds[i];
        n.Children = {int16_t(i + 1), -1};
        b.Nodes.push_back(n);
    }
    HlNode first, second;
    first.PlaneIndex = split;
    first.Children = {7, -2}; // leaf 1 below Y 512
    second.PlaneIndex = int16_t(split + 1);
    second.Children = {-4, -3}; // leaf 3 from Y 1024, leaf 2 below
    b.Nodes.push_back(first);
    b.Nodes.push_back(second);
    HlModel world;
    world.Mins = {-64, 0, 0};
    world.Maxs = {64, 1536, 128};
    world.FaceCount = int32_t(b.Faces.size());
    b.Models = {world};
    b.Entities = "{\n\"classname\" \"worldspawn\"\n}\n";
    return b;
}

class HalfLifeCameraMoves : public LevelTest {
protected:
    void SetUp() override
    {
        LevelTest::SetUp();
        // A clock that stands still unless the test moves it: every frame falls within the marks' 20 ms.
        auto now = now_;
        EngineClock::setTickSource([now] { return *now; });
    }
    void TearDown() override
    {
        EngineClock::setTickSource(nullptr);
        LevelTest::TearDown();
    }

    // The same view once its time has run out and a frame end has brought the planes up to date.
    gfx::SurfaceData settled(gfx::Device& dev, BSPTree8& level)
    {
        *now_ += 1000;
        return levelFrame(dev, level);
    }
    std::shared_ptr<uint32_t> now_ = std::make_shared<uint32_t>(100000);
};

TEST_F(HalfLifeCameraMoves, TheFirstFrameAfterACutOrATurnShowsTheNewViewWhole)
{
    auto dev = useGlDevice(160, 120);
    auto level = loadRoom(corridor(), false);
    ASSERT_EQ(level->RenderFaces.size(), 14u);
    auto scene = Scene8::create();
    scene->SetViewFrustum(60, 5000);
    // World Z runs from 0 at the south end to -1536 at the north end; leaf 1 holds Z 0 to -512.
    const struct {
        const char* what;
        QX_VECTOR3 from, lookFrom, to, lookTo;
        int32_t leafAfter;
    } cases[] = {
        {"a turn round in place, to look down the corridor", {0, 64, -256}, {0, 64, 0}, {0, 64, -256}, {0, 64, -1536}, 1},
        {"a cut to the far leaf, looking back", {0, 64, -256}, {0, 64, 0}, {0, 64, -1400}, {0, 64, 0}, 3},
        {"a step and a turn in the middle leaf, towards the far leaf", {0, 64, -600}, {0, 64, 0}, {0, 64, -1000},
         {64, 64, -1100}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        scene->SetCamera(c.from.x, c.from.y, c.from.z, c.lookFrom.x, c.lookFrom.y, c.lookFrom.z);
        settled(*dev, *level);
        levelFrame(*dev, *level);

        // The cut: the next frame, in the same millisecond, is the first one of the new view.
        scene->SetCamera(c.to.x, c.to.y, c.to.z, c.lookTo.x, c.lookTo.y, c.lookTo.z);
        const gfx::SurfaceData first = levelFrame(*dev, *level);
        ASSERT_EQ(level->CameraLeaf, c.leafAfter);
        const gfx::SurfaceData still = settled(*dev, *level);

        const int pixels = still.width * still.height;
        EXPECT_GT(drawnPixels(still), pixels * 9 / 10) << "the corridor fills the view";
        EXPECT_LT(differingPixels(first, still), pixels / 200) << "the first frame draws that view";
    }
}

} // namespace leveltest::hlmoves
