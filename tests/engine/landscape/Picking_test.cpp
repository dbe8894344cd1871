// Landscape picking and collision, and the scene's queries and the walkers that reach the landscape.
#include "LandscapeTestSupport.h"

#include "engine/core/Math3D.h"
#include "engine/scene/Camera8.h"

namespace landtest {
namespace {

class PickTest : public LandscapeTest {
protected:
    // A landscape of one chunk at precision 16, flat at height 10, drawn in the last frame.
    Landscape8& flatTen()
    {
        // A 16 x 16 map of constant grey 10 gives one flat chunk. showAll then marks its chunks as
        // drawn, so picking considers them.
        const std::string map = greyMap("ten.bmp", 16, 16, [](int, int) { return 10; });
        Landscape8& l = newLandscape();
        l.GenerateTerrain(map, QX_PRECISION_AVERAGE, 0, 0);
        showAll(l);
        return l;
    }
};

TEST_F(PickTest, AVerticalRayHitsFlatGround)
{
    Landscape8& l = flatTen();
    // A ray from y 100 down to y -100 meets the ground at y 10, so the hit distance is 100 - 10 =
    // 90.
    const auto r = l.AdvancedCollide({70, 100, 90}, {70, -100, 90});
    EXPECT_TRUE(r->IsCollision());
    EXPECT_FLOAT_EQ(r->GetCollisionDistance(), 90);
    EXPECT_FLOAT_EQ(r->GetImpactPoint().x, 70);
    EXPECT_FLOAT_EQ(r->GetImpactPoint().y, 10);
    EXPECT_FLOAT_EQ(r->GetImpactPoint().z, 90);
    EXPECT_EQ(r->GetCollisionObjectType(), QX_COLLIDE_LANDSCAPE);
    // The reported normal is not unit length: its y is 16 * 16 = 256 on this flat ground.
    EXPECT_FLOAT_EQ(r->GetCollisionNormal().y, 16 * 16);
    EXPECT_GT(l.pickCandidateCount(), 0);
}

TEST_F(PickTest, ChunksNotDrawnInTheLastFrameAreNotTested)
{
    Landscape8& l = flatTen();
    // With chunk 1 marked not drawn, no chunk is a candidate, and the miss reports a distance of
    // 1000.
    l.state().Chunks[1].Visible = 0;
    const auto r = l.AdvancedCollide({70, 100, 90}, {70, -100, 90});
    EXPECT_FALSE(r->IsCollision());
    EXPECT_FLOAT_EQ(r->GetCollisionDistance(), 1000);
    EXPECT_EQ(l.pickCandidateCount(), 0);
}

TEST_F(PickTest, HitsBeyondThePickingPrecisionAreNotReported)
{
    Landscape8& l = flatTen();
    // From y 1210 the ground is 1200 away, past the default picking precision. Raising the
    // precision to 2000 lets the hit be reported.
    EXPECT_FALSE(l.AdvancedCollide({70, 1210, 90}, {70, -3000, 90})->IsCollision());
    engineState().scene.PickingPrecision = 2000;
    EXPECT_FLOAT_EQ(l.AdvancedCollide({70, 1210, 90}, {70, -3000, 90})->GetCollisionDistance(), 1200);
}

TEST_F(PickTest, ScaledLandscapeReportsWorldImpactAndLandscapeDistance)
{
    Landscape8& l = flatTen();
    // With X and Z scaled by 2, the impact comes back at the world point (140, 180). Y keeps scale
    // 1, so the distance is still 90.
    l.SetTerrainScale(2, 1, 2);
    const auto r = l.AdvancedCollide({140, 100, 180}, {140, -100, 180});
    EXPECT_TRUE(r->IsCollision());
    EXPECT_FLOAT_EQ(r->GetImpactPoint().x, 140);
    EXPECT_FLOAT_EQ(r->GetImpactPoint().z, 180);
    EXPECT_FLOAT_EQ(r->GetCollisionDistance(), 90);
}

// A horizontal ray through a ridge meets its near and its far slope: the near one is reported.
TEST_F(PickTest, TheNearestHitWins)
{
    // Map columns 30..34 form a ridge of height 200. A level ray at y 50 meets its west slope
    // below x 128 going east, and its east slope above x 128 coming back.
    const std::string map = greyMap("ridge.bmp", 64, 64, [](int x, int) { return x >= 30 && x <= 34 ? 200 : 0; });
    Landscape8& l = newLandscape();
    l.GenerateTerrain(map, QX_PRECISION_AVERAGE, 0, 0);
    showAll(l);
    const auto r = l.AdvancedCollide({0, 50, 100}, {256, 50, 100});
    ASSERT_TRUE(r->IsCollision());
    EXPECT_LT(r->GetImpactPoint().x, 128);
    EXPECT_NEAR(r->GetImpactPoint().y, 50, 1e-3f);
    EXPECT_NEAR(r->GetCollisionDistance(), r->GetImpactPoint().x, 1e-3f);
    const auto back = l.AdvancedCollide({256, 50, 100}, {0, 50, 100});
    ASSERT_TRUE(back->IsCollision());
    EXPECT_GT(back->GetImpactPoint().x, 128);
}

// Ground behind the ray's origin is no hit, and a segment ends at its end point.
TEST_F(PickTest, OnlyGroundAheadAndWithinTheSegmentCounts)
{
    Landscape8& l = flatTen();
    // The first ray starts at y 5, under the ground, pointing down, so the ground is behind it.
    // The second ends at y 50, above the ground. The third ends exactly at y 10 and does count.
    EXPECT_FALSE(l.AdvancedCollide({70, 5, 90}, {70, -100, 90})->IsCollision());
    EXPECT_FALSE(l.AdvancedCollide({70, 100, 90}, {70, 50, 90})->IsCollision());
    EXPECT_TRUE(l.AdvancedCollide({70, 100, 90}, {70, 10, 90})->IsCollision());
}

// Raised ground is found by picking: the patch boxes follow the edited point.
TEST_F(PickTest, PickingSeesARaisedPoint)
{
    Landscape8& l = newLandscape();
    l.CreateEmptyTerrain(QX_PRECISION_AVERAGE, 1, 1, 0, 0);
    showAll(l);
    EXPECT_FALSE(l.AdvancedCollide({0, 25, 128}, {256, 25, 128})->IsCollision());
    // With vertices 16 units apart, raising (128, 128) to 50 makes height 25 halfway up the slope
    // from x 112, at x 120. The chunk box grows to y 50, and lowering the point removes the hit
    // again.
    l.ChangePointAltitude(128, 128, 50);
    const auto r = l.AdvancedCollide({0, 25, 128}, {256, 25, 128});
    ASSERT_TRUE(r->IsCollision());
    EXPECT_NEAR(r->GetImpactPoint().x, 120, 1e-3f);
    EXPECT_FLOAT_EQ(l.state().Chunks[1].BoxMax.y, 50);
    l.ChangePointAltitude(128, 128, 0);
    EXPECT_FALSE(l.AdvancedCollide({0, 25, 128}, {256, 25, 128})->IsCollision());
}

// The scene and the landscape pick the pixel under the camera's view.
TEST_F(PickTest, MousePickingReportsTheLandscape)
{
    Landscape8& l = flatTen();
    CoreState& core = engineState().core;
    engineState().device.CameraPosition = {128, 200, 128};
    // The camera at y 200 looks nearly straight down, so the centre pixel (64, 48) of the 128 x 96
    // viewport lands near (128, 10, 128), 190 below.
    core.ViewMatrix = Math3D::MatrixLookAtLH({128, 200, 128}, {128, 0, 129}, {0, 1, 0});
    core.ProjectionMatrix = Math3D::MatrixPerspectiveFovLH(1.0f, 4.0f / 3.0f, 1.0f, 500.0f);
    core.Viewport = QX_VIEWPORT{0, 0, 128, 96, 0, 1};
    const auto own = l.MousePick(64, 48);
    ASSERT_TRUE(own->IsCollision());
    EXPECT_NEAR(own->GetImpactPoint().y, 10, 1e-3f);

    auto scene = Scene8::create();
    const auto r = scene->MousePicking(64, 48, QX_COLLIDE_LANDSCAPE);
    ASSERT_TRUE(r->IsCollision());
    // Landscape hits carry -2 as their object code.
    EXPECT_FLOAT_EQ(r->GetObjectCode(), -2);
    EXPECT_EQ(r->GetCollisionObjectType(), QX_COLLIDE_LANDSCAPE);
    EXPECT_NEAR(r->GetImpactPoint().x, 128, 0.5f);
    EXPECT_NEAR(r->GetImpactPoint().y, 10, 1e-3f);
    EXPECT_NEAR(r->GetCollisionDistance(), 190, 0.5f);
}

TEST_F(PickTest, SceneCollideConsultsTheLandscapeOnlyWhenAsked)
{
    Landscape8& l = flatTen();
    auto scene = Scene8::create();
    // The landscape is tested only when the last argument is true. A start at y 50 lies 40 above
    // the ground, which is beyond the collision precision.
    EXPECT_TRUE(scene->Collide({70, 20, 90}, {70, -20, 90}, QX_TESTTYPE_ACCURATETESTING, true));
    EXPECT_FALSE(scene->Collide({70, 20, 90}, {70, -20, 90}, QX_TESTTYPE_ACCURATETESTING, false));
    // An impact 40 below the start is out of the collision precision of 30.
    EXPECT_FALSE(scene->Collide({70, 50, 90}, {70, -50, 90}, QX_TESTTYPE_ACCURATETESTING, true));
    // Without its patches a chunk makes the landscape test fail: a query that leaves it out cannot.
    l.state().Chunks[1].Patches.clear();
    // With no patches, chunk 1 makes the landscape test raise an error, while a query that leaves
    // the landscape out still returns false.
    EXPECT_NE(errorCode([&] { (void)scene->Collide({70, 20, 90}, {70, -20, 90}, QX_TESTTYPE_ACCURATETESTING, true); }), 0);
    EXPECT_FALSE(scene->Collide({70, 20, 90}, {70, -20, 90}, QX_TESTTYPE_ACCURATETESTING, false));
}

TEST_F(PickTest, WalkersFollowTheGround)
{
    // The height rises with x, at half a grey level per map column. TimeElapsed is set so that the
    // moves below cover a nonzero distance.
    const std::string map = greyMap("ramp.bmp", 257, 257, [](int x, int) { return x / 2; });
    Landscape8& l = newLandscape();
    l.GenerateTerrain(map, QX_PRECISION_LOW, 0, 0);
    engineState().core.TimeElapsed = 100;
    DeviceState& ds = engineState().device;
    ds.CameraPosition = {100, 500, 10};
    ds.CameraLookAt = {100, 480, 20};
    Camera8 camera;
    camera.SetPlayerEyeHeight(12);
    // A move with ground following puts the eye 12 above the ground and keeps the look-at point 20
    // below the eye. A move without it leaves the height unchanged.
    camera.MoveForward(300, true);
    const QX_VECTOR3 p = ds.CameraPosition;
    EXPECT_NEAR(p.z, 40, 1e-3f);
    EXPECT_NEAR(p.y, l.GetHeight(p.x, p.z) + 12, 1e-3f);
    EXPECT_NEAR(ds.CameraLookAt.y - p.y, -20, 1e-3f);
    camera.MoveForward(300, false);
    EXPECT_NEAR(ds.CameraPosition.y, p.y, 1e-3f);

    Mesh8 walker = createMeshInTable("walker");
    walker.SetPosition(30, 100, 60);
    // A yaw of 90 makes the mesh move along +x, from 30 to 50, ending 5 above the ground.
    walker.SetRotation(0, 90, 0);
    walker.MoveForward(200, true, 5);
    const QX_VECTOR3 w = walker.GetPosition();
    EXPECT_NEAR(w.x, 50, 1e-3f);
    EXPECT_NEAR(w.y, l.GetHeight(50, 60) + 5, 1e-3f);
    // TimeElapsed is reset so that later tests start from zero elapsed time.
    engineState().core.TimeElapsed = 0;
}

} // namespace
} // namespace landtest
