// Tests of the mesh collision tests: box, sphere and triangle line tests, the exact walks and mesh-mesh tests.
#include "MeshTestSupport.h"

#include "engine/mesh/QuillmarenGlobalTypes.h"

#include <optional>

using namespace qx;
using qxtest::MeshTest;

namespace {

// Short names for the three test types that the tables and loops go through; hit boxes are
// deliberately left out of these names and appear only once, expecting no hit.
constexpr int16_t kBox = QX_TESTTYPE_BOUNDINGBOX;
constexpr int16_t kSphere = QX_TESTTYPE_BOUNDINGSPHERE;
constexpr int16_t kExact = QX_TESTTYPE_ACCURATETESTING;

} // namespace

// The block is the 64 x 64 quad at y 0, so its centre is (32, 0, 32). The box rows show that the
// segment acts as a ray from `from` through `to`, not bounded by `to`: ending at y 50 still gives
// 100.
TEST_F(MeshTest, SegmentTestsOnABlockByTable)
{
    Mesh8 m = blockMesh();
    struct Case {
        const char* what;
        QX_VECTOR3 from, to;
        int16_t type;
        float precision;
        // An empty distance means Collision must answer false and CollisionDistance must return
        // nothing.
        std::optional<float> distance; // nothing: no hit
    };
    const std::optional<float> none;
    // Sphere row: the radius is half the quad's diagonal, 32 * sqrt(2) = 45.25, so a ray from y
    // 100 meets it at 100 - 45.25 = 54.75. Exact rows: the hit lies 40 below the start, so
    // precision 30 gives no hit and precision 50 gives 40. The box and sphere rows do not depend
    // on precision.
    const Case cases[] = {
        {"box from above", {32, 100, 32}, {32, -100, 32}, kBox, 30, 100.0f},
        {"box is not cut at the end point", {32, 100, 32}, {32, 50, 32}, kBox, 30, 100.0f},
        {"box behind the ray", {32, 100, 32}, {32, 200, 32}, kBox, 30, none},
        {"box missed to the side", {100, 100, 32}, {100, -100, 32}, kBox, 30, none},
        {"box of zero height along its plane", {-10, 0, 32}, {100, 0, 32}, kBox, 30, 10.0f},
        {"box edge is inclusive", {64, 100, 64}, {64, -100, 64}, kBox, 30, 100.0f},
        {"box with the origin inside", {10, 0, 10}, {20, 0, 10}, kBox, 30, 0.0f},
        {"sphere from above", {32, 100, 32}, {32, -100, 32}, kSphere, 30, 100.0f - 32 * 1.41421356f},
        {"sphere behind the ray", {32, 100, 32}, {32, 200, 32}, kSphere, 30, none},
        {"exact beyond the precision", {32, 40, 32}, {32, -100, 32}, kExact, 30, none},
        {"exact within the precision", {32, 40, 32}, {32, -100, 32}, kExact, 50, 40.0f},
        {"exact in the second strip triangle", {60, 10, 60}, {60, -10, 60}, kExact, 30, 10.0f},
        {"exact off the quad", {70, 10, 60}, {70, -10, 60}, kExact, 30, none},
        {"hit boxes are not a mesh test", {32, 100, 32}, {32, -100, 32}, QX_TESTTYPE_MDL_HITBOXES, 30, none},
        {"no length, no direction", {32, 100, 32}, {32, 100, 32}, kBox, 30, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The precision lives in the shared table, so each case sets it again rather than
        // inheriting the previous row's value.
        table().CollisionPrecision = c.precision;
        // Both entry points are checked for every row, so the boolean and distance forms must
        // agree.
        EXPECT_EQ(m.Collision(c.from, c.to, c.type), c.distance.has_value());
        const std::optional<float> d = m.CollisionDistance(c.from, c.to, c.type);
        // This is an assert, not an expect, so the dereference below only runs when both optionals
        // hold a value.
        ASSERT_EQ(d.has_value(), c.distance.has_value());
        if (d) {
            EXPECT_NEAR(*d, *c.distance, 1e-3f);
        }
    }
}

TEST_F(MeshTest, CollisionOffAnswersFalseToEveryTest)
{
    Mesh8 m = blockMesh();
    // With CollisionOff set to -1, every test type misses, even along a segment straight through
    // the quad's centre.
    slot(1).Geometry.CollisionOff = -1;
    for (int16_t type : {kBox, kSphere, kExact}) {
        EXPECT_FALSE(m.Collision({32, 10, 32}, {32, -10, 32}, type)) << type;
        EXPECT_FALSE(m.CollisionDistance({32, 10, 32}, {32, -10, 32}, type).has_value()) << type;
    }
}

TEST_F(MeshTest, ScaledMeshIsTestedInItsOwnSpace)
{
    Mesh8 m = blockMesh();
    for (int i = 0; i < 3; ++i) {
        // Scaling by 2 makes the quad 128 wide, so world (64, 20, 64) is mesh-space (32, 10, 32).
        // Precision is compared with the mesh-space 10 (15 hits, 8 misses), yet the distance
        // returned is the world 20.
        slot(1).WorldTransform.m[i][i] = 2;
    }
    table().CollisionPrecision = 15;
    EXPECT_TRUE(m.Collision({64, 20, 64}, {64, -20, 64}, kExact)) << "20 world units are 10 in the mesh";
    EXPECT_NEAR(*m.CollisionDistance({64, 20, 64}, {64, -20, 64}, kExact), 20.0f, 1e-3f);
    table().CollisionPrecision = 8;
    EXPECT_FALSE(m.Collision({64, 20, 64}, {64, -20, 64}, kExact));
    EXPECT_NEAR(*m.CollisionDistance({64, 20, 64}, {64, -20, 64}, kBox), 20.0f, 1e-3f);
}

TEST_F(MeshTest, BoundsAreComputedByTheBoxTestWhenMissing)
{
    Mesh8 m = blockMesh();
    // The sphere and bounds start invalid; running a box test marks them valid (-1) as a side
    // effect.
    ASSERT_EQ(slot(1).Geometry.SphereValid, 0);
    EXPECT_TRUE(m.Collision({32, 10, 32}, {32, -10, 32}, kBox));
    EXPECT_EQ(slot(1).Geometry.SphereValid, -1);
}

TEST_F(MeshTest, ListTrianglesAndTheTrianglesBridgingThemAreTested)
{
    Mesh8 m = createMeshInTable();
    // Vertices go into the group that AddFace opened. Colour -1 is white with every bit set.
    m.AddFace(Texture8{}, false);
    // Two listed triangles near x 0 and x 10; the bridge triangle (1, 2, 3) covers x 5.
    const float p[6][3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {10, 0, 0}, {11, 0, 0}, {10, 0, 1}};
    for (const auto& v : p) {
        m.AddVertex(v[0], v[1], v[2], -1, 0, 0);
    }
    EXPECT_TRUE(m.Collision({5, 5, 0.45f}, {5, -5, 0.45f}, kExact));
    QX_VECTOR3 normal;
    float distance = -1;
    // IntersectRay takes a direction rather than an end point, and fills in the normal and
    // distance; from y 5 straight down, the plane y 0 is 5 away.
    EXPECT_TRUE(m.IntersectRay({5, 5, 0.45f}, {0, -1, 0}, normal, distance));
    EXPECT_NEAR(distance, 5.0f, 1e-4f);
}

TEST_F(MeshTest, GroupCountingPastTheArraysIsSkipped)
{
    Mesh8 m = blockMesh();
    // Group 2, the quad, claims far more vertices than exist, and group 1 starts before element 0.
    // The hit inside the quad must still be found, and a point far outside must still miss.
    slot(1).Geometry.Groups[2].Count = 1000000;
    slot(1).Geometry.Groups[1].First = -5;
    slot(1).Geometry.Groups[1].Count = 7;
    EXPECT_TRUE(m.Collision({60, 10, 60}, {60, -10, 60}, kExact));
    EXPECT_FALSE(m.Collision({600, 10, 600}, {600, -10, 600}, kExact));
}

// Hits within a unit of either end are ignored, and the end is set by the length argument. In the
// last row the hit is 5 from the start, and 5.5 - 5 = 0.5 is within a unit of the end.
TEST_F(MeshTest, IntersectSegmentIgnoresHitsNearItsEnds)
{
    Mesh8 m = blockMesh();
    struct Case {
        QX_VECTOR3 start, end;
        float length;
        int16_t skip;
        bool hit;
    };
    const Case cases[] = {
        {{32, 5, 32}, {32, -5, 32}, 10, 0, true},
        {{32, 5, 32}, {32, -5, 32}, 10, 2, false},   // the quad's group is skipped
        {{32, 0.5f, 32}, {32, -5, 32}, 10, 0, false}, // half a unit from the start
        {{32, 1.5f, 32}, {32, -1, 32}, 2, 0, false},  // length 2 or less never hits
        {{32, 5, 32}, {32, -5, 32}, 5.5f, 0, false},  // within a unit of the end
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m.IntersectSegment(c.start, c.end, c.length, c.skip), c.hit) << c.start.y << " " << c.length;
    }
}

TEST_F(MeshTest, BoxInBoxIsOneSided)
{
    // The small triangle spans 1 to 2 on each axis and the large one spans 0 to 10, so the test
    // asks whether this mesh's box lies within the other's.
    Mesh8 small = createMeshInTable(), large = createMeshInTable();
    small.AddTriangle(Texture8{}, 1, 1, 1, 2, 2, 2, 1, 2, 1);
    large.AddTriangle(Texture8{}, 0, 0, 0, 10, 10, 10, 0, 10, 0);
    small.ComputeSphere();
    large.ComputeSphere();
    EXPECT_TRUE(small.TestBoxCollideWith(large));
    EXPECT_FALSE(large.TestBoxCollideWith(small));
    // Slot 1 is the small mesh, made first; shifting it 50 along x takes its box outside the large
    // one.
    slot(1).WorldTransform.m[3][0] = 50; // placed apart
    EXPECT_FALSE(small.TestBoxCollideWith(large));
    // Testing against a Mesh8 with no table entry raises QX_ERR_OBJECT_MISSING.
    EXPECT_EQ(errorCode([&] { small.TestBoxCollideWith(Mesh8()); }), QX_ERR_OBJECT_MISSING);

    QX_MATRIX world;
    EXPECT_TRUE(QuillmarenGlobalTypes::BoxInBox(world, world, {10, 10, 10}, {12, 12, 12}, {0, 0, 0}, {10, 10, 10}))
        << "inclusive on every side";
}

TEST_F(MeshTest, SpheresThatJustTouchDoNotCollide)
{
    // Each mesh has only the points x = -1 and x = 1. With centres 2 apart the spheres just touch
    // and do not collide, so the comparison is strict; at 1.9 they collide in both directions.
    Mesh8 a = createMeshInTable(), b = createMeshInTable();
    for (Mesh8* m : {&a, &b}) {
        m->AddVertex(-1, 0, 0, -1, 0, 0);
        m->AddVertex(1, 0, 0, -1, 0, 0);
    }
    slot(2).WorldTransform.m[3][0] = 2;
    EXPECT_FALSE(a.TestSphereCollideWith(b));
    slot(2).WorldTransform.m[3][0] = 1.9f;
    EXPECT_TRUE(a.TestSphereCollideWith(b));
    EXPECT_TRUE(b.TestSphereCollideWith(a));
}
