// Tests of the vector, matrix, plane and quaternion functions in the device's conventions.
#include "engine/core/Math3D.h"
#include "tests/engine/core/MatrixNear.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace qx;
using namespace qx::Math3D;

namespace {

using qxtest::expectMatrixNear;

} // namespace

// Vectors are rows, so scaling is applied before translation: (1,1,1) scaled by 2 is (2,2,2), then
// moved 1 in x to give (3,2,2). TransformNormal ignores the translation row, so the normal stays
// (1,0,0).
TEST(Math3D, RowVectorsApplyTheLeftMatrixFirst)
{
    const QX_MATRIX m = MatrixMultiply(MatrixScaling(2, 2, 2), MatrixTranslation(1, 0, 0));
    const QX_VECTOR3 p = Vec3TransformCoord({1, 1, 1}, m);
    EXPECT_FLOAT_EQ(p.x, 3);
    EXPECT_FLOAT_EQ(p.y, 2);
    const QX_VECTOR3 n = Vec3TransformNormal({1, 0, 0}, MatrixTranslation(5, 5, 5));
    EXPECT_FLOAT_EQ(n.x, 1);
    EXPECT_FLOAT_EQ(n.y, 0);
}

TEST(Math3D, RotationsAreLeftHanded)
{
    // Rotating +X by 90 degrees about Y gives -Z; +Y about X gives +Z; +X about Z gives +Y.
    const float q = static_cast<float>(std::numbers::pi / 2);
    const QX_VECTOR3 a = Vec3TransformCoord({1, 0, 0}, MatrixRotationY(q));
    EXPECT_NEAR(a.z, -1, 1e-6);
    const QX_VECTOR3 b = Vec3TransformCoord({0, 1, 0}, MatrixRotationX(q));
    EXPECT_NEAR(b.z, 1, 1e-6);
    const QX_VECTOR3 c = Vec3TransformCoord({1, 0, 0}, MatrixRotationZ(q));
    EXPECT_NEAR(c.y, 1, 1e-6);
    // An axis of length 2 gives the same matrix as Y, so the axis is normalised before use.
    expectMatrixNear(MatrixRotationAxis({0, 2, 0}, 0.7f), MatrixRotationY(0.7f));
    expectMatrixNear(MatrixRotationAxis({1, 0, 0}, -0.4f), MatrixRotationX(-0.4f));
}

TEST(Math3D, InverseAndDeterminant)
{
    const QX_MATRIX m = MatrixMultiply(MatrixRotationYawPitchRoll(0.3f, -0.2f, 1.1f), MatrixTranslation(3, -4, 5));
    QX_MATRIX inv;
    // The product with the inverse must be the identity. A scale of 2, 3 and 4 has determinant
    // 2*3*4 = 24. A zero scale has no inverse: the call returns false and leaves the output as it
    // was, with m[3][0] still 7.
    ASSERT_TRUE(MatrixInverse(m, inv));
    expectMatrixNear(MatrixMultiply(m, inv), MatrixIdentity());
    EXPECT_NEAR(MatrixDeterminant(MatrixScaling(2, 3, 4)), 24, 1e-5);
    QX_MATRIX singular = MatrixScaling(1, 0, 1);
    QX_MATRIX untouched = MatrixTranslation(7, 7, 7);
    EXPECT_FALSE(MatrixInverse(singular, untouched));
    EXPECT_EQ(untouched.m[3][0], 7);
}

TEST(Math3D, ProjectionMapsDepthToZeroOne)
{
    // The camera sits at z = -5 with near 1 and far 100. z = -4 is 1 unit in front and maps to
    // depth 0; z = 95 is 100 units away and maps to depth 1.
    const QX_MATRIX view = MatrixLookAtLH({0, 0, -5}, {0, 0, 0}, {0, 1, 0});
    const QX_MATRIX proj = MatrixPerspectiveFovLH(1.0f, 4.0f / 3.0f, 1, 100);
    const QX_MATRIX vp = MatrixMultiply(view, proj);
    EXPECT_NEAR(Vec3TransformCoord({0, 0, -4}, vp).z, 0, 1e-6);
    EXPECT_NEAR(Vec3TransformCoord({0, 0, 95}, vp).z, 1, 1e-5);
    const QX_VIEWPORT port{10, 20, 640, 480, 0, 1};
    const QX_VECTOR3 p{1.5f, -2, 7};
    const QX_VECTOR3 screen = Vec3Project(p, port, proj, view, MatrixIdentity());
    const QX_VECTOR3 back = Vec3Unproject(screen, port, proj, view, MatrixIdentity());
    EXPECT_NEAR(back.x, p.x, 1e-3);
    EXPECT_NEAR(back.y, p.y, 1e-3);
    EXPECT_NEAR(back.z, p.z, 1e-3);
    // The origin lands at the viewport's centre: 10 + 640/2 = 330 and 20 + 480/2 = 260.
    const QX_VECTOR3 centre = Vec3Project({0, 0, 0}, port, proj, view, MatrixIdentity());
    EXPECT_NEAR(centre.x, 330, 1e-3);
    EXPECT_NEAR(centre.y, 260, 1e-3);
    // Top is 0 and bottom is 480, so the corner (640,480) maps to x = 1 and y = -1; depth runs
    // from 0 to 1, so 0.5 stays 0.5.
    const QX_MATRIX ortho = MatrixOrthoOffCenterLH(0, 640, 480, 0, 0, 1);
    const QX_VECTOR3 corner = Vec3TransformCoord({640, 480, 0.5f}, ortho);
    EXPECT_NEAR(corner.x, 1, 1e-6);
    EXPECT_NEAR(corner.y, -1, 1e-6);
    EXPECT_NEAR(corner.z, 0.5f, 1e-6);
}

TEST(Math3D, Planes)
{
    // All three points lie on y = 1, so the normal is (0,1,0) and d is -1. The point (5,4,5) is
    // then 4 - 1 = 3 from the plane. (0,3,4) has length 5, so 10 becomes 2. A zero normal gives a
    // d of 0.
    const QX_PLANE p = PlaneFromPoints({0, 1, 0}, {0, 1, 1}, {1, 1, 0});
    EXPECT_NEAR(p.b, 1, 1e-6);
    EXPECT_NEAR(p.d, -1, 1e-6);
    EXPECT_NEAR(PlaneDotCoord(p, {5, 4, 5}), 3, 1e-6);
    const QX_PLANE n = PlaneNormalize({0, 3, 4, 10});
    EXPECT_NEAR(n.b, 0.6f, 1e-6);
    EXPECT_NEAR(n.d, 2, 1e-6);
    const QX_PLANE zero = PlaneNormalize({0, 0, 0, 5});
    EXPECT_EQ(zero.d, 0);
    QX_VECTOR3 hit;
    // The segment from y = 0 to y = 4 crosses at y = 1; a segment lying in y = 0 runs parallel to
    // the plane and gives false.
    ASSERT_TRUE(PlaneIntersectLine(p, {2, 0, 2}, {2, 4, 2}, hit));
    EXPECT_NEAR(hit.y, 1, 1e-6);
    EXPECT_FALSE(PlaneIntersectLine(p, {0, 0, 0}, {1, 0, 0}, hit));
}

TEST(Math3D, QuaternionsMatchMatrices)
{
    const QX_QUATERNION a = QuaternionRotationAxis({1, 2, 3}, 0.7f);
    const QX_QUATERNION b = QuaternionRotationAxis({-2, 0, 1}, -1.3f);
    expectMatrixNear(MatrixRotationQuaternion(a), MatrixRotationAxis({1, 2, 3}, 0.7f));
    // The product a*b must equal the matrix of a times the matrix of b, in the same order.
    expectMatrixNear(MatrixRotationQuaternion(QuaternionMultiply(a, b)),
                     MatrixMultiply(MatrixRotationQuaternion(a), MatrixRotationQuaternion(b)));
    expectMatrixNear(MatrixRotationQuaternion(QuaternionRotationYawPitchRoll(0.4f, 0.5f, 0.6f)),
                     MatrixRotationYawPitchRoll(0.4f, 0.5f, 0.6f));
    // The round trip is checked for angles near pi, where a rotation's trace 1 + 2cos(angle) is
    // close to -1.
    for (const QX_MATRIX& m : {MatrixRotationX(3.0f), MatrixRotationY(2.9f), MatrixRotationZ(3.1f),
                               MatrixRotationYawPitchRoll(0.1f, 0.2f, 0.3f)}) {
        expectMatrixNear(MatrixRotationQuaternion(QuaternionRotationMatrix(m)), m);
    }
    // Halfway from the identity to 1 radian about Y is 0.5 radian about Y.
    const QX_QUATERNION half = QuaternionSlerp(QuaternionIdentity(), QuaternionRotationAxis({0, 1, 0}, 1.0f), 0.5f);
    expectMatrixNear(MatrixRotationQuaternion(half), MatrixRotationY(0.5f));
}
