// Segment collision against the scene and the walking camera's slide and gravity.
#include "PickingTestSupport.h"

namespace picktest {
namespace {

using Collide = PickingTest;

TEST_F(Collide, SegmentsByTable)
{
    auto scene = Scene8::create();
    Mesh8 floor = block(0, 0, 0);
    struct Case {
        const char* what;
        QX_VECTOR3 from, to;
        int32_t type;
        bool hit;
    };
    // The precision is 30 from the fixture's reset. The exact test looks up to that precision from
    // the start along the direction, whatever the segment's length. So 40 above misses, an end
    // short of the block still hits, and pointing away misses. The box test follows the line from
    // any height but not backwards, and hit boxes never test meshes.
    const Case cases[] = {
        {"exact down onto the block", {32, 10, 32}, {32, -10, 32}, QX_TESTTYPE_ACCURATETESTING, true},
        {"exact beyond the precision", {32, 40, 32}, {32, -10, 32}, QX_TESTTYPE_ACCURATETESTING, false},
        {"exact, the end short of the block still hits", {32, 10, 32}, {32, 5, 32}, QX_TESTTYPE_ACCURATETESTING, true},
        {"exact, away from the block", {32, 10, 32}, {32, 20, 32}, QX_TESTTYPE_ACCURATETESTING, false},
        {"box from far above", {32, 500, 32}, {32, 400, 32}, QX_TESTTYPE_BOUNDINGBOX, true},
        {"box, below it and going down", {32, -10, 32}, {32, -20, 32}, QX_TESTTYPE_BOUNDINGBOX, false},
        {"hit boxes test no mesh", {32, 10, 32}, {32, -10, 32}, QX_TESTTYPE_MDL_HITBOXES, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scene->Collide(c.from, c.to, c.type, true), c.hit) << c.what;
    }
    // A disabled mesh is skipped by the collision test.
    floor.Enable(false);
    EXPECT_FALSE(scene->Collide({32, 10, 32}, {32, -10, 32}));
}

TEST_F(Collide, GravityInAnEmptySceneMovesToTheWantedPointAndFalls)
{
    auto scene = Scene8::create();
    // Element 0 is the current point and element 1 the wanted one. The result takes x, z and the
    // angle from the wanted point, then falls by 10, which equals 20 × 0.5.
    std::vector<CameraGravity> camera = {{0, 0, 0, 10}, {5, 6, 7, 45}};
    const CameraGravity r = scene->CheckGravity(camera, 20, 0.5f, 0.25f);
    EXPECT_FLOAT_EQ(r.X, 5);
    EXPECT_FLOAT_EQ(r.Y, 6 - 10);
    EXPECT_FLOAT_EQ(r.Z, 7);
    EXPECT_FLOAT_EQ(r.ang, 45);
    // Only the current point is written back with the result; the wanted point keeps its height.
    EXPECT_FLOAT_EQ(camera[0].Y, r.Y);
    EXPECT_FLOAT_EQ(camera[1].Y, 6);
}

TEST_F(Collide, GroundWithinReachRaisesByTheClimbAndHolds)
{
    auto scene = Scene8::create();
    quad({-100, 0, -100}, {-100, 0, 100}, {100, 0, -100}, {100, 0, 100});
    std::vector<CameraGravity> camera = {{0, 10, 0, 0}, {0, 10, 0, 0}};
    scene->CheckGravity(camera, 10, 1, 0.5f);
    // Over the ground at 0, the point at 10 is raised to 15, a climb of 5 (10 × 0.5), and held
    // there.
    EXPECT_FLOAT_EQ(camera[0].Y, 15);
    // High above the ground the climb's second test misses and the point falls from its raised height.
    camera = {{0, 27, 0, 0}, {0, 27, 0, 0}};
    scene->CheckGravity(camera, 10, 1, 5);
    // Here the result is 27 raised by 50 (10 × 5) and lowered by 10 (10 × 1).
    EXPECT_FLOAT_EQ(camera[0].Y, 27 + 50 - 10);
}

TEST_F(Collide, AWallMakesThePointSlideZFirstThenX)
{
    auto scene = Scene8::create();
    // A precision of 100 puts walls that are 50 and 5 units from the start within the test's
    // reach.
    scene->SetCollisionPrecision(100);
    struct Case {
        const char* what;
        bool wallAcrossX, wallAcrossZ;
        QX_VECTOR3 expected;
    };
    const Case cases[] = {
        {"wall across x: slides along z", true, false, {0, 0, 10}},
        {"wall across z: slides along x", false, true, {60, 0, 0}},
        {"both walls: stays", true, true, {0, 0, 0}},
        {"no wall: moves", false, false, {60, 0, 10}},
    };
    for (const Case& c : cases) {
        // The mesh table is cleared so that each case sees only its own walls. The precision is
        // set again after the reset.
        resetMeshTable();
        scene->SetCollisionPrecision(100);
        std::vector<Mesh8> walls;
        // wallX(50) lies between x 0 and 60 on the way, and wallZ(5) lies between z 0 and 10.
        if (c.wallAcrossX) walls.push_back(wallX(50));
        if (c.wallAcrossZ) walls.push_back(wallZ(5));
        std::vector<CameraGravity> camera = {{0, 0, 0, 0}, {60, 0, 10, 0}};
        // A gravity of 0 keeps y unchanged, so only the horizontal slide is checked.
        scene->CheckGravity(camera, 0, 1, 1);
        EXPECT_FLOAT_EQ(camera[0].X, c.expected.x) << c.what;
        EXPECT_FLOAT_EQ(camera[0].Y, c.expected.y) << c.what;
        EXPECT_FLOAT_EQ(camera[0].Z, c.expected.z) << c.what;
    }
}

TEST_F(Collide, AClimbingPointTakesTheWantedHeightWithItsSlide)
{
    auto scene = Scene8::create();
    scene->SetCollisionPrecision(100);
    auto wall = wallX(50);
    std::vector<CameraGravity> camera = {{0, 0, 0, 0}, {60, 3, 10, 0}};
    // Blocked along x by the wall at 50, the point slides to z 10 and also takes the wanted height
    // of 3.
    scene->CheckGravity(camera, 0, 1, 1);
    EXPECT_FLOAT_EQ(camera[0].X, 0);
    EXPECT_FLOAT_EQ(camera[0].Y, 3);
    EXPECT_FLOAT_EQ(camera[0].Z, 10);
}

TEST_F(Collide, GravityWithShortArraysDoesWhatItCan)
{
    auto scene = Scene8::create();
    std::vector<CameraGravity> one = {{1, 2, 3, 4}};
    // With one element, that element serves as both current and wanted point: y falls from 2 to 1
    // (10 × 0.1) and is written back.
    const CameraGravity r = scene->CheckGravity(one, 10, 0.1f, 0);
    EXPECT_FLOAT_EQ(r.X, 1);
    EXPECT_FLOAT_EQ(r.Y, 1);
    EXPECT_FLOAT_EQ(one[0].Y, 1);
    std::vector<CameraGravity> none;
    // An empty array yields a zero point fallen by 1 and stays empty.
    const CameraGravity z = scene->CheckGravity(none, 10, 0.1f, 0);
    EXPECT_FLOAT_EQ(z.Y, -1);
    EXPECT_TRUE(none.empty());
}

} // namespace
} // namespace picktest
