// Sphere questions on Quake 3 levels: the node walk, the gathering mode and moving spheres, on OpenArena's
// q3dm6ish and on small fixtures for malformed trees.
#include "LevelTestSupport.h"
#include "Quake3Fixture.h"
#include "QspFixture.h"
#include "SampleMaps.h"

#include "engine/core/Math3D.h"
#include "engine/scene/CollisionResult8.h"

#include <algorithm>
#include <cmath>

namespace leveltest::q3sphere {

// World points are (-file X, file Z, -file Y). Player start 1 of q3dm6ish stands at file (272, -528, 0) over
// a floor at file Z -64; a wall whose plane is file X 64 runs along file Y -420 to -508 at that height.
constexpr QX_VECTOR3 kStart{-272, 0, 528};
constexpr float kFloorY = -64;

class Quake3SphereCollision : public LevelTest {
protected:
    std::shared_ptr<BSPTree8> map()
    {
        useRecordingDevice();
        return loadSampleMap("maps/q3dm6ish.bsp");
    }
    // The floor fixture, its solid leaf 0 marked solid the Quake 3 way (no area).
    std::shared_ptr<BSPTree8> fixture(Q3Fixture f)
    {
        useRecordingDevice();
        f.Leafs[0].Area = -1;
        const std::string path = folder() + "/sphere.bsp";
        writeFile(path, f.bytes());
        auto level = BSPTree8::create();
        std::string name = path;
        level->Load(name);
        return level;
    }
};

TEST_F(Quake3SphereCollision, TheFirstPlayerStartIsWhereTheCasesExpectIt)
{
    auto level = map();
    ASSERT_EQ(level->LevelFormat, 1);
    const QX_VECTOR3 s = level->GetStartPlayerPosition();
    EXPECT_NEAR(s.x, kStart.x, 1e-3);
    EXPECT_NEAR(s.y, kStart.y, 1e-3);
    EXPECT_NEAR(s.z, kStart.z, 1e-3);
}

TEST_F(Quake3SphereCollision, SpheresInsideSolidHitAndSpheresInTheAirDoNot)
{
    auto level = map();
    const float justInside = std::nextafter(16.0f, 100.0f);
    const struct {
        const char* what;
        QX_VECTOR3 centre;
        float radius;
        bool hit;
    } cases[] = {
        {"open air at the start", kStart, 10, false},
        {"63.5 above the floor reaches nothing", kStart, 63.5f, false},
        {"64.5 reaches the floor 64 below", kStart, 64.5f, true},
        {"inside the floor", {-272, -80, 528}, 1, true},
        {"inside the wall", {-50, 0, 460}, 1, true},
        {"16 from the wall, radius 15.99", {-80, 0, 460}, 15.99f, false},
        {"16 from the wall, touching it exactly", {-80, 0, 460}, 16, false},
        {"16 from the wall, just across its plane", {-80, 0, 460}, justInside, true},
        {"centre on the wall's plane", {-64, 0, 460}, 0.5f, true},
    };
    for (const auto& c : cases) {
        QX_VECTOR3 p = c.centre;
        EXPECT_EQ(level->DetectSphereCollision(p, c.radius), c.hit) << c.what;
        // The caller's variable holds the point in the file's axes afterwards.
        EXPECT_NEAR(p.x, -c.centre.x, 1e-3) << c.what;
        EXPECT_NEAR(p.y, -c.centre.z, 1e-3) << c.what;
        EXPECT_NEAR(p.z, c.centre.y, 1e-3) << c.what;
    }
}

TEST_F(Quake3SphereCollision, StayOnFloorComesToRestOnTheFloorBelowAPlayerStart)
{
    auto level = map();
    // From the start above the floor, and from inside the floor slab: each call moves to the first free
    // height from 5 below; the sphere of radius 5 rests where 5 lower would reach into the floor.
    for (const float y0 : {kStart.y, kFloorY - 16}) {
        QX_VECTOR3 p{kStart.x, y0, kStart.z};
        int calls = 0;
        for (float y = p.y;; p.y = y) {
            y = level->StayOnFloor(p, -5, 100, 5);
            ASSERT_LT(++calls, 40) << "from " << y0 << ": still moving at " << y;
            if (y == p.y) break;
        }
        EXPECT_NEAR(p.y, kFloorY + 9, 1e-3) << "from " << y0;
        EXPECT_GE(p.y - kFloorY, 5.0f) << "the sphere is above the floor";
    }
}

TEST_F(Quake3SphereCollision, SlidingHoldsBackTheMoveIntoTheWallAndKeepsTheSlideAlongIt)
{
    auto level = map();
    const struct {
        const char* what;
        QX_VECTOR3 from, to, expected;
    } cases[] = {
        {"towards the wall and along it", {-90, 0, 460}, {-78, 0, 470}, {-90, 0, 470}},
        {"away from the wall", {-90, 0, 460}, {-100, 0, 470}, {-100, 0, 470}},
    };
    for (const auto& c : cases) {
        QX_VECTOR3 from = c.from, to = c.to, ret{1, 2, 3};
        EXPECT_TRUE(level->SlidingCollision(from, to, ret, 16)) << c.what;
        EXPECT_EQ(ret.x, c.expected.x) << c.what;
        EXPECT_EQ(ret.y, c.expected.y) << c.what;
        EXPECT_EQ(ret.z, c.expected.z) << c.what;
    }
}

TEST_F(Quake3SphereCollision, AMovingSphereHitsTheNearestTriangleOfTheLeavesItTouches)
{
    auto level = map();
    const struct {
        const char* what;
        QX_VECTOR3 from, to;
        float radius;
        bool hit;
        float t;
    } cases[] = {
        {"falling onto the floor 64 below", kStart, {kStart.x, -40, kStart.z}, 70, true, 64},
        {"the floor just beyond the radius", kStart, {kStart.x, -40, kStart.z}, 63.9f, false, 0},
        {"the floor far beyond the radius", kStart, {kStart.x, -40, kStart.z}, 50, false, 0},
        {"rising through the floor from below", {kStart.x, -100, kStart.z}, {kStart.x, -90, kStart.z}, 50, true, 36},
    };
    for (const auto& c : cases) {
        QX_VECTOR3 from = c.from, to = c.to;
        float r = c.radius;
        engineState().core.CollisionNormal = {7, 7, 7};
        const auto result = level->AdvancedSphereCollision(from, to, r);
        EXPECT_EQ(result->IsCollision(), c.hit) << c.what;
        EXPECT_GT(level->TouchedLeafCount, 0) << c.what;
        EXPECT_EQ(from.x, c.from.x) << c.what << ": the start is not converted";
        EXPECT_NEAR(to.x, -c.to.x, 1e-3) << c.what << ": the new position is converted in place";
        if (!c.hit) continue;
        EXPECT_NEAR(result->GetCollisionDistance(), c.t, 1e-2) << c.what;
        EXPECT_EQ(result->GetObjectCode(), -2.0f) << c.what;
        // Level-space values: file points with X negated.
        const QX_VECTOR3 impact = result->GetImpactPoint();
        EXPECT_NEAR(impact.x, -272, 1e-2) << c.what;
        EXPECT_NEAR(impact.y, -528, 1e-2) << c.what;
        EXPECT_NEAR(impact.z, kFloorY, 1e-2) << c.what;
        // The normal of the hit (level space) is the engine's hit normal.
        const QX_VECTOR3 n = result->GetCollisionNormal();
        EXPECT_NEAR(n.x, 0, 1e-4) << c.what;
        EXPECT_NEAR(n.y, 0, 1e-4) << c.what;
        EXPECT_GT(std::fabs(n.z), 0.1f) << c.what;
    }
}

TEST_F(Quake3SphereCollision, GatheringListsEveryLeafReachedAndADirectCallAppends)
{
    auto level = map();
    // A small sphere in the air reaches the one leaf that holds it.
    QX_VECTOR3 from = kStart, to{kStart.x, kStart.y - 1, kStart.z};
    float r = 1;
    EXPECT_FALSE(level->AdvancedSphereCollision(from, to, r)->IsCollision());
    ASSERT_EQ(level->TouchedLeafCount, 1);
    const int32_t leaf = level->TouchedLeaves[1];
    EXPECT_EQ(level->TouchedLeaves.size(), size_t(level->Level.LeafCount) + 1);
    EXPECT_GE(level->Q3Level.Leafs.at(size_t(leaf)).Cluster, 0) << "an open leaf";
    // Reaching the floor gathers the solid leaf below too; the walk does not stop there.
    from = kStart;
    to = {kStart.x, kStart.y - 40, kStart.z};
    r = 30;
    level->AdvancedSphereCollision(from, to, r);
    const auto begin = level->TouchedLeaves.begin() + 1, end = begin + level->TouchedLeafCount;
    EXPECT_GT(level->TouchedLeafCount, 1);
    EXPECT_NE(std::find(begin, end, leaf), end);
    EXPECT_TRUE(std::any_of(begin, end, [&](int32_t l) { return level->Q3Level.Leafs.at(size_t(l)).Area == -1; }));
    // A direct call in gathering mode appends to the list and never reports a hit, inside solid too.
    const int32_t before = level->TouchedLeafCount;
    QX_VECTOR3 solid{-272, -80, 528};
    EXPECT_FALSE(level->DetectSphereCollision(solid, 1, 1));
    EXPECT_EQ(level->TouchedLeafCount, before + 1);
}

TEST_F(Quake3SphereCollision, TheFloorFixtureTouchesExactlyAtItsRadius)
{
    auto level = fixture(Q3Fixture::floor());
    const struct {
        QX_VECTOR3 centre;
        float radius;
        bool hit;
    } cases[] = {
        {{0, 10, 0}, 10, false},
        {{0, 10, 0}, std::nextafter(10.0f, 20.0f), true},
        {{0, 10, 0}, 9, false},
        {{0, -3, 0}, 1, true},
        {{5, 0, -7}, 0.25f, true}, // on the plane: the front (open) side first, the far side within reach
    };
    for (const auto& c : cases) {
        QX_VECTOR3 p = c.centre;
        EXPECT_EQ(level->DetectSphereCollision(p, c.radius), c.hit) << c.centre.y << " r " << c.radius;
    }
}

TEST_F(Quake3SphereCollision, MalformedTreesAndLevelsWithoutOneFailTheQuestion)
{
    const struct {
        const char* what;
        void (*breakIt)(Q3Fixture&);
    } cases[] = {
        {"node plane out of range", [](Q3Fixture& f) { f.Nodes[0].Plane = 5; }},
        {"negative node plane", [](Q3Fixture& f) { f.Nodes[0].Plane = -1; }},
        {"child names no leaf", [](Q3Fixture& f) { f.Nodes[0].Children[1] = -9; }},
        {"child names no node", [](Q3Fixture& f) { f.Nodes[0].Children[0] = 4; }},
        {"the tree loops", [](Q3Fixture& f) { f.Nodes[0].Children[0] = 0; }},
        {"no nodes", [](Q3Fixture& f) { f.Nodes.clear(); }},
    };
    for (const auto& c : cases) {
        Q3Fixture f = Q3Fixture::floor();
        c.breakIt(f);
        auto level = fixture(f);
        QX_VECTOR3 p{0, 10, 0};
        EXPECT_EQ(errorCode([&] { level->DetectSphereCollision(p, 20); }), QX_ERR_SUBSCRIPT) << c.what;
        QX_VECTOR3 a{0, 10, 0}, b{0, 5, 0};
        float r = 20;
        EXPECT_EQ(errorCode([&] { level->AdvancedSphereCollision(a, b, r); }), QX_ERR_SUBSCRIPT) << c.what;
    }
    // A QSP level has no Quake 3 tree to walk.
    const std::string path = folder() + "/level.qsp";
    writeFile(path, QspFixture::floor().bytes());
    auto qsp = BSPTree8::create();
    std::string name = path;
    qsp->Load(name);
    ASSERT_EQ(qsp->LevelFormat, 2);
    QX_VECTOR3 p{0, 10, 0};
    EXPECT_EQ(errorCode([&] { qsp->DetectSphereCollision(p, 5); }), QX_ERR_SUBSCRIPT);
    // Gathering into a list that was never sized fails at the first leaf instead of writing past it.
    auto level = fixture(Q3Fixture::floor());
    level->TouchedLeaves.clear();
    level->TouchedLeafCount = 0;
    p = {0, 10, 0};
    EXPECT_EQ(errorCode([&] { level->DetectSphereCollision(p, 5, 1); }), QX_ERR_SUBSCRIPT);
}

// The floor fixture with a second face 20 below the floor, wound the other way, listed after it in the room.
Q3Fixture twoFloors()
{
    Q3Fixture f = Q3Fixture::floor();
    for (const auto& [x, y] : {std::pair{-40.0f, -30.0f}, {50.0f, -30.0f}, {-40.0f, 60.0f}})
        f.Vertexes.push_back(Q3Fixture::vertex(x, y, -20));
    f.MeshVerts.insert(f.MeshVerts.end(), {0, 2, 1});
    Q3Face lower = f.Faces[0];
    lower.FirstVertex = 4;
    lower.VertexCount = 3;
    lower.FirstMeshVert = 6;
    lower.MeshVertCount = 3;
    f.Faces.push_back(lower);
    f.LeafFaces = {0, 1};
    f.Leafs[1].LeafFaceCount = 2;
    return f;
}

TEST_F(Quake3SphereCollision, TheNearestOfTwoFacesIsHitWhicheverWayEachIsWound)
{
    auto level = fixture(twoFloors());
    // World points are (-file X, file Z, -file Y); the level's normal, (-file X, file Y, file Z).
    const struct {
        const char* what;
        float fromY, toY, radius;
        bool hit;
        float t, impactZ, normalZ;
    } cases[] = {
        {"down onto the floor, the lower face further", 10, 5, 40, true, 10, 0, -1},
        {"up onto the lower face, the floor further", -30, -25, 40, true, 10, -20, 1},
        {"the floor exactly at the radius", 10, 5, 10, false, 0, 0, 0},
        {"the floor just within the radius", 10, 5, std::nextafter(10.0f, 20.0f), true, 10, 0, -1},
    };
    for (const auto& c : cases) {
        QX_VECTOR3 from{-5, c.fromY, -7}, to{-5, c.toY, -7};
        float r = c.radius;
        const auto result = level->AdvancedSphereCollision(from, to, r);
        ASSERT_EQ(result->IsCollision(), c.hit) << c.what;
        if (!c.hit) continue;
        EXPECT_NEAR(result->GetCollisionDistance(), c.t, 1e-4) << c.what;
        const QX_VECTOR3 impact = result->GetImpactPoint(), n = Math3D::Vec3Normalize(result->GetCollisionNormal());
        EXPECT_NEAR(impact.x, -5, 1e-4) << c.what;
        EXPECT_NEAR(impact.y, 7, 1e-4) << c.what;
        EXPECT_NEAR(impact.z, c.impactZ, 1e-4) << c.what;
        EXPECT_NEAR(n.z, c.normalZ, 1e-5) << c.what;
    }
}

TEST_F(Quake3SphereCollision, AFullTouchedLeafListFailsTheNextLeafInsteadOfWritingPastIt)
{
    auto level = fixture(Q3Fixture::floor());
    // A small sphere in the room: one of the list's two places taken.
    QX_VECTOR3 from{0, 10, 0}, to{0, 9, 0};
    float r = 1;
    level->AdvancedSphereCollision(from, to, r);
    ASSERT_EQ(level->TouchedLeaves.size(), 3u);
    ASSERT_EQ(level->TouchedLeafCount, 1);
    QX_VECTOR3 p{0, 10, 0};
    EXPECT_FALSE(level->DetectSphereCollision(p, 1, 1));
    EXPECT_EQ(level->TouchedLeafCount, 2) << "the last place is taken";
    p = {0, 10, 0};
    EXPECT_EQ(errorCode([&] { level->DetectSphereCollision(p, 1, 1); }), QX_ERR_SUBSCRIPT);
    EXPECT_EQ(level->TouchedLeafCount, 2);
}

} // namespace leveltest::q3sphere
