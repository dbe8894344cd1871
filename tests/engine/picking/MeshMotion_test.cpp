// A mesh moved by its velocity, with gravity and the collision stop, and the normal of the exact triangle walk.
#include "PickingTestSupport.h"

namespace picktest {
namespace {

using MeshMotion = PickingTest;

TEST_F(MeshMotion, MoveMeshByTable)
{
    struct Case {
        const char* what;
        QX_VECTOR3 velocity;
        float gravity, speed;
        int32_t elapsed;
        QX_VECTOR3 position, velocityAfter;
    };
    // The velocity is per second. At 50 ms, x 10 steps 0.5. Gravity lowers vertical velocity 2 by
    // 9.8 × 0.05 = 0.49 only after the step of 0.1. A speed of 2 doubles the step (1, 0.2, −0.4)
    // but not the 0.49.
    const Case cases[] = {
        {"one frame along x", {10, 0, 0}, 0, 1, 50, {0.5f, 0, 0}, {10, 0, 0}},
        {"gravity lowers the vertical velocity after the step", {0, 2, 0}, 9.8f, 1, 50, {0, 0.1f, 0}, {0, 2 - 0.49f, 0}},
        {"speed scales the step, not gravity", {10, 2, -4}, 9.8f, 2, 50, {1, 0.2f, -0.4f}, {10, 2 - 0.49f, -4}},
        {"no time, no move", {10, 0, 0}, 9.8f, 1, 0, {0, 0, 0}, {10, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetMeshTable();
        Mesh8 m = block(0, 0);
        m.SetVelocity(c.velocity.x, c.velocity.y, c.velocity.z, c.gravity);
        // The flag is cleared first so that the −1 afterwards shows MoveMesh marked the matrix,
        // even in the 0 ms case.
        m.record().MatrixDirty = 0;
        engineState().core.TimeElapsed = c.elapsed;
        m.MoveMesh(c.speed);
        const QX_VECTOR3 p = m.GetPosition();
        EXPECT_NEAR(p.x, c.position.x, 1e-5);
        EXPECT_NEAR(p.y, c.position.y, 1e-5);
        EXPECT_NEAR(p.z, c.position.z, 1e-5);
        const QX_VECTOR3 v = m.record().Geometry.MoveVelocity;
        EXPECT_NEAR(v.x, c.velocityAfter.x, 1e-5);
        EXPECT_NEAR(v.y, c.velocityAfter.y, 1e-5);
        EXPECT_NEAR(v.z, c.velocityAfter.z, 1e-5);
        EXPECT_EQ(m.record().MatrixDirty, -1);
    }
}

TEST_F(MeshMotion, AHitOnTheWayStopsTheMeshAndClearsItsVelocity)
{
    auto scene = Scene8::create();
    Mesh8 mover = block(0, 0);
    // The target x is 100 × 0.1 = 10, short of the wall at 20. The wall still lies within the
    // collision precision of 30, so the move is refused, both velocity components are zeroed and
    // the matrix is not marked.
    mover.SetPosition(0, 10, 0);
    mover.record().MatrixDirty = 0;
    const Mesh8 wall = wallX(20);
    mover.SetVelocity(100, 0, 0, 9.8f);
    engineState().core.TimeElapsed = 100;
    mover.MoveMesh(1, true);
    EXPECT_FLOAT_EQ(mover.GetPosition().x, 0);
    const QX_VECTOR3 v = mover.record().Geometry.MoveVelocity;
    EXPECT_EQ(v.x, 0);
    EXPECT_EQ(v.y, 0);
    EXPECT_EQ(mover.record().MatrixDirty, 0);
    // Without the check the wall does not matter.
    mover.SetVelocity(100, 0, 0);
    mover.MoveMesh(1, false);
    EXPECT_FLOAT_EQ(mover.GetPosition().x, 10);
}

TEST_F(MeshMotion, AMovingMeshDoesNotStopItself)
{
    auto scene = Scene8::create();
    // Its own wall lies 5 units ahead of its position, well within the precision.
    Mesh8 mover = wallX(5);
    mover.SetVelocity(100, 0, 0);
    engineState().core.TimeElapsed = 100;
    // The mesh's own face at x 5 is left out of its check, so it still reaches x 10.
    mover.MoveMesh(1, true);
    EXPECT_FLOAT_EQ(mover.GetPosition().x, 10);
}

TEST_F(MeshMotion, MoveMeshCreatesTheSceneWhenThereIsNone)
{
    Mesh8 mover = block(0, 0);
    mover.SetVelocity(10, 0, 0);
    engineState().core.TimeElapsed = 100;
    // With no current scene, MoveMesh makes one before its check, then moves 10 × 0.1 = 1.
    mover.MoveMesh(1, true);
    EXPECT_NE(engineState().core.CurrentScene, nullptr);
    EXPECT_FLOAT_EQ(mover.GetPosition().x, 1);
}

TEST_F(MeshMotion, MoveMeshOnNothingFails)
{
    // A default Mesh8 refers to no mesh, so MoveMesh raises an error code.
    Mesh8 nothing;
    EXPECT_NE(errorCode([&] { nothing.MoveMesh(); }), 0);
}

TEST_F(MeshMotion, IntersectRayHandsOutTheEnginesNormalOnAHitOnly)
{
    Mesh8 m = block(0, 0);
    // The normal handed out is the engine's current CollisionNormal. Presetting it shows it is
    // copied on a hit, while a miss at x 100, outside the block's 0 to 64, leaves the caller's
    // vector alone.
    engineState().core.CollisionNormal = {1, 2, 3};
    QX_VECTOR3 normal{9, 9, 9};
    float distance = 0;
    EXPECT_TRUE(m.IntersectRay({32, 10, 32}, {0, -1, 0}, normal, distance));
    EXPECT_FLOAT_EQ(normal.x, 1);
    EXPECT_FLOAT_EQ(normal.y, 2);
    EXPECT_FLOAT_EQ(normal.z, 3);
    EXPECT_FLOAT_EQ(distance, 10);
    QX_VECTOR3 untouched{9, 9, 9};
    EXPECT_FALSE(m.IntersectRay({100, 10, 32}, {0, -1, 0}, untouched, distance));
    EXPECT_FLOAT_EQ(untouched.x, 9);
}

} // namespace
} // namespace picktest
