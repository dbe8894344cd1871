// Tests of the vector, matrix, colour, Bezier and ray helpers of the two math modules.
#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/Math3D.h"
#include "engine/core/QXMath.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/core/QuillmarenMath.h"
#include "tests/engine/core/MatrixNear.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using namespace qx;
namespace QM = qx::QuillmarenMath;

namespace {

// The two mesh vertex layouts, as the mesh table defines them.
struct TestNormalVertex {
    // The fields are read back by name after MakeVertex2, which fills them in declaration order:
    // given 1 to 10, nz gets 6, u2 gets 9 and v2 gets 10.
    float x, y, z, nx, ny, nz, u, v, u2, v2;
};
// diffuse and specular are signed, so the colour -1 given to MakeLVertex2 is expected back as -1
// in both, with all 32 bits set.
struct TestColorVertex {
    float x, y, z;
    int32_t diffuse, specular;
    float u, v, u2, v2;
};

// Each component is compared on its own against an absolute tolerance; a tolerance of 0 demands
// the exact value, as used where a result must land precisely on a control point or an impact
// point.
void expectVector(const QX_VECTOR3& v, float x, float y, float z, float tolerance = 1e-5f)
{
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

using qxtest::expectMatrixNear;

// Entry (i, j) is base - 3 + 0.5 * (4i + j), so sample(1) runs from -2 at m[0][0] to 5.5 at
// m[3][3]; the fourth column is not (0, 0, 0, 1), which lets the MultiplyMatrix test see that
// column replaced.
QX_MATRIX sample(float base)
{
    QX_MATRIX m;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m.m[i][j] = base + static_cast<float>(i * 4 + j) * 0.5f - 3.0f;
    return m;
}

} // namespace

// Pairs a float colour with its expected packed word: alpha in the top byte, then red, green and
// blue.
struct ColorCase {
    QX_COLOR color;
    uint32_t packed;
};

TEST(QuillmarenMath, ColorValueToLongCases)
{
    // In {2, 0.5, 0, 1} red clamps to 0xFF and green gives 127.5, rounded to 0x80 in bits 8 to 15;
    // with blue at -1/255 the channel scales to -1, whose bits also fill the green, red and alpha
    // bytes, so an otherwise zero colour packs to 0xFFFFFFFF.
    const ColorCase cases[] = {
        {{1, 1, 1, 1}, 0xFFFFFFFFu},
        {{0, 0, 0, 0.5f}, 0x80000000u},      // 127.5 rounds to 128
        {{1.002f, 0, 0, 1}, 0xFFFF0000u},    // above 1 clamps to 255 instead of giving 0
        {{2, 0.5f, 0, 1}, 0xFFFF8000u},
        {{0, 0, -1.0f / 255, 0}, 0xFFFFFFFFu}, // a negative channel spreads into the higher ones
        {{0, 0, 0, 0}, 0u},
    };
    for (const ColorCase& c : cases) {
        // The result is cast to unsigned so that words with the top bit set compare equal to the
        // hexadecimal literals.
        EXPECT_EQ(static_cast<uint32_t>(QM::ColorValueToLong(c.color)), c.packed)
            << c.color.r << " " << c.color.g << " " << c.color.b << " " << c.color.a;
    }
    // MakeRGBA takes the four channels separately and must pack them, clamp included, exactly as
    // ColorValueToLong does.
    EXPECT_EQ(QM::MakeRGBA(1.002f, 0, 0, 1), QM::ColorValueToLong({1.002f, 0, 0, 1}));
    // A NaN channel raises Error instead of yielding a packed word.
    EXPECT_THROW(QM::ColorValueToLong({std::nanf(""), 0, 0, 0}), Error);
}

TEST(QuillmarenMath, LongToColorValueReadsAlphaUnsigned)
{
    // 0x7FFFFFFF has the alpha byte 0x7F, so alpha is 127/255, and each colour byte 0xFF gives 1.
    const QX_COLOR c = QM::LongToColorValue(0x7FFFFFFF);
    EXPECT_FLOAT_EQ(c.a, 127.0f / 255.0f);
    EXPECT_FLOAT_EQ(c.r, 1.0f);
    EXPECT_FLOAT_EQ(c.g, 1.0f);
    EXPECT_FLOAT_EQ(c.b, 1.0f);
    // This word is negative as an int32_t, yet alpha must still read 0x80 = 128; the bytes 0x10,
    // 0x20 and 0x30 give red, green and blue of 16, 32 and 48 over 255.
    const QX_COLOR d = QM::LongToColorValue(static_cast<int32_t>(0x80102030u));
    EXPECT_FLOAT_EQ(d.a, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(d.r, 16.0f / 255.0f);
    EXPECT_FLOAT_EQ(d.g, 32.0f / 255.0f);
    EXPECT_FLOAT_EQ(d.b, 48.0f / 255.0f);
}

TEST(QuillmarenMath, BytesToIntegerAndFloatToDWord)
{
    struct Case {
        uint8_t low, high;
        int16_t value;
    };
    // The high byte goes on top and the 16-bit result is signed: 0x01 with 0x80 makes 0x8001,
    // which reads as -32767, while 0xFF with 0x7F makes 32767.
    const Case cases[] = {{0xFF, 0xFF, -1}, {0x00, 0x80, -32768}, {0x01, 0x80, -32767}, {0xFF, 0x7F, 32767},
                          {0x34, 0x12, 0x1234}};
    for (const Case& c : cases) EXPECT_EQ(QM::BytesToInteger(c.low, c.high), c.value);
    // FloatToDWord returns the IEEE 754 bit pattern: 1.0f is 0x3F800000, and -2.0f sets the sign
    // bit to give 0xC0000000.
    EXPECT_EQ(QM::FloatToDWord(1.0f), 0x3F800000);
    EXPECT_EQ(QM::FloatToDWord(-2.0f), static_cast<int32_t>(0xC0000000u));
}

TEST(QuillmarenMath, MaxComponentCases)
{
    // Ties in either position and an all-negative vector are covered; the -1 result shows there is
    // no floor at zero.
    EXPECT_EQ(QM::MaxComponent({2, 2, 1}), 2);
    EXPECT_EQ(QM::MaxComponent({1, 2, 2}), 2);
    EXPECT_EQ(QM::MaxComponent({-1, -2, -3}), -1);
    EXPECT_EQ(QM::MaxComponent({1, 3, 2}), 3);
}

TEST(QuillmarenMath, VertexBuilders)
{
    const TransformedVertex tl = QM::MakeTLVertex(1, 2, 3, 0x11223344, 0.25f, 0.75f);
    // With these arguments Rhw is expected to be 0.5, and the one colour fills both Color and
    // Specular.
    EXPECT_EQ(tl.Rhw, 0.5f);
    EXPECT_EQ(tl.Color, 0x11223344);
    EXPECT_EQ(tl.Specular, 0x11223344);
    const auto cv = QM::MakeLVertex2<TestColorVertex>(1, 2, 3, -1, 0, 4, 0, 0);
    EXPECT_EQ(cv.u, 0);
    EXPECT_EQ(cv.v, 4);
    EXPECT_EQ(cv.u2, 0);
    EXPECT_EQ(cv.v2, 0);
    EXPECT_EQ(cv.diffuse, -1);
    EXPECT_EQ(cv.specular, -1);
    const auto nv = QM::MakeVertex2<TestNormalVertex>(1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
    EXPECT_EQ(nv.nz, 6);
    EXPECT_EQ(nv.u2, 9);
    EXPECT_EQ(nv.v2, 10);
    // VertexToVector keeps only the position and drops the normal and texture coordinates.
    expectVector(QM::VertexToVector(nv), 1, 2, 3);
}

TEST(QuillmarenMath, VariantBuildersConvertOrFail)
{
    // Each argument may be a number or text; the text " 2.5 " is read with its spaces to 2.5.
    expectVector(QM::MakeVectorFromVariants(int16_t{1}, std::string(" 2.5 "), 3.25), 1, 2.5f, 3.25f);
    // The text colour 255 fills both Color and Specular, and the boolean true given for v converts
    // to -1.
    const LitVertex lv = QM::MakeLVertex(1.0f, 2, 3, std::string("255"), 0.5, true);
    EXPECT_EQ(lv.Color, 255);
    EXPECT_EQ(lv.Specular, 255);
    EXPECT_EQ(lv.v, -1.0f);
    // Halves round to the even integer, so 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2; the text 7
    // converts as a number.
    const RECT r = QM::MakeRect(2.5, 3.5, -2.5, std::string("7"));
    EXPECT_EQ(r.Left, 2);
    EXPECT_EQ(r.Top, 4);
    EXPECT_EQ(r.Right, -2);
    EXPECT_EQ(r.Bottom, 7);
    try {
        QM::MakeVector2(std::string("abc"), 1);
        FAIL() << "a text that is no number must fail";
    } catch (const Error& e) {
        // Text that does not read as a number fails with QX_ERR_TYPE_MISMATCH.
        EXPECT_EQ(e.code(), QX_ERR_TYPE_MISMATCH);
    }
    // A value of 1e12 is too large for a rect edge, and empty text is not taken as zero; both
    // throw.
    EXPECT_THROW(QM::MakeRect(1e12, 0, 0, 0), Error);
    EXPECT_THROW(QM::MakeVector2(std::string(""), 1), Error);
}

TEST(QuillmarenMath, VectorArithmetic)
{
    const QX_VECTOR3 a{1, 2, 3}, b{4, -5, 6};
    expectVector(QM::AddVectors(a, b), 5, -3, 9);
    expectVector(QM::SubtractVectors(a, b), -3, 7, -3);
    expectVector(QM::ScaleVector(a, 2), 2, 4, 6);
    expectVector(QM::NegateVector(a), -1, -2, -3);
    expectVector(QM::MultiplyComponents(a, b), 4, -10, 18);
    // The midpoint halves each sum, so (1 + 4) / 2 = 2.5; the dot product is 1*4 + 2*(-5) + 3*6 =
    // 12.
    expectVector(QM::VectorMidpoint(a, b), 2.5f, -1.5f, 4.5f);
    EXPECT_FLOAT_EQ(QM::DotProduct(a, b), 12);
    EXPECT_FLOAT_EQ(QM::VectorLength({3, 4, 0}), 5);
    // A zero vector normalises to zero rather than to NaN.
    expectVector(QM::NormalizeVector({0, 0, 0}), 0, 0, 0);
    expectVector(QM::NormalizeVector({0, 3, 4}), 0, 0.6f, 0.8f);
    EXPECT_TRUE(QM::VectorsEqual(a, a));
    // VectorsEqual is exact: a z that differs by about 5e-7 counts as different.
    EXPECT_FALSE(QM::VectorsEqual(a, {1, 2, 3.0000005f}));
}

TEST(QuillmarenMath, MultiplyMatrixForcesFourthColumn)
{
    const QX_MATRIX a = sample(1), b = sample(-2);
    QX_MATRIX out;
    // MultiplyMatrix is checked against the full product from Math3D: the first three columns must
    // agree, while the fourth is forced to 0, 0, 0, 1 whatever the inputs hold.
    QXMath::MultiplyMatrix(out, a, b);
    const QX_MATRIX full = Math3D::MatrixMultiply(a, b);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 3; ++j) EXPECT_FLOAT_EQ(out.m[i][j], full.m[i][j]);
        EXPECT_EQ(out.m[i][3], i == 3 ? 1.0f : 0.0f);
    }
    QX_MATRIX alias = a;
    // The output may alias either input, and the result must equal the unaliased one exactly, so
    // the product has to be complete before out is written.
    QXMath::MultiplyMatrix(alias, alias, b);
    expectMatrixNear(alias, out, 0);
    alias = b;
    QXMath::MultiplyMatrix(alias, a, alias);
    expectMatrixNear(alias, out, 0);
}

TEST(QuillmarenMath, ProcessorProductsComputeEverything)
{
    const QX_MATRIX a = sample(1), b = sample(-2);
    const QX_MATRIX full = Math3D::MatrixMultiply(a, b);
    QX_MATRIX out;
    // The SSE and 3DNow variants compute every entry, the fourth column included, to within 1e-4
    // of the full product; the SSE one is also run with its output aliasing the first input.
    QXMath::MultiplyMatrixSSE(out, a, b);
    expectMatrixNear(out, full, 1e-4f);
    QXMath::MultiplyMatrix3DNow(out, a, b);
    expectMatrixNear(out, full, 1e-4f);
    QX_MATRIX alias = a;
    QXMath::MultiplyMatrixSSE(alias, alias, b);
    expectMatrixNear(alias, full, 1e-4f);
}

struct AngleCase {
    float y, x, expected;
};

TEST(QuillmarenMath, ArcTan2Cases)
{
    // For x below zero the expected angle is atan(y / x) plus 3.141592: (1, -1) gives -0.785398 +
    // 3.141592 = 2.356194, and (-1, -1) gives 0.785398 + 3.141592 = 3.926990, which lies above pi
    // rather than being wrapped to a negative angle; with x at zero the sign of y picks plus or
    // minus pi / 2, and (0, 0) yields 0.
    const AngleCase cases[] = {
        {1, -1, static_cast<float>(std::atan(-1.0) + 3.141592)}, // about 2.356
        {1, 1, static_cast<float>(std::numbers::pi / 4)},
        {-1, -1, static_cast<float>(std::atan(1.0) + 3.141592)},
        {-1, 1, static_cast<float>(-std::numbers::pi / 4)},
        {1, 0, static_cast<float>(std::numbers::pi / 2)}, // on the Y axis: the limit, not 0
        {-3, 0, static_cast<float>(-std::numbers::pi / 2)},
        {0, 0, 0},
        {0, -2, 3.141592f},
    };
    for (const AngleCase& c : cases) EXPECT_FLOAT_EQ(QXMath::ArcTan2(c.y, c.x), c.expected) << c.y << "," << c.x;
}

TEST(QuillmarenMath, ArcSinArcCosLimits)
{
    EXPECT_FLOAT_EQ(QXMath::ArcSin(1), static_cast<float>(std::numbers::pi / 2));
    EXPECT_FLOAT_EQ(QXMath::ArcSin(-1), static_cast<float>(-std::numbers::pi / 2));
    // The limits at 1 and -1 must be exactly pi / 2, 0 and pi; inputs outside that range give NaN
    // instead of being clamped or raising an error.
    EXPECT_NEAR(QXMath::ArcCos(1), 0, 1e-7);
    EXPECT_FLOAT_EQ(QXMath::ArcCos(-1), static_cast<float>(std::numbers::pi));
    EXPECT_FLOAT_EQ(QXMath::ArcSin(0.5f), static_cast<float>(std::asin(0.5)));
    EXPECT_TRUE(std::isnan(QXMath::ArcSin(1.1f)));
    EXPECT_TRUE(std::isnan(QXMath::ArcCos(-1.1f)));
}

TEST(QuillmarenMath, EulerToQuaternionSingleAxes)
{
    QX_QUATERNION q;
    // Each angle is halved: 0.3 about X alone gives x = sin 0.15 and w = cos 0.15.
    QXMath::EulerToQuaternion({0.3f, 0, 0}, q);
    EXPECT_FLOAT_EQ(q.x, static_cast<float>(std::sin(0.15)));
    EXPECT_FLOAT_EQ(q.w, static_cast<float>(std::cos(0.15)));
    // With the angles 0.3, 0.2 and 0.1, the halves 0.15, 0.1 and 0.05 enter the products below;
    // the signs of the z and x terms fix the order in which the three rotations combine.
    QXMath::EulerToQuaternion({0.3f, 0.2f, 0.1f}, q);
    const double cx = std::cos(0.15), sx = std::sin(0.15), cy = std::cos(0.1), sy = std::sin(0.1);
    const double cz = std::cos(0.05), sz = std::sin(0.05);
    EXPECT_NEAR(q.x, sx * cy * cz - cx * sy * sz, 1e-6);
    EXPECT_NEAR(q.y, cx * sy * cz + sx * cy * sz, 1e-6);
    EXPECT_NEAR(q.z, cx * cy * sz - sx * sy * cz, 1e-6);
    EXPECT_NEAR(q.w, cx * cy * cz + sx * sy * sz, 1e-6);
}

TEST(QuillmarenMath, MatrixBuilders)
{
    const QX_VECTOR3 p{1, 2, 3};
    // Translating a default matrix by (10, 20, 30) moves (1, 2, 3) to (11, 22, 33).
    expectVector(QM::TransformPoint(QM::TranslateMatrix(QX_MATRIX{}, 10, 20, 30), p), 11, 22, 33);
    // The scale swaps Y and Z: (1, 2, 3) with the factors 2, 3 and 4 becomes (1*2, 3*3, 2*4) = (2,
    // 9, 8).
    expectVector(QM::TransformPoint(QM::ScaleMatrixSwapYZ(QX_MATRIX{}, 2, 3, 4), p), 2, 9, 8);
    // Angles are given in degrees, so 90 about X must equal the radian rotation from Math3D.
    const QX_MATRIX r = QM::RotateMatrixDegrees(QX_MATRIX{}, 90, 0, 0);
    expectMatrixNear(r, Math3D::MatrixRotationX(static_cast<float>(90 * 3.141592653 / 180)));
    const QX_MATRIX ypr = QM::RotateMatrixDegrees(QX_MATRIX{}, 10, 20, 30);
    const float k = static_cast<float>(3.141592653 / 180);
    // The arguments (10, 20, 30) rotate about X, Y and Z, and the result must equal Z(30) times
    // X(10) times Y(20), in that order.
    const QX_MATRIX manual = Math3D::MatrixMultiply(
        Math3D::MatrixMultiply(Math3D::MatrixRotationZ(30 * k), Math3D::MatrixRotationX(10 * k)),
        Math3D::MatrixRotationY(20 * k));
    expectMatrixNear(ypr, manual);
    const QX_MATRIX m = QM::TranslateMatrix(QM::RotateMatrixDegrees(QX_MATRIX{}, 10, 20, 30), 5, 6, 7);
    const QX_VECTOR3 moved = QM::TransformPoint(m, p);
    // InverseTransformPoint undoes both the rotation and the translation to within 1e-4.
    expectVector(QM::InverseTransformPoint(m, moved), 1, 2, 3, 1e-4f);
    QX_MATRIX singular;
    singular.m[0][0] = 0;
    // For this singular matrix the point must come back exactly as given.
    expectVector(QM::InverseTransformPoint(singular, p), 1, 2, 3, 0);
}

TEST(QuillmarenMath, MatrixToAnglesSignsAndGimbalLock)
{
    // A Y rotation comes back with its own sign, while X and Z rotations come back negated.
    expectVector(QM::MatrixToAngles(Math3D::MatrixRotationY(0.3f)), 0, 0.3f, 0);
    expectVector(QM::MatrixToAngles(Math3D::MatrixRotationX(0.3f)), -0.3f, 0, 0);
    expectVector(QM::MatrixToAngles(Math3D::MatrixRotationZ(0.3f)), 0, 0, -0.3f);
    // With m[0][2] at 1 the Y angle is -pi / 2; x is then set to 0, and z comes from -ArcTan2 of
    // m[1][0] = 0.5 against 1.
    QX_MATRIX lock;
    lock.m[0][0] = 0;
    lock.m[0][2] = 1;
    lock.m[2][2] = 0;
    lock.m[1][0] = 0.5f;
    const QX_VECTOR3 a = QM::MatrixToAngles(lock);
    EXPECT_EQ(a.x, 0);
    EXPECT_FLOAT_EQ(a.y, static_cast<float>(-std::numbers::pi / 2));
    EXPECT_FLOAT_EQ(a.z, -QXMath::ArcTan2(0.5f, 1));
}

TEST(QuillmarenMath, BasisAndProjections)
{
    QX_VECTOR3 o1, o2;
    QM::MakeBasis({0, 0, 2}, o1, o2);
    // For (0, 0, 2) the basis is o1 = (0, 1, 0) and o2 = (1, 0, 0).
    expectVector(o2, 1, 0, 0);
    expectVector(o1, 0, 1, 0);
    QM::MakeBasis({0, 3, 0}, o1, o2);
    // A vector along Y yields two zero vectors instead of a basis.
    expectVector(o1, 0, 0, 0);
    expectVector(o2, 0, 0, 0);
    QX_VECTOR3 out;
    QM::ProjectOntoVector({3, 4, 5}, {2, 0, 0}, out);
    // Only the direction of the target counts: projecting onto (2, 0, 0) keeps x = 3 without
    // doubling it.
    expectVector(out, 3, 0, 0);
    QM::ProjectOntoPlane({3, 4, 5}, {1, 0, 0}, {0, 1, 0}, out);
    // The plane spanned by the X and Y axes drops the z component.
    expectVector(out, 3, 4, 0);
}

TEST(QuillmarenMath, BezierTablesAndPoints)
{
    CoreState& core = engineState().core;
    // The tables live in the shared engine state, so they are cleared first to make the throw
    // before BuildBezierTables certain.
    core.CubicBezierTable.clear();
    core.QuadraticBezierTable.clear();
    const QX_VECTOR3 p0{0, 0, 0}, p1{1, 2, 0}, p2{3, 2, 1}, p3{4, 0, 5};
    EXPECT_THROW(QM::CubicBezierPoint(p0, p1, p2, p3, 0), Error); // before the tables exist
    QM::BuildBezierTables();
    EXPECT_EQ(core.CubicBezierTable.size(), 1029u);
    EXPECT_EQ(core.QuadraticBezierTable.size(), 773u);
    // Indices 0 and 1024 land exactly on p0 and p3, and 512 is t = 0.5, where (p0 + 3 p1 + 3 p2 +
    // p3) / 8 gives x = (0 + 3 + 9 + 4) / 8 = 2.
    expectVector(QM::CubicBezierPoint(p0, p1, p2, p3, 0), 0, 0, 0, 0);
    expectVector(QM::CubicBezierPoint(p0, p1, p2, p3, 1024), 4, 0, 5, 0);
    expectVector(QM::CubicBezierPoint(p0, p1, p2, p3, 512), 2, 1.5f, 1);
    // The quadratic table spans 768 steps: 768 is exactly p2, and 384 is t = 0.5, where (p0 + 2 p1
    // + p2) / 4 gives x = (0 + 2 + 3) / 4 = 1.25.
    expectVector(QM::QuadraticBezierPoint(p0, p1, p2, 768), 3, 2, 1, 0);
    expectVector(QM::QuadraticBezierPoint(p0, p1, p2, 384), 1.25f, 1.5f, 0.25f);
    // The indices 1026 and -1 raise Error.
    EXPECT_THROW(QM::CubicBezierPoint(p0, p1, p2, p3, 1026), Error);
    EXPECT_THROW(QM::QuadraticBezierPoint(p0, p1, p2, -1), Error);
}

TEST(QuillmarenMath, CubicPatchFillsRowsAndLeavesSpare)
{
    QM::BuildBezierTables();
    std::vector<QX_VECTOR3> points;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) points.push_back({static_cast<float>(c), static_cast<float>(r * c), static_cast<float>(r)});
    QM::TessellateCubicPatch(points, 2, 2);
    const auto& out = engineState().core.PatchVertices;
    // Two divisions each way give 3 by 3 = 9 vertices, plus one spare element at the end.
    ASSERT_EQ(out.size(), 10u);
    // Index 3 starts the second row at v = 0.5, and index 4 is the centre, with u = 0.5.
    EXPECT_EQ(out[3].v, 0.5f);
    EXPECT_EQ(out[4].u, 0.5f);
    EXPECT_EQ(out[4].ny, 1.0f);
    expectVector({out[0].x, out[0].y, out[0].z}, 0, 0, 0, 0);
    expectVector({out[8].x, out[8].y, out[8].z}, 3, 9, 3, 1e-5f);
    EXPECT_EQ(out[9].x, 0);
    EXPECT_EQ(out[9].ny, 0); // the spare element is never written
    // Nine control points with divisions 4 and 1 give (4 + 1) * (1 + 1) = 10 vertices, plus the
    // spare, for 11.
    QM::TessellateQuadraticPatch(std::span(points).first(9), 4, 1);
    EXPECT_EQ(engineState().core.PatchVertices.size(), 11u);
    EXPECT_EQ(engineState().core.PatchVertices[2].v, 0.25f);
    // Zero divisions and fewer than 16 control points both raise Error.
    EXPECT_THROW(QM::TessellateCubicPatch(points, 0, 2), Error);
    EXPECT_THROW(QM::TessellateCubicPatch(std::span(points).first(15), 2, 2), Error);
}

struct RayCase {
    const char* name;
    QX_VECTOR3 origin, direction;
    // twoSided is the answer expected from the two tests that accept either face, and culled is
    // the answer from the test that rejects back faces.
    bool twoSided, culled;
};

TEST(QuillmarenMath, RayTriangleCases)
{
    // Triangle in the plane z = 0, front face seen from -z (clockwise winding seen from the ray).
    const QX_VECTOR3 v0{0, 0, 0}, v1{0, 1, 0}, v2{1, 0, 0};
    // Edges count as hits in all three tests; a ray that starts in the plane (t = 0) or meets the
    // back face hits only in the two-sided tests; a triangle behind the origin is still reported
    // by all three, so none of them rejects a hit at negative t.
    const RayCase cases[] = {
        {"front hit", {0.25f, 0.25f, -5}, {0, 0, 1}, true, true},
        {"back face", {0.25f, 0.25f, 5}, {0, 0, -1}, true, false},
        {"in the plane", {-1, 0.25f, 0}, {1, 0, 0}, false, false},
        {"outside", {2, 2, -5}, {0, 0, 1}, false, false},
        {"on the edge u = 0", {0.5f, 0, -1}, {0, 0, 1}, true, true},
        {"on the edge v = 0", {0, 0.5f, -1}, {0, 0, 1}, true, true},
        {"on the edge u + v = 1", {0.5f, 0.5f, -1}, {0, 0, 1}, true, true},
        {"t = 0", {0.25f, 0.25f, 0}, {0, 0, 1}, true, false},
        {"behind the origin", {0.25f, 0.25f, 5}, {0, 0, 1}, true, true},
    };
    for (const RayCase& c : cases) {
        float t = 0, u = 0, v = 0;
        EXPECT_EQ(QM::IntersectRayTriangle(c.origin, c.direction, v0, v1, v2, t, u, v, false), c.twoSided) << c.name;
        EXPECT_EQ(QXMath::IntersectTriangle(c.origin, c.direction, v0, v1, v2, t, u, v), c.twoSided) << c.name;
    }
    for (const RayCase& c : cases) {
        float t = 0, u = 0, v = 0;
        // IntersectTriangleCulled takes the vertices first, then the direction before the origin,
        // unlike the other two.
        EXPECT_EQ(QuillmarenGlobal::IntersectTriangleCulled(v0, v1, v2, c.direction, c.origin, t, u, v, false), c.culled) << c.name;
    }
}

TEST(QuillmarenMath, StoringHitsWriteTheCollisionState)
{
    CoreState& core = engineState().core;
    const QX_VECTOR3 v0{0, 0, 0}, v1{0, 2, 0}, v2{2, 0, 0};
    float t = 0, u = 0, v = 0;
    // The normal is reset so that the first call, made with storing off, can be seen to leave it
    // untouched.
    core.CollisionNormal = {};
    ASSERT_TRUE(QM::IntersectRayTriangle({0.5f, 0.5f, -3}, {0, 0, 2}, v0, v1, v2, t, u, v, false));
    expectVector(core.CollisionNormal, 0, 0, 0, 0);
    // With storing on, the edges (0, 2, 0) and (2, 0, 0) give the normal (0, 0, -4); t counts
    // lengths of the direction, 3 / 2 = 1.5, so the impact point is (0.5, 0.5, -3) + 1.5 * (0, 0,
    // 2) = (0.5, 0.5, 0).
    ASSERT_TRUE(QM::IntersectRayTriangle({0.5f, 0.5f, -3}, {0, 0, 2}, v0, v1, v2, t, u, v, true));
    EXPECT_FLOAT_EQ(t, 1.5f);
    expectVector(core.CollisionNormal, 0, 0, -4, 0); // edge1 x edge2, not normalised
    expectVector(core.CollisionImpactPoint, 0.5f, 0.5f, 0);
    // The culled test stores a unit normal, and the hit (1, 0.5) equals u * (0, 2, 0) + v * (2, 0,
    // 0), so u = 0.25 and v = 0.5.
    ASSERT_TRUE(QuillmarenGlobal::IntersectTriangleCulled(v0, v1, v2, {0, 0, 1}, {1, 0.5f, -1}, t, u, v, true));
    EXPECT_FLOAT_EQ(t, 1);
    EXPECT_FLOAT_EQ(u, 0.25f);
    EXPECT_FLOAT_EQ(v, 0.5f);
    expectVector(core.CollisionNormal, 0, 0, -1, 0);
    expectVector(core.CollisionImpactPoint, 1, 0.5f, 0);
}

TEST(QuillmarenMath, ScreenToRayUnprojectsBothPlanes)
{
    CoreState& core = engineState().core;
    // ScreenToRay reads the viewport and the view, projection and world matrices from the shared
    // engine state; the eye sits at z = -10 with a near plane of 1 and a far plane of 101, so the
    // centre pixel unprojects to z = -9 and z = 91.
    core.Viewport = {0, 0, 100, 100, 0, 1};
    core.ViewMatrix = Math3D::MatrixLookAtLH({0, 0, -10}, {0, 0, 0}, {0, 1, 0});
    core.ProjectionMatrix = Math3D::MatrixPerspectiveFovLH(static_cast<float>(std::numbers::pi / 2), 1, 1, 101);
    core.WorldMatrix = QX_MATRIX{};
    QX_VECTOR3 origin, farPoint;
    QM::ScreenToRay(50, 50, origin, farPoint);
    expectVector(origin, 0, 0, -9, 1e-4f);
    expectVector(farPoint, 0, 0, 91, 1e-2f);
    // Pixel (100, 0) is the right edge and the top row; a 90 degree field of view puts the
    // near-plane corner at tan 45 = 1 from the axis.
    QM::ScreenToRay(100, 0, origin, farPoint);
    expectVector(origin, 1, 1, -9, 1e-4f); // top right corner of the near plane (90 degree view)
    // The matrices are reset because the engine state is shared with the other tests.
    core.ViewMatrix = QX_MATRIX{};
    core.ProjectionMatrix = QX_MATRIX{};
}
