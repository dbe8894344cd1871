// The Mathematic object: its own helpers, and the table and arc functions it shares with Globals8.
#include "GlobalsTestSupport.h"

#include "engine/core/Globals8.h"
#include "engine/core/Mathematic.h"
#include "engine/core/Math3D.h"
#include "engine/core/QuillmarenMath.h"

#include <cmath>
#include <numbers>

namespace globalstest {
namespace {

using MathematicTest = GlobalsTest;

TEST_F(MathematicTest, ArcFunctionsUnderTheirMisleadingNames)
{
    const Mathematic m;
    const float pi = std::numbers::pi_v<float>;
    // CCos, CSin and CTan2 give the same arc values that Globals8's acos, asin and ATan2 give in
    // the math tests.
    EXPECT_NEAR(m.CCos(1), 0, 1e-6f);
    EXPECT_NEAR(m.CCos(0), pi / 2, 1e-6f) << "an angle, not a cosine";
    EXPECT_NEAR(m.CSin(1), pi / 2, 1e-6f);
    EXPECT_NEAR(m.CTan2(1, -1), 2.356f, 1e-3f);
}

TEST_F(MathematicTest, TableFunctionsWrapTheAngle)
{
    const Mathematic m;
    const std::vector<float>& cosTable = engineState().core.CosTable;
    const std::vector<float>& sinTable = engineState().core.SinTable;
    struct Case {
        float degrees;
        size_t entry;
    };
    // The same quarter-degree rule applies: 45.1 x 4 = 180.4 rounds to entry 180, and -90 wraps to
    // 270, which is entry 1080.
    const Case cases[] = {{0, 0}, {360, 1440}, {-90, 1080}, {720.5f, 2}, {45.1f, 180}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        EXPECT_EQ(m.CCosT(c.degrees), cosTable.at(c.entry));
        EXPECT_EQ(m.SinT(c.degrees), sinTable.at(c.entry));
        // For every case CCosT must read the same entry as Globals8's CosT.
        EXPECT_EQ(m.CCosT(c.degrees), globals().CosT(c.degrees));
    }
}

TEST_F(MathematicTest, SharedHelpersAnswerAsTheGlobalOnes)
{
    const Mathematic m;
    // The heading shows the same 0.0053 shortfall as Globals8's Direction2Ang.
    EXPECT_NEAR(m.Direction2Ang(0, -1), 179.9947f, 1e-3f);
    EXPECT_FLOAT_EQ(m.Deg2Rad(90), globals().Deg2Rad(90));
    EXPECT_FLOAT_EQ(m.Rad2Deg(1), globals().Rad2Deg(1));
    EXPECT_FLOAT_EQ(m.GetDistance2D(0, 0, 3, 4), 5);
    EXPECT_FLOAT_EQ(m.GetDistance3D(0, 0, 0, 2, 3, 6), 7);
    EXPECT_EQ(m.VModulus({0, 0, 0}), 0);
    expectVector(m.VNormalize({0, 0, 0}), 0, 0, 0);
    expectVector(m.VNormalize({3, 0, 4}), 0.6f, 0, 0.8f);
    expectVector(m.VScale(m.VAdd({1, 0, 0}, m.VSubtract({0, 2, 0}, {0, 1, 0})), 3), 3, 3, 0);
    expectVector(m.VCrossProduct({0, 1, 0}, {0, 0, 1}), 1, 0, 0);
    EXPECT_FLOAT_EQ(m.VDotProduct({1, 2, 3}, {1, 1, 1}), 6);
    EXPECT_EQ(m.ColorValue(1, 0.5f, 0, 1).g, 0.5f);
}

TEST_F(MathematicTest, RotateAroundAPointInThePlane)
{
    const Mathematic m;
    // Each result is the centre plus the radius times (cos, sin) of the angle: angle 0 gives (1 +
    // 2, 1), and pi/2 gives (1, 1 + 2).
    const QX_VECTOR2 a = m.RotateAroundPoint2D({1, 1}, 0, 2);
    EXPECT_FLOAT_EQ(a.x, 3);
    EXPECT_FLOAT_EQ(a.y, 1);
    const QX_VECTOR2 b = m.RotateAroundPoint2D({1, 1}, std::numbers::pi_v<float> / 2, 2);
    EXPECT_NEAR(b.x, 1, 1e-6f);
    EXPECT_NEAR(b.y, 3, 1e-6f);
}

TEST_F(MathematicTest, LineAndHorizontalPlane)
{
    const Mathematic m;
    // The line through (0,10,0) and (10,-10,0) reaches y 0 at t = 0.5, so x is 5. For y 20 it is t
    // = -0.5, so x is -5.
    expectVector(m.IntersectionXZPlane(0, {0, 10, 0}, {10, -10, 0}), 5, 0, 0);
    expectVector(m.IntersectionXZPlane(20, {0, 10, 0}, {10, -10, 0}), -5, 20, 0); // beyond the two points
    const QX_VECTOR3 flat = m.IntersectionXZPlane(5, {0, 1, 0}, {1, 1, 0});
    EXPECT_FALSE(std::isfinite(flat.x)) << "two points of one height divide by zero";
    // Even so, y still equals the height asked for.
    EXPECT_EQ(flat.y, 5);
}

TEST_F(MathematicTest, PointOnASphereAroundAnOrigin)
{
    const Mathematic m;
    // At distance 10 from the origin, angles 0, 0 point along +z, 90 in the first angle turns to
    // +x and 90 in the second turns to -y. The last case moves 2 from (1,2,3) toward -z.
    expectVector(m.MoveAroundPoint({0, 0, 0}, 10, 0, 0), 0, 0, 10);
    expectVector(m.MoveAroundPoint({0, 0, 0}, 10, 90, 0), 10, 0, 0);
    expectVector(m.MoveAroundPoint({0, 0, 0}, 10, 0, 90), 0, -10, 0);
    expectVector(m.MoveAroundPoint({1, 2, 3}, 2, 180, 0), 1, 2, 1);
}

TEST_F(MathematicTest, ProjectedVectorFillsBothPointsAndReturnsNothing)
{
    CoreState& core = engineState().core;
    // The viewport is 200 x 100 and view and world are identity, so pixel (100, 50) is the centre.
    // Its ray runs along +z from the near plane at 1 to the far plane at 100.
    core.Viewport = {0, 0, 200, 100, 0, 1};
    core.ProjectionMatrix = Math3D::MatrixPerspectiveFovLH(1.0f, 2.0f, 1.0f, 100.0f);
    core.ViewMatrix = Math3D::MatrixIdentity();
    core.WorldMatrix = Math3D::MatrixIdentity();
    const Mathematic m;
    QX_VECTOR3 nearPoint, farPoint;
    // GetProjectedVector returns an empty value and gives its results only through the two
    // out-parameters.
    EXPECT_FALSE(m.GetProjectedVector(100, 50, nearPoint, farPoint).has_value());
    QX_VECTOR3 wantNear, wantFar;
    QuillmarenMath::ScreenToRay(100, 50, wantNear, wantFar);
    expectVector(nearPoint, wantNear.x, wantNear.y, wantNear.z);
    expectVector(farPoint, wantFar.x, wantFar.y, wantFar.z);
    EXPECT_NEAR(nearPoint.z, 1, 1e-3f);
    EXPECT_NEAR(farPoint.z, 100, 0.1f) << "the far point, not a direction";
    QX_VECTOR3 o, d;
    // MousePickVector's origin is the same near point; its direction is not checked here.
    globals().MousePickVector(100, 50, o, d);
    expectVector(o, wantNear.x, wantNear.y, wantNear.z);
}

} // namespace
} // namespace globalstest
