// The global helper object's math: table sine and cosine, angles, vectors, colours, vertices and planes.
#include "GlobalsTestSupport.h"

#include "engine/core/Globals8.h"
#include "engine/platform/gfx/RecordingDevice.h"

#include <cmath>
#include <numbers>

namespace globalstest {
namespace {

using Globals8Math = GlobalsTest;

// at() makes a wrong expected entry fail as an out-of-range error rather than read past the table.
float cosEntry(size_t i) { return engineState().core.CosTable.at(i); }
float sinEntry(size_t i) { return engineState().core.SinTable.at(i); }

TEST_F(Globals8Math, TableCosineAndSineReadTheEntryOfTheNearestQuarterDegree)
{
    struct Case {
        float degrees;
        size_t entry;
    };
    // Entries are quarter degrees: the angle is wrapped into 0..360, multiplied by 4 and rounded.
    // So 0.126 gives 0.504 and entry 1, 359.9 gives 1439.6 and entry 1440, and -1 wraps to 359 and
    // entry 1436.
    const Case cases[] = {
        {0, 0}, {0.124f, 0}, {0.126f, 1}, {90, 360}, {359.9f, 1440}, {360, 1440},
        // Outside 0..360 the angle is wrapped into it.
        {-90, 1080}, {720.5f, 2}, {361, 4}, {-1, 1436}, {-720, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        EXPECT_EQ(globals().CosT(c.degrees), cosEntry(c.entry));
        EXPECT_EQ(globals().SinT(c.degrees), sinEntry(c.entry));
    }
    // 360 reads entry 1440, so the table holds at least 1441 values.
    EXPECT_EQ(globals().CosT(0), 1.0f);
    EXPECT_EQ(globals().CosT(360), 1.0f) << "cos(2 x 3.1415) is 1 as a float";
    EXPECT_NEAR(globals().CosT(90), 0.0000463f, 0.000001f) << "the table's pi is 3.1415";
    EXPECT_NEAR(globals().SinT(-90), -1.0f, 1e-6f);
    EXPECT_NEAR(globals().CosT(720.5f), std::cos(0.5 * 3.1415 / 180), 1e-6);
}

TEST_F(Globals8Math, TableFunctionsFailBeforeTheTablesAreFilledAndForNaN)
{
    // NaN and infinity map to no valid entry, so they raise the subscript error instead of
    // returning a value.
    EXPECT_EQ(errorCode([] { (void)globals().CosT(std::nanf("")); }), QX_ERR_SUBSCRIPT);
    EXPECT_EQ(errorCode([] { (void)globals().SinT(INFINITY); }), QX_ERR_SUBSCRIPT);
    engineState().core.CosTable.clear();
    engineState().core.SinTable.clear();
    // Once the tables are emptied, even an angle that would normally be valid is out of range.
    EXPECT_EQ(errorCode([] { (void)globals().CosT(10); }), QX_ERR_SUBSCRIPT);
    EXPECT_EQ(errorCode([] { (void)globals().SinT(10); }), QX_ERR_SUBSCRIPT);
}

TEST_F(Globals8Math, ArcFunctionsAndAngles)
{
    const float pi = std::numbers::pi_v<float>;
    EXPECT_NEAR(globals().acos(1), 0, 1e-6f);
    EXPECT_NEAR(globals().acos(0), pi / 2, 1e-6f);
    EXPECT_NEAR(globals().asin(1), pi / 2, 1e-6f);
    EXPECT_NEAR(globals().ATan2(1, 1), pi / 4, 1e-6f);
    // 2.356 is 3 pi / 4. The first argument is the sine side and the second the cosine side, so a
    // negative cosine lands in the second quadrant.
    EXPECT_NEAR(globals().ATan2(1, -1), 2.356f, 1e-3f);
    // Straight along the sine side: the limit of the angle, as the engine's arc tangent gives it.
    EXPECT_NEAR(globals().ATan2(1, 0), pi / 2, 1e-6f);
    // Both sides zero give 0 rather than NaN.
    EXPECT_EQ(globals().ATan2(0, 0), 0.0f);
    EXPECT_NEAR(globals().Deg2Rad(180), 3.141592653f, 1e-6f);
    EXPECT_NEAR(globals().Rad2Deg(3.141592653f), 180.0f, 1e-4f);
}

TEST_F(Globals8Math, HeadingOfADirection)
{
    struct Case {
        float vx, vz, degrees;
    };
    // The expected headings, including 45 for (1, 1), are what Direction2Ang returns; 180, 270 and
    // 90 each come out 0.0053 short.
    const Case cases[] = {{0, 1, 0}, {1, 1, 45}, {0, -1, 179.9947f}, {1, 0, 269.9947f}, {-1, 0, 89.9947f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.vx << ", " << c.vz);
        EXPECT_NEAR(globals().Direction2Ang(c.vx, c.vz), c.degrees, 1e-3f);
    }
    EXPECT_EQ(globals().Direction2Ang(0, 0), 0.0f) << "no direction has the heading 0, not NaN";
}

TEST_F(Globals8Math, DistancesAndVectors)
{
    // Worked numbers: offsets 3 and 4 give 5, and offsets 2, 3 and 6 give 7.
    EXPECT_FLOAT_EQ(globals().GetDistance2D(1, 1, 4, 5), 5);
    EXPECT_FLOAT_EQ(globals().GetDistance3D(1, 2, 3, 3, 5, 9), 7);
    EXPECT_EQ(globals().VModulus({0, 0, 0}), 0.0f);
    // A zero vector normalises to zero, not to NaN.
    expectVector(globals().VNormalize({0, 0, 0}), 0, 0, 0);
    expectVector(globals().VNormalize({0, 3, 4}), 0, 0.6f, 0.8f);
    expectVector(globals().VCrossProduct({1, 0, 0}, {0, 1, 0}), 0, 0, 1);
    EXPECT_FLOAT_EQ(globals().VDotProduct({1, 2, 3}, {4, 5, 6}), 32);
    // (1,2,3) + (1,1,1) - (0,1,2) is (2,2,2), and doubling it gives (4,4,4).
    expectVector(globals().VScale(globals().VSubtract(globals().VAdd({1, 2, 3}, {1, 1, 1}), {0, 1, 2}), 2), 4, 4, 4);
    expectVector(globals().Vector(1, 2, 3), 1, 2, 3);
    expectVector(globals().Vector3(1, 2, 3), 1, 2, 3);
}

TEST_F(Globals8Math, BounceReflectsAndKeepsTheSpeed)
{
    // out starts at 9s so the check sees it overwritten.
    QX_VECTOR3 out{9, 9, 9};
    // The result matches v - 2(v.n)n: v.n is -1, so (1,-1,0) becomes (1,1,0), with its length
    // unchanged.
    globals().BounceVelocity({1, -1, 0}, {0, 1, 0}, out);
    expectVector(out, 1, 1, 0);
    globals().BounceVelocity({0, -5, 0}, {0, 1, 0}, out);
    // The same rule turns (0,-5,0) into (0,5,0), keeping the speed 5.
    expectVector(out, 0, 5, 0);
}

TEST_F(Globals8Math, PackedColoursSpillWithoutARangeCheck)
{
    struct Case {
        float r, g, b, a;
        uint32_t packed;
    };
    // Each channel is multiplied by 255 and rounded, so 0.498 gives 126.99 and alpha 0x7F. In the
    // last row 2 x 255 = 510 = 0x1FE; its top bit lands in bit 24, already set by alpha 0xFF,
    // leaving 0xFE in red.
    const Case cases[] = {
        {1, 1, 1, 1, 0xFFFFFFFFu},
        {1, 0, 0, 0.5f, 0x80FF0000u}, // 127.5 rounds to 128
        {0, 0, 0, 0.498f, 0x7F000000u},
        {2, 0, 0, 1, 0xFFFE0000u},    // 510 spills into the alpha byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r << " " << c.g << " " << c.b << " " << c.a);
        EXPECT_EQ(static_cast<uint32_t>(globals().RGBA(c.r, c.g, c.b, c.a)), c.packed);
    }
    // A value too large for the integer conversion, or NaN, raises the overflow error instead of
    // being packed.
    EXPECT_EQ(errorCode([] { (void)globals().RGBA(1e30f, 0, 0, 1); }), QX_ERR_OVERFLOW);
    EXPECT_EQ(errorCode([] { (void)globals().RGBA(0, std::nanf(""), 0, 1); }), QX_ERR_OVERFLOW);
    // Colorkey returns the value it is given.
    EXPECT_EQ(globals().Colorkey(-16777216), -16777216);
    const QX_COLOR c = globals().ColorValue(0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_EQ(c.r, 0.1f);
    EXPECT_EQ(c.a, 0.4f);
}

TEST_F(Globals8Math, RectanglesFromNumbersAndNumberTexts)
{
    // Each argument may be an integer, a double, a number text or a float. " 30 " is parsed
    // despite its spaces, 2.5 becomes 2 and 3.5 becomes 4.
    const RECT r = globals().REC(int16_t{1}, 2.5, std::string(" 30 "), 3.5f);
    EXPECT_EQ(r.Left, 1);
    EXPECT_EQ(r.Top, 2) << "halves round to even";
    EXPECT_EQ(r.Right, 30);
    EXPECT_EQ(r.Bottom, 4);
    // A text that is not a number raises the type-mismatch error.
    EXPECT_EQ(errorCode([] { (void)globals().REC(1, 2, std::string("wide"), 4); }), QX_ERR_TYPE_MISMATCH);
}

TEST_F(Globals8Math, VertexBuilders)
{
    // LVertex's single colour argument fills both Color and Specular.
    const LitVertex l = globals().LVertex(1, 2, 3, -5, 0.25f, 0.75f);
    EXPECT_EQ(l.z, 3);
    EXPECT_EQ(l.Color, -5);
    EXPECT_EQ(l.Specular, -5);
    EXPECT_EQ(l.v, 0.75f);
    // TLVertex likewise copies its colour into both fields.
    const TransformedVertex t = globals().TLVertex(1, 2, 3, 7, 0.5f, 0.25f);
    EXPECT_EQ(t.Rhw, 0.5f);
    EXPECT_EQ(t.Color, 7);
    EXPECT_EQ(t.Specular, 7);
    EXPECT_EQ(t.u, 0.5f);
    // Vertex2's ten arguments fill the fields in order, so the 4th is nx, the 7th u and the 10th
    // v2.
    const NormalVertex n = globals().Vertex2(1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
    EXPECT_EQ(n.nx, 4);
    EXPECT_EQ(n.u, 7);
    EXPECT_EQ(n.v2, 10);
}

TEST_F(Globals8Math, Planes)
{
    // MakePlane keeps the normal and d as given, and MakePlane2 keeps the four coefficients as
    // given.
    const QX_PLANE p = globals().MakePlane({0, 1, 0}, -2);
    EXPECT_EQ(p.b, 1);
    EXPECT_EQ(p.d, -2);
    const QX_PLANE q = globals().MakePlane2(1, 2, 3, 4);
    EXPECT_EQ(q.c, 3);
    EXPECT_EQ(q.d, 4);
    // All three points lie at y = 2, so the plane comes out as 0x + 1y + 0z - 2 = 0.
    const QX_PLANE f = globals().MakePlaneFromPoints({0, 2, 0}, {0, 2, 1}, {1, 2, 0});
    EXPECT_NEAR(f.b, 1, 1e-6f);
    EXPECT_NEAR(f.d, -2, 1e-6f);
}

TEST_F(Globals8Math, SegmentAndPlane)
{
    const QX_PLANE ground{0, 1, 0, 0};
    QX_VECTOR3 hit{7, 7, 7};
    // The segment from y 5 to y -5 crosses y = 0 halfway, at the origin.
    EXPECT_TRUE(globals().GetPlaneIntersection(hit, {0, 5, 0}, {0, -5, 0}, ground));
    expectVector(hit, 0, 0, 0);
    hit = {7, 7, 7};
    // Going from y 5 to y 1, the line would meet y = 0 only at t = 1.25, past the segment's end.
    EXPECT_FALSE(globals().GetPlaneIntersection(hit, {0, 5, 0}, {0, 1, 0}, ground)) << "the crossing lies beyond";
    EXPECT_FALSE(globals().GetPlaneIntersection(hit, {0, 0, 0}, {5, 0, 0}, ground)) << "the segment lies in the plane";
    // Neither failed call writes to hit.
    expectVector(hit, 7, 7, 7);
    // For the plane y - 2 = 0, the segment from y 6 to y -2 crosses at t = 0.5, which gives
    // (2,2,2).
    EXPECT_TRUE(globals().GetPlaneIntersection(hit, {2, 6, 0}, {2, -2, 4}, {0, 1, 0, -2}));
    expectVector(hit, 2, 2, 2);
}

TEST_F(Globals8Math, APlaneThatIsNotNormalisedCrossesWhereItsUnitFormDoes)
{
    // The plane y = 2 written with normals of several lengths, and one tilted plane.
    struct Case {
        QX_PLANE plane;
        QX_VECTOR3 start, end, want;
    };
    // Scaling all four coefficients, as in (0,3,0,-6) or (0,0.25,0,-0.5), must give the same
    // point. The tilted plane 2x + 2y - 8 = 0 is x + y = 4, which a segment along x at y 0 meets
    // at x 4.
    const Case cases[] = {
        {{0, 1, 0, -2}, {2, 6, 0}, {2, -2, 4}, {2, 2, 2}},
        {{0, 3, 0, -6}, {2, 6, 0}, {2, -2, 4}, {2, 2, 2}},
        {{0, 0.25f, 0, -0.5f}, {2, 6, 0}, {2, -2, 4}, {2, 2, 2}},
        {{2, 2, 0, -8}, {0, 0, 1}, {8, 0, 1}, {4, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.plane.a << ", " << c.plane.b << ", " << c.plane.c << ", " << c.plane.d);
        QX_VECTOR3 hit{7, 7, 7};
        ASSERT_TRUE(globals().GetPlaneIntersection(hit, c.start, c.end, c.plane));
        expectVector(hit, c.want.x, c.want.y, c.want.z);
    }
    QX_VECTOR3 hit{7, 7, 7};
    EXPECT_FALSE(globals().GetPlaneIntersection(hit, {0, 0, 0}, {0, 1, 0}, {0, 0, 0, 0})) << "a plane without a normal";
    expectVector(hit, 7, 7, 7);
}

TEST_F(Globals8Math, UserClipPlanesSetTheEnableMask)
{
    auto dev = useRecordingDevice();
    // Indices 6 and -1 are ignored without any device call.
    globals().SetUserClipPlane(true, 6, 0, 1, 0, 0);
    globals().SetUserClipPlane(true, -1, 0, 1, 0, 0);
    EXPECT_TRUE(dev->calls().empty());
    globals().SetUserClipPlane(true, 0, 0, 1, 0, 2);
    globals().SetUserClipPlane(true, 2, 1, 0, 0, 0);
    EXPECT_EQ(dev->callsStartingWith("SetClipPlane("),
              (std::vector<std::string>{"SetClipPlane(0, 0, 1, 0, 2)", "SetClipPlane(2, 1, 0, 0, 0)"}));
    // With planes 0 and 2 enabled, the last call writes the mask 1 + 4 = 5.
    EXPECT_EQ(dev->calls().back(), "SetRenderState(152, 5)");
    dev->clearCalls();
    globals().SetUserClipPlane(false, 0, 9, 9, 9, 9);
    // Disabling plane 0 ignores the coefficients and clears bit 0, so the mask goes from 5 to 4.
    EXPECT_EQ(dev->calls(), (std::vector<std::string>{"SetRenderState(152, 4)"}));
}

TEST_F(Globals8Math, UserClipPlanesNeedTheDevice)
{
    // Without a device an in-range index fails, and its enabled flag stays unset.
    EXPECT_EQ(errorCode([] { globals().SetUserClipPlane(true, 1, 0, 1, 0, 0); }), QX_ERR_OBJECT_MISSING);
    EXPECT_FALSE(engineState().core.ClipPlaneEnabled[1]);
    // Index 7 is dropped by the range check before the device is needed, so it returns no error.
    EXPECT_EQ(errorCode([] { globals().SetUserClipPlane(true, 7, 0, 1, 0, 0); }), 0);
}

} // namespace
} // namespace globalstest
