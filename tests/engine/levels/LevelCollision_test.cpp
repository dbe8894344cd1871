// Level collision: segments against the drawn faces, spheres against the node tree, and the scene's picking.
#include "LevelTestSupport.h"

#include "engine/scene/CollisionResult8.h"

#include <cmath>
#include <utility>

namespace leveltest {
namespace {

class LevelCollision : public LevelTest {
protected:
    // The room loaded and drawn once from its middle, so its faces are marked visible.
    std::shared_ptr<BSPTree8> drawnRoom(const BspFixture& fixture = roomFixture())
    {
        useRecordingDevice();
        auto level = loadRoom(fixture);
        scene_ = Scene8::create();
        scene_->SetViewFrustum(60, 5000);
        scene_->SetCamera(0, 64, 0, 0, 64, 64);
        level->Render();
        return level;
    }
    // Held by the fixture so the scene outlives drawnRoom: MousePicking and Collide are asked
    // through the scene the room was drawn with.
    std::shared_ptr<Scene8> scene_;
};

TEST_F(LevelCollision, SegmentsHitTheFacesTheyReachFromTheFront)
{
    auto level = drawnRoom();
    // The room's floor lies at y 0, its ceiling at y 128 and its north wall at z 64, facing -z.
    // The last two cases miss for different reasons: from z 0 the wall is 64 away, past a
    // precision of 30; from z 70 the wall is only 6 away, but the segment meets its back.
    const struct {
        const char* what;
        QX_VECTOR3 start, end;
        float precision;
        bool hit;
        QX_VECTOR3 impact, normal;
    } cases[] = {
        {"into the north wall", {0, 64, 0}, {0, 64, 100}, 1000, true, {0, 64, 64}, {0, 0, -1}},
        {"vertical ray onto the floor", {10, 64, 10}, {10, 0, 10}, 1000, true, {10, 0, 10}, {0, 1, 0}},
        {"up to the ceiling", {-20, 64, 5}, {-20, 200, 5}, 1000, true, {-20, 128, 5}, {0, -1, 0}},
        {"wall beyond the precision", {0, 64, 0}, {0, 64, 100}, 30, false, {}, {}},
        {"from behind the wall", {0, 64, 70}, {0, 64, 0}, 50, false, {}, {}},
    };
    for (const auto& c : cases) {
        // CollisionPrecision is engine-wide state, so each case sets its own before the walk.
        engineState().mesh.CollisionPrecision = c.precision;
        QX_VECTOR3 s = c.start, e = c.end;
        // Seeding the normal with 7s lets a miss be checked to have written no hit values.
        engineState().core.CollisionNormal = {7, 7, 7};
        EXPECT_EQ(level->DetectCollision(s, e), c.hit) << c.what;
        if (!c.hit) {
            EXPECT_EQ(engineState().core.CollisionNormal.x, 7.0f) << c.what << ": a miss writes no hit values";
            continue;
        }
        const CoreState& core = engineState().core;
        EXPECT_NEAR(core.CollisionImpactPoint.x, c.impact.x, 1e-2) << c.what;
        EXPECT_NEAR(core.CollisionImpactPoint.y, c.impact.y, 1e-2) << c.what;
        EXPECT_NEAR(core.CollisionImpactPoint.z, c.impact.z, 1e-2) << c.what;
        EXPECT_NEAR(core.CollisionNormal.x, c.normal.x, 1e-4) << c.what;
        EXPECT_NEAR(core.CollisionNormal.y, c.normal.y, 1e-4) << c.what;
        EXPECT_NEAR(core.CollisionNormal.z, c.normal.z, 1e-4) << c.what;
    }
}

TEST_F(LevelCollision, TheNearestFaceIsReportedNotTheFirstInFaceOrder)
{
    BspFixture f = roomFixture();
    // A panel between the camera and the north wall, written after the walls.
    f.addFace({facing({{{-16, -32, 48}, {16, -32, 48}, {16, -32, 80}, {-16, -32, 80}}}, {0, 1, 0}), {0, 1, 0}, 1, 255,
               {1, 0, 0}, {0, 0, 1}});
    // The panel is face 6, so it must also be listed among the mark surfaces and counted by leaf 1
    // and the world model; the segment then meets it at z 32, before the wall at 64.
    f.MarkSurfaces.push_back(6);
    f.Leaves[1].MarkSurfaceCount = 7;
    f.Models[0].FaceCount = 7;
    auto level = drawnRoom(f);
    engineState().mesh.CollisionPrecision = 1000;
    QX_VECTOR3 s{0, 64, 0}, e{0, 64, 100};
    ASSERT_TRUE(level->DetectCollision(s, e));
    EXPECT_NEAR(engineState().core.CollisionImpactPoint.z, 32, 1e-2);
}

TEST_F(LevelCollision, NormalsAreTurnedButNotMovedByAPlacedLevel)
{
    auto level = drawnRoom();
    // Moving the level 100 along x moves where the floor is hit, so the impact is at x 100. The
    // normal is only turned by the level's placement, so it stays (0, 1, 0).
    level->SetPosition(100, 0, 0);
    engineState().mesh.CollisionPrecision = 1000;
    QX_VECTOR3 s{100, 64, 0}, e{100, 0, 0};
    ASSERT_TRUE(level->DetectCollision(s, e));
    EXPECT_NEAR(engineState().core.CollisionImpactPoint.x, 100, 1e-2);
    EXPECT_NEAR(engineState().core.CollisionNormal.x, 0, 1e-4);
    EXPECT_NEAR(engineState().core.CollisionNormal.y, 1, 1e-4);
}

TEST_F(LevelCollision, AltitudeIsTheHeightAboveTheFloor)
{
    auto level = drawnRoom();
    // The floor lies at height 0, so the result is about 0; the check after it shows the precision
    // is back at 30 once the call returns.
    EXPECT_NEAR(level->GetAltitudeFromPos(10, 64, 10), 0, 1e-2);
    EXPECT_EQ(engineState().mesh.CollisionPrecision, 30.0f) << "the precision is restored";
}

TEST_F(LevelCollision, SpheresCollideWhenTheirRadiusReachesASolidLeaf)
{
    auto level = drawnRoom();
    // The (0, 64, 60) case hits because its centre is 4 from the wall at z 64, less than its
    // radius of 10.
    const struct {
        QX_VECTOR3 centre;
        float radius;
        bool hit;
    } cases[] = {
        {{0, 5, 0}, 10, true},     // reaches the floor
        {{0, 5, 0}, 4, false},     // stays above it
        {{0, 10, 0}, 10, false},   // exactly touching does not reach across
        {{0, 64, 0}, 10, false},   // the middle of the room
        {{0, 64, 60}, 10, true},   // near the north wall
        {{0, -20, 0}, 1, true},    // below the floor: solid
    };
    for (const auto& c : cases) {
        QX_VECTOR3 p = c.centre;
        EXPECT_EQ(level->DetectSphereCollision(p, c.radius), c.hit)
            << c.centre.x << " " << c.centre.y << " " << c.centre.z << " r " << c.radius;
    }
}

TEST_F(LevelCollision, StayOnFloorFindsTheFirstFreeHeightAndSlidingKeepsTheFreeAxis)
{
    auto level = drawnRoom();
    QX_VECTOR3 below{0, -20, 0};
    // From below the floor, the call gives 5 with a step of 5 and 0 with a step of 0.
    EXPECT_NEAR(level->StayOnFloor(below, -5, 100, 5), 5, 1e-4);
    EXPECT_EQ(level->StayOnFloor(below, -5, 100, 0), 0.0f);
    QX_VECTOR3 from{0, 64, 50}, to{10, 64, 70}, ret;
    // Moving from z 50 toward 70 with a radius of 5 would reach the wall at 64, so z is held at 50
    // while the free x move to 10 is kept.
    EXPECT_TRUE(level->SlidingCollision(from, to, ret, 5));
    EXPECT_EQ(ret.x, 10.0f);
    EXPECT_EQ(ret.z, 50.0f) << "the move into the wall is held back";
}

TEST_F(LevelCollision, AdvancedSphereCollisionOnAHalfLifeLevelReportsNone)
{
    auto level = drawnRoom();
    QX_VECTOR3 a{0, 5, 0}, b{0, 4, 0};
    float r = 10;
    // The same sphere, (0, 5, 0) with radius 10, reaches the floor in the sphere test, yet this
    // call reports no collision on a Half-Life level.
    EXPECT_FALSE(level->AdvancedSphereCollision(a, b, r)->IsCollision());
}

TEST_F(LevelCollision, MousePickingAndCollideAskTheCurrentLevel)
{
    auto level = drawnRoom();
    engineState().mesh.CollisionPrecision = 1000;
    const gfx::Viewport vp = engineState().device.Device3D->GetViewport();
    // A pick at the viewport's centre sends its ray from the camera onto the north wall at z about
    // 64. The result reports object code -1 and the tree's collide type.
    const auto r = scene_->MousePicking(int32_t(vp.Width / 2), int32_t(vp.Height / 2), QX_COLLIDE_BSPTREE);
    ASSERT_TRUE(r->IsCollision());
    EXPECT_EQ(r->GetObjectCode(), -1.0f);
    EXPECT_EQ(r->GetCollisionObjectType(), QX_COLLIDE_BSPTREE);
    EXPECT_NEAR(r->GetImpactPoint().z, 64, 0.5);
    EXPECT_TRUE(scene_->Collide({0, 64, 0}, {0, 0, 0}));
    // Asked for meshes only, the same pick finds nothing, though the level lies under the cursor.
    EXPECT_FALSE(scene_->MousePicking(int32_t(vp.Width / 2), int32_t(vp.Height / 2), QX_COLLIDE_MESH)->IsCollision());
    // With the current level cleared, Collide has no tree to walk.
    engineState().core.CurrentLevelTree.reset();
    EXPECT_FALSE(scene_->Collide({0, 64, 0}, {0, 0, 0})) << "no level, nothing to hit";
}

TEST_F(LevelCollision, ASegmentHitsAWallNearEachOfItsCorners)
{
    auto level = drawnRoom();
    engineState().mesh.CollisionPrecision = 1000;
    // The north wall spans x -64..64 and y 0..128: each corner lies in one triangle of its fan only.
    for (const auto& [x, y] : {std::pair{-60.0f, 4.0f}, {60.0f, 4.0f}, {60.0f, 124.0f}, {-60.0f, 124.0f}}) {
        // Each segment runs along +z from z 0 and should meet the wall at z 64 at its own x and y.
        QX_VECTOR3 s{x, y, 0}, e{x, y, 100};
        ASSERT_TRUE(level->DetectCollision(s, e)) << x << ", " << y;
        EXPECT_NEAR(engineState().core.CollisionImpactPoint.x, x, 1e-2);
        EXPECT_NEAR(engineState().core.CollisionImpactPoint.y, y, 1e-2);
        EXPECT_NEAR(engineState().core.CollisionImpactPoint.z, 64, 1e-2);
    }
}

TEST_F(LevelCollision, AFloorExactlyAtThePrecisionIsNotHit)
{
    auto level = drawnRoom();
    // The floor's distance as the walk measures it along this segment (64 give or take its rounding): the
    // altitude is 64 minus that distance, a difference a float holds exactly.
    const float t = 64 - level->GetAltitudeFromPos(10, 64, 10);
    ASSERT_NEAR(t, 64, 1e-3);
    // A precision of exactly the floor's distance misses, and the next float above it hits: the
    // reach must pass the distance, not equal it.
    for (const auto& [precision, hit] : {std::pair{t, false}, {std::nextafter(t, 100.0f), true}}) {
        engineState().mesh.CollisionPrecision = precision;
        // The segment is only 5 long, yet the floor 64 below is hit. The end point sets the
        // direction, and CollisionPrecision sets how far the walk reaches.
        QX_VECTOR3 s{10, 64, 10}, e{10, 59, 10};
        EXPECT_EQ(level->DetectCollision(s, e), hit) << precision;
    }
}

TEST_F(LevelCollision, SlidingDownIntoTheFloorHoldsBackBothAxes)
{
    auto level = drawnRoom();
    // Both tests stand at the new height, which reaches into the floor; the height itself is never corrected.
    QX_VECTOR3 from{0, 10, 0}, to{10, 2, 20}, ret;
    EXPECT_TRUE(level->SlidingCollision(from, to, ret, 5));
    // The new height of 2 with a radius of 5 reaches the floor, so x and z both stay at their
    // start and y is taken as given.
    EXPECT_EQ(ret.x, 0.0f);
    EXPECT_EQ(ret.y, 2.0f);
    EXPECT_EQ(ret.z, 0.0f);
}

} // namespace
} // namespace leveltest
