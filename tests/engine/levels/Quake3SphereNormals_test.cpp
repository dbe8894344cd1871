// Moving spheres on q3dm6ish: the normal of the triangle hit faces out of the wall or floor, so a sphere
// pushed back along it by its radius comes free of the level.
#include "LevelTestSupport.h"
#include "SampleMaps.h"

#include "engine/core/Math3D.h"
#include "engine/core/QuillmarenMath.h"
#include "engine/scene/CollisionResult8.h"

#include <cmath>

namespace leveltest::q3normals {

// World points are (-file X, file Z, -file Y). Player start 1 of q3dm6ish stands over a floor at world Y -64;
// a wall of world X -64 runs along world Z 420 to 508 with open air at smaller X.
constexpr QX_VECTOR3 kStart{-272, 0, 528};

class Quake3SphereNormals : public LevelTest {};

TEST_F(Quake3SphereNormals, ASphereIsPushedOutOfTheFrontOfWhatItHits)
{
    useRecordingDevice();
    auto level = loadSampleMap("maps/q3dm6ish.bsp");
    ASSERT_EQ(level->LevelFormat, 1);
    const struct {
        const char* what;
        QX_VECTOR3 from, to;
        float radius;
        QX_VECTOR3 front; // world space
    } cases[] = {
        {"falling onto the floor", kStart, {kStart.x, -40, kStart.z}, 70, {0, 1, 0}},
        {"rising through the floor from below", {kStart.x, -100, kStart.z}, {kStart.x, -90, kStart.z}, 50, {0, 1, 0}},
        {"moving into the wall", {-90, 0, 460}, {-70, 0, 460}, 30, {-1, 0, 0}},
        {"sliding into the wall at an angle", {-90, 0, 450}, {-70, 0, 470}, 40, {-1, 0, 0}},
    };
    for (const auto& c : cases) {
        QX_VECTOR3 from = c.from, to = c.to;
        float r = c.radius;
        const auto result = level->AdvancedSphereCollision(from, to, r);
        ASSERT_TRUE(result->IsCollision()) << c.what;
        const QX_MATRIX& toWorld = level->LevelWorldMatrix;
        const QX_VECTOR3 n = Math3D::Vec3Normalize(Math3D::Vec3TransformNormal(result->GetCollisionNormal(), toWorld));
        EXPECT_GT(Math3D::Vec3Dot(n, c.front), 0.999f) << c.what << ": normal " << n.x << ", " << n.y << ", " << n.z;
        // A sphere of radius 15 put 16 out of the hit along the normal is free; 16 into it is in solid.
        const QX_VECTOR3 impact = QuillmarenMath::TransformPoint(toWorld, result->GetImpactPoint());
        QX_VECTOR3 out = Math3D::Vec3Add(impact, Math3D::Vec3Scale(n, 16));
        QX_VECTOR3 in = Math3D::Vec3Subtract(impact, Math3D::Vec3Scale(n, 16));
        EXPECT_FALSE(level->DetectSphereCollision(out, 15)) << c.what;
        EXPECT_TRUE(level->DetectSphereCollision(in, 15)) << c.what;
    }
}

} // namespace leveltest::q3normals
