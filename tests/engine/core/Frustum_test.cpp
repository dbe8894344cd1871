// Tests of the view-frustum planes and the sphere tests.
#include "engine/core/EngineState.h"
#include "engine/core/Math3D.h"
#include "engine/core/QuillmarenGlobal.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace qx;
namespace QG = qx::QuillmarenGlobal;

namespace {

class Frustum : public ::testing::Test {
protected:
    void SetUp() override
    {
        CoreState& core = engineState().core;
        core.ViewMatrix = QX_MATRIX{};
        core.ProjectionMatrix = QX_MATRIX{};
        core.DeviceWorldTransform = QX_MATRIX{};
        core.FrustumPlanes = {};
    }
    void TearDown() override { SetUp(); }
};

} // namespace

TEST_F(Frustum, EverySphereVisibleBeforeTheFirstUpdate)
{
    EXPECT_EQ(QG::SphereInFrustum({1e6f, -1e6f, 5}, 0), 1);
    EXPECT_EQ(QG::SphereInFrustumMatrix({-1e9f, 0, 0}, 1, Math3D::MatrixTranslation(5, 5, 5)), 1);
}

TEST_F(Frustum, IdentityMatricesGiveTheUnitCube)
{
    QG::UpdateFrustumPlanes();
    const auto& p = engineState().core.FrustumPlanes;
    const QX_PLANE expected[6] = {{1, 0, 0, 1}, {-1, 0, 0, 1}, {0, -1, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {0, 0, -1, 1}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(p[i].a, expected[i].a) << i;
        EXPECT_FLOAT_EQ(p[i].b, expected[i].b) << i;
        EXPECT_FLOAT_EQ(p[i].c, expected[i].c) << i;
        EXPECT_FLOAT_EQ(p[i].d, expected[i].d) << i;
    }
    EXPECT_EQ(QG::SphereInFrustumMatrix({31.5f, 0, 0}, 0, QX_MATRIX{}), 0); // 31.5 - 1 > 30
    EXPECT_EQ(QG::SphereInFrustumMatrix({30.5f, 0, 0}, 0, QX_MATRIX{}), 1);
    EXPECT_EQ(QG::SphereInFrustumMatrix({31, 0, 0}, 0, QX_MATRIX{}), 1); // exactly at -(radius + 30)
}

TEST_F(Frustum, MarginOfThirtyUnitsOnTheLeftPlane)
{
    QG::UpdateFrustumPlanes();
    // The left plane is x = -1; a radius of 10 leaves 40 units before culling.
    EXPECT_EQ(QG::SphereInFrustumMatrix({-1 - 39.9f, 0, 0}, 10, QX_MATRIX{}), 1);
    EXPECT_EQ(QG::SphereInFrustumMatrix({-1 - 40.1f, 0, 0}, 10, QX_MATRIX{}), 0);
    // The radius is used as given, not scaled by the matrix.
    EXPECT_EQ(QG::SphereInFrustumMatrix({-41.1f, 0, 0}, 10, Math3D::MatrixScaling(1, 5, 5)), 0);
}

TEST_F(Frustum, SphereInFrustumUsesTheDeviceWorldTransform)
{
    QG::UpdateFrustumPlanes();
    engineState().core.DeviceWorldTransform = Math3D::MatrixTranslation(1000, 0, 0);
    EXPECT_EQ(QG::SphereInFrustum({0, 0, 0}, 1), 0);
    EXPECT_EQ(QG::SphereInFrustumMatrix({0, 0, 0}, 1, QX_MATRIX{}), 1);
    engineState().core.DeviceWorldTransform = QX_MATRIX{};
    EXPECT_EQ(QG::SphereInFrustum({0, 0, 0}, 1), 1);
}

TEST_F(Frustum, PerspectiveCameraCullsBehindAndBeside)
{
    CoreState& core = engineState().core;
    core.ViewMatrix = Math3D::MatrixLookAtLH({0, 0, 0}, {0, 0, 1}, {0, 1, 0});
    core.ProjectionMatrix = Math3D::MatrixPerspectiveFovLH(static_cast<float>(std::numbers::pi / 2), 1, 1, 1000);
    QG::UpdateFrustumPlanes();
    EXPECT_EQ(QG::SphereInFrustumMatrix({0, 0, 500}, 1, QX_MATRIX{}), 1);
    EXPECT_EQ(QG::SphereInFrustumMatrix({0, 0, -100}, 1, QX_MATRIX{}), 0);   // behind the camera
    EXPECT_EQ(QG::SphereInFrustumMatrix({0, 0, 1100}, 1, QX_MATRIX{}), 0);   // beyond the far plane
    EXPECT_EQ(QG::SphereInFrustumMatrix({300, 0, 200}, 1, QX_MATRIX{}), 0);  // right of the view
    EXPECT_EQ(QG::SphereInFrustumMatrix({220, 0, 200}, 1, QX_MATRIX{}), 1);  // within the margin
    // Every plane is normalised: the left plane's distance of a point is its true distance.
    const QX_PLANE& left = core.FrustumPlanes[0];
    EXPECT_NEAR(left.a * left.a + left.b * left.b + left.c * left.c, 1, 1e-5);
}
