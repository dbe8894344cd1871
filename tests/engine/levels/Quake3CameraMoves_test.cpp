// A Quake 3 level after the camera is set far away (a teleport between player starts): the first frame
// already draws what the new view sees, not what the old view's frustum let through.
#include "LevelTestSupport.h"
#include "SampleMaps.h"

#include <algorithm>
#include <limits>

namespace leveltest::q3moves {

class Quake3CameraMoves : public LevelTest {
protected:
    // The camera 40 units over a player start, looking along world X.
    void stand(Scene8& scene, const QX_VECTOR3& start)
    {
        scene.SetCamera(start.x, start.y + 40, start.z, start.x + 100, start.y + 40, start.z);
    }
    static std::vector<int32_t> listed(const BSPTree8& level)
    {
        std::vector<int32_t> faces(level.SortedFaces.begin() + 1, level.SortedFaces.begin() + 1 + level.SortedFaceCount);
        std::sort(faces.begin(), faces.end());
        return faces;
    }
};

TEST_F(Quake3CameraMoves, TheFirstFrameAfterATeleportDrawsWhatTheNewViewSees)
{
    auto dev = useGlDevice(160, 120);
    auto level = loadSampleMap("maps/q3dm6ish.bsp");
    const std::vector<QX_VECTOR3> starts = playerStarts(*level);
    ASSERT_EQ(starts.size(), 10u);
    auto scene = Scene8::create();
    scene->SetViewFrustum(60, 50000);
    const struct {
        const char* what;
        size_t from, to;
    } cases[] = {
        {"to a start in another cluster", 0, 4},
        {"to a start 240 units away in the same cluster", 7, 8},
    };
    for (const auto& c : cases) {
        stand(*scene, starts[c.from]);
        levelFrame(*dev, *level);
        levelFrame(*dev, *level);
        const std::vector<int32_t> before = listed(*level);

        // The teleport: the next frame is the first one drawn from the other start.
        stand(*scene, starts[c.to]);
        const gfx::SurfaceData first = levelFrame(*dev, *level);
        const std::vector<int32_t> firstList = listed(*level);
        // The same view once more, its list rebuilt after a frame end has brought the planes up to date.
        level->LastVisibilityTime = std::numeric_limits<int32_t>::min() / 2;
        const gfx::SurfaceData settled = levelFrame(*dev, *level);
        const std::vector<int32_t> settledList = listed(*level);

        ASSERT_GT(settledList.size(), 20u) << c.what;
        EXPECT_NE(settledList, before) << c.what << ": the two starts see different faces";
        EXPECT_EQ(firstList, settledList) << c.what << ": the first frame lists the faces the new view sees";
        const int samples = (first.width / 2) * (first.height / 2);
        EXPECT_GT(drawnPixels(settled, 2), samples / 2) << c.what << ": the new view is mostly walls";
        EXPECT_LT(differingPixels(first, settled, 2), samples / 100) << c.what << ": the first frame draws that view";
    }
}

TEST_F(Quake3CameraMoves, SmallStepsAndTurnsKeepTheListUntilItsTimeRunsOut)
{
    useRecordingDevice();
    auto level = loadSampleMap("maps/q3dm6ish.bsp");
    auto scene = Scene8::create();
    scene->SetViewFrustum(60, 50000);
    const QX_VECTOR3 s = level->GetStartPlayerPosition();
    // Every step stays in the start's cluster.
    const struct {
        const char* what;
        QX_VECTOR3 step;
        float turn; // added to the look-at point's Z, 100 units ahead
        bool rebuilt;
    } cases[] = {
        {"standing still", {0, 0, 0}, 0, false},
        {"a step of 20 units", {-20, 0, 0}, 0, false},
        {"a step of 30 units", {0, 0, 30}, 0, false},
        {"a step of 31 units", {-31, 0, 0}, 0, true},
        {"a step of 31 units the other way", {0, 0, -31}, 0, true},
        {"turning by 30 degrees", {0, 0, 0}, 57.7f, false},
        {"turning by 45 degrees", {0, 0, 0}, 100, true},
    };
    for (const auto& c : cases) {
        scene->SetCamera(s.x, s.y + 40, s.z, s.x + 100, s.y + 40, s.z);
        level->LastVisibilityTime = std::numeric_limits<int32_t>::min() / 2;
        level->Render();
        const QX_VECTOR3 at{s.x + c.step.x, s.y + 40 + c.step.y, s.z + c.step.z};
        scene->SetCamera(at.x, at.y, at.z, at.x + 100, at.y, at.z + c.turn);
        // A mark that only a rebuild (which clears every face's mark) takes away.
        ASSERT_FALSE(level->VisibleFaces.empty());
        level->VisibleFaces.back() = 7;
        level->Render();
        EXPECT_EQ(level->VisibleFaces.back() != 7, c.rebuilt) << c.what;
    }
}

} // namespace leveltest::q3moves
