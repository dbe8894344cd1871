// The engine's first math module: builders, colours, Bezier tables and patches, pick ray, ray tests.
#include "engine/core/QuillmarenMath.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/Math3D.h"
#include "engine/core/QXMath.h"
#include "engine/core/RayTriangle.h"
#include "runtime/Rounding.h"

#include <bit>
#include <cmath>
#include <string>

namespace qx::QuillmarenMath {

using namespace Math3D;

QX_VECTOR3 MakeVector(float x, float y, float z) { return {x, y, z}; }

QX_VECTOR3 MakeVectorFromVariants(const Variant& x, const Variant& y, const Variant& z)
{
    return {variantToSingle(x), variantToSingle(y), variantToSingle(z)};
}

QX_VECTOR2 MakeVector2(const Variant& x, const Variant& y) { return {variantToSingle(x), variantToSingle(y)}; }

QX_COLOR MakeColorValue(float r, float g, float b, float a) { return {r, g, b, a}; }

RECT MakeRect(const Variant& left, const Variant& top, const Variant& right, const Variant& bottom)
{
    return {variantToLong(left), variantToLong(top), variantToLong(right), variantToLong(bottom)};
}

// The one colour value fills both colour fields of the vertex.
LitVertex MakeLVertex(const Variant& x, const Variant& y, const Variant& z, const Variant& color, const Variant& u,
                      const Variant& v)
{
    const int32_t c = variantToLong(color);
    return {variantToSingle(x), variantToSingle(y), variantToSingle(z), c, c, variantToSingle(u), variantToSingle(v)};
}

// The fourth component is fixed at 0.5, and the colour fills both colour fields.
TransformedVertex MakeTLVertex(float x, float y, float z, int32_t color, float u, float v)
{
    return {x, y, z, 0.5f, color, color, u, v};
}

QX_VECTOR3 AddVectors(const QX_VECTOR3& a, const QX_VECTOR3& b) { return Vec3Add(a, b); }

QX_VECTOR3 SubtractVectors(const QX_VECTOR3& a, const QX_VECTOR3& b) { return Vec3Subtract(a, b); }

QX_VECTOR3 ScaleVector(const QX_VECTOR3& v, float s) { return Vec3Scale(v, s); }

QX_VECTOR3 NegateVector(const QX_VECTOR3& v) { return {-v.x, -v.y, -v.z}; }

QX_VECTOR3 MultiplyComponents(const QX_VECTOR3& a, const QX_VECTOR3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }

QX_VECTOR3 VectorMidpoint(const QX_VECTOR3& a, const QX_VECTOR3& b)
{
    return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2};
}

QX_VECTOR2 Vector2Midpoint(const QX_VECTOR2& a, const QX_VECTOR2& b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

float DotProduct(const QX_VECTOR3& a, const QX_VECTOR3& b) { return Vec3Dot(a, b); }

float VectorLength(const QX_VECTOR3& v) { return Vec3Length(v); }

QX_VECTOR3 NormalizeVector(const QX_VECTOR3& v) { return Vec3Normalize(v); }

// Compares exactly, with no tolerance. -0 and 0 count as equal.
bool VectorsEqual(const QX_VECTOR3& a, const QX_VECTOR3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// When two components tie, the earlier one is kept.
float MaxComponent(const QX_VECTOR3& v)
{
    float best = v.x;
    if (v.y > best) best = v.y;
    if (v.z > best) best = v.z;
    return best;
}

void IgnoreVector(const QX_VECTOR3& /*v*/) {}

QX_VECTOR3 TransformPoint(const QX_MATRIX& m, const QX_VECTOR3& p) { return Vec3TransformCoord(p, m); }

// When m has no inverse, the point is returned unchanged.
QX_VECTOR3 InverseTransformPoint(const QX_MATRIX& m, const QX_VECTOR3& p)
{
    QX_MATRIX inverse;
    if (!MatrixInverse(m, inverse)) return p;
    return Vec3TransformCoord(p, inverse);
}

QX_MATRIX TranslateMatrix(const QX_MATRIX& m, float x, float y, float z)
{
    return MatrixMultiply(m, MatrixTranslation(x, y, z));
}

QX_MATRIX RotateMatrixDegrees(const QX_MATRIX& m, float x, float y, float z)
{
    // Degrees become radians through pi to nine places. Yaw is taken from y, pitch from x and roll
    // from z.
    const double k = 3.141592653 / 180.0;
    const auto rad = [k](float deg) { return static_cast<float>(deg * k); };
    return MatrixMultiply(m, MatrixRotationYawPitchRoll(rad(y), rad(x), rad(z)));
}

// Writes a into the first diagonal element and zeroes the second and third. It puts c at [1][2]
// and b at [2][1], so the y and z rows cross over. The other elements stay as QX_MATRIX's default
// leaves them.
QX_MATRIX ScaleMatrixSwapYZ(const QX_MATRIX& m, float a, float b, float c)
{
    QX_MATRIX s;
    s.m[0][0] = a;
    s.m[1][1] = 0;
    s.m[1][2] = c;
    s.m[2][1] = b;
    s.m[2][2] = 0;
    return MatrixMultiply(m, s);
}

namespace {

// One channel: component x 255 rounded halves to even, at most 255.
int64_t channel(float component)
{
    // The product is rounded halves to even before any limit is applied. For example, 0.5 × 255 =
    // 127.5 becomes 128, and 1.2 × 255 = 306 is cut to 255. A negative component is not raised to
    // 0.
    const double r = rt::roundHalfEven(static_cast<double>(component) * 255.0);
    if (r > 255.0) return 255;
    // The negated comparison also catches NaN, so NaN throws instead of being cast.
    if (!(r >= -2147483648.0)) throw Error(QX_ERR_OVERFLOW, "ColorValueToLong", "Overflow");
    return static_cast<int64_t>(r);
}

} // namespace

// Packs the four channels as alpha, red, green, blue from the high byte down. For example, (1, 1,
// 1, 1) gives 0xFFFFFFFF, which reads back as -1 in the signed result.
int32_t ColorValueToLong(const QX_COLOR& color)
{
    const int64_t r = channel(color.r), g = channel(color.g), b = channel(color.b), a = channel(color.a);
    // Products wrap to 32 bits, so a negative channel's bits run into the channels above it.
    const uint32_t packed = static_cast<uint32_t>(a * 0x1000000) | static_cast<uint32_t>(r * 0x10000) |
                            static_cast<uint32_t>(g * 0x100) | static_cast<uint32_t>(b);
    return static_cast<int32_t>(packed);
}

int32_t MakeRGBA(float r, float g, float b, float a) { return ColorValueToLong(MakeColorValue(r, g, b, a)); }

// Unpacks the layout ColorValueToLong builds: bits 16–23 give red, 8–15 green, 0–7 blue and 24–31
// alpha, each divided by 255. A round trip of 0.5 comes back as 128/255, about 0.502, not 0.5.
QX_COLOR LongToColorValue(int32_t color)
{
    const uint32_t c = static_cast<uint32_t>(color);
    const auto byte = [c](int shift) { return static_cast<float>((c >> shift) & 0xFFu) / 255.0f; };
    return {byte(16), byte(8), byte(0), byte(24)};
}

// Returns the float's bit pattern unchanged, for example 1.0f gives 0x3F800000.
int32_t FloatToDWord(float f) { return std::bit_cast<int32_t>(f); }

// Reads the two bytes as a little-endian two's-complement value. For example, low 0xFF and high
// 0xFF give 65535 and then -1; high 0x80 with low 0 gives -32768.
int16_t BytesToInteger(uint8_t low, uint8_t high)
{
    const int32_t v = high * 256 + low;
    return static_cast<int16_t>(v >= 32768 ? v - 65536 : v);
}

// Fills 257 steps with t = k/256, from 0 to exactly 1, since 1/256 adds without rounding in float.
// Step k's cubic weights start at element 4k and its quadratic weights at 3k. Both tables must be
// built before any Bezier point or patch call, because an empty table makes every index out of
// range.
void BuildBezierTables()
{
    CoreState& core = engineState().core;
    // 257 × 4 = 1028 entries are written, so the last element stays 0. The quadratic table writes
    // 771 of its 773.
    core.CubicBezierTable.assign(1029, 0.0f);
    core.QuadraticBezierTable.assign(773, 0.0f);
    float t = 0.0f;
    for (int k = 0; k <= 256; ++k) {
        const float s = 1.0f - t;
        core.CubicBezierTable[4 * k] = s * s * s;
        core.CubicBezierTable[4 * k + 1] = 3.0f * t * s * s;
        core.CubicBezierTable[4 * k + 2] = 3.0f * t * t * s;
        core.CubicBezierTable[4 * k + 3] = t * t * t;
        core.QuadraticBezierTable[3 * k] = s * s;
        core.QuadraticBezierTable[3 * k + 1] = 2.0f * t * s;
        core.QuadraticBezierTable[3 * k + 2] = t * t;
        t += 1.0f / 256.0f;
    }
}

namespace {

// index is an element offset, not a step number. The call throws unless all count weights from
// index lie inside the table.
const float* weights(const std::vector<float>& table, int32_t index, int32_t count, const char* method)
{
    if (index < 0 || static_cast<int64_t>(index) + count > static_cast<int64_t>(table.size())) {
        throw Error(QX_ERR_SUBSCRIPT, method, "Subscript out of range");
    }
    return table.data() + index;
}

QX_VECTOR3 weighted(const QX_VECTOR3& p, float w) { return Vec3Scale(p, w); }

} // namespace

// An index of 4k gives the point at t = k/256, so 1024 is the end point p3.
QX_VECTOR3 CubicBezierPoint(const QX_VECTOR3& p0, const QX_VECTOR3& p1, const QX_VECTOR3& p2, const QX_VECTOR3& p3,
                            int32_t index)
{
    const float* w = weights(engineState().core.CubicBezierTable, index, 4, "CubicBezierPoint");
    return Vec3Add(Vec3Add(Vec3Add(weighted(p0, w[0]), weighted(p1, w[1])), weighted(p2, w[2])), weighted(p3, w[3]));
}

QX_VECTOR3 QuadraticBezierPoint(const QX_VECTOR3& p0, const QX_VECTOR3& p1, const QX_VECTOR3& p2, int32_t index)
{
    const float* w = weights(engineState().core.QuadraticBezierTable, index, 3, "QuadraticBezierPoint");
    return Vec3Add(Vec3Add(weighted(p0, w[0]), weighted(p1, w[1])), weighted(p2, w[2]));
}

namespace {

// Checks the step counts and control points, then clears PatchVertices to (n+1)(m+1) + 1 elements.
void preparePatch(std::span<const QX_VECTOR3> points, size_t needed, int32_t n, int32_t m, const char* method)
{
    if (points.size() < needed) throw Error(QX_ERR_SUBSCRIPT, method, "Subscript out of range");
    // A zero count would divide by zero in i / n or j / m during tessellation.
    if (n == 0 || m == 0) throw Error(QX_ERR_DIVISION_BY_ZERO, method, "Division by zero");
    // For example, n = m = 4 gives 25 vertices, stored in a vector of 26, which keeps one spare
    // element.
    const int64_t count = (static_cast<int64_t>(n) + 1) * (static_cast<int64_t>(m) + 1);
    if (count < 0 || count > INT32_MAX - 1) throw Error(QX_ERR_OVERFLOW, method, "Overflow");
    auto& out = engineState().core.PatchVertices;
    out.assign(static_cast<size_t>(count) + 1, PatchVertex{});
}

void storePatchVertex(int32_t i, int32_t j, int32_t m, const QX_VECTOR3& p, float u, float v)
{
    // Vertices are stored row by row, with m + 1 per row. For example, i = 1, j = 2, m = 4 lands
    // at element 7.
    PatchVertex& out = engineState().core.PatchVertices[static_cast<size_t>((static_cast<int64_t>(m) + 1) * i + j)];
    // After the position come the fixed values 0, 1 and 0, then the texture coordinates.
    out = PatchVertex{p.x, p.y, p.z, 0.0f, 1.0f, 0.0f, u, v};
}

int32_t tableIndex(double fraction, double scale) { return static_cast<int32_t>(rt::roundHalfEven(fraction * scale)); }

} // namespace

// Needs 16 control points in four rows of four. Each row is first reduced to one curve point at
// the row parameter, and those four points form the curve sampled along j.
void TessellateCubicPatch(std::span<const QX_VECTOR3> p, int32_t n, int32_t m)
{
    preparePatch(p, 16, n, m, "TessellateCubicPatch");
    for (int32_t i = 0; i <= n; ++i) {
        // Scales to the cubic table's 1024 last-step offset. For example, n = 4 and i = 1 give
        // 256, which is step 64, t = 0.25.
        const int32_t r = tableIndex(static_cast<double>(i) / n, 1024.0);
        const QX_VECTOR3 c0 = CubicBezierPoint(p[0], p[1], p[2], p[3], r);
        const QX_VECTOR3 c1 = CubicBezierPoint(p[4], p[5], p[6], p[7], r);
        const QX_VECTOR3 c2 = CubicBezierPoint(p[8], p[9], p[10], p[11], r);
        const QX_VECTOR3 c3 = CubicBezierPoint(p[12], p[13], p[14], p[15], r);
        for (int32_t j = 0; j <= m; ++j) {
            const double s = static_cast<double>(j) / m;
            const QX_VECTOR3 point = CubicBezierPoint(c0, c1, c2, c3, tableIndex(s, 1024.0));
            // u is the exact column fraction, while v is the row fraction after rounding to a
            // table offset.
            storePatchVertex(i, j, m, point, static_cast<float>(s), static_cast<float>(r / 1024.0));
        }
    }
}

void TessellateQuadraticPatch(std::span<const QX_VECTOR3> p, int32_t n, int32_t m)
{
    preparePatch(p, 9, n, m, "TessellateQuadraticPatch");
    for (int32_t i = 0; i <= n; ++i) {
        // Uses the quadratic table's end offset, 768. For example, n = 4 and i = 1 give 192, which
        // is step 64, t = 0.25.
        const int32_t r = tableIndex(static_cast<double>(i) / n, 768.0);
        const QX_VECTOR3 c0 = QuadraticBezierPoint(p[0], p[1], p[2], r);
        const QX_VECTOR3 c1 = QuadraticBezierPoint(p[3], p[4], p[5], r);
        const QX_VECTOR3 c2 = QuadraticBezierPoint(p[6], p[7], p[8], r);
        for (int32_t j = 0; j <= m; ++j) {
            const double s = static_cast<double>(j) / m;
            const QX_VECTOR3 point = QuadraticBezierPoint(c0, c1, c2, tableIndex(s, 768.0));
            storePatchVertex(i, j, m, point, static_cast<float>(s), static_cast<float>(r / 768.0));
        }
    }
}

// Unprojects the pixel at depth 0 and at depth 1 through the engine's viewport and projection,
// view and world matrices. farPoint minus origin gives the pick direction.
void ScreenToRay(int32_t x, int32_t y, QX_VECTOR3& origin, QX_VECTOR3& farPoint)
{
    const CoreState& core = engineState().core;
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    origin = Vec3Unproject({fx, fy, 0.0f}, core.Viewport, core.ProjectionMatrix, core.ViewMatrix, core.WorldMatrix);
    farPoint = Vec3Unproject({fx, fy, 1.0f}, core.Viewport, core.ProjectionMatrix, core.ViewMatrix, core.WorldMatrix);
}

// Takes origin before direction and the corners after them, the reverse of
// IntersectTriangleCulled. The test hits either face. Only when store is set does a hit overwrite
// the engine's CollisionNormal and CollisionImpactPoint.
bool IntersectRayTriangle(const QX_VECTOR3& origin, const QX_VECTOR3& direction, const QX_VECTOR3& v0,
                          const QX_VECTOR3& v1, const QX_VECTOR3& v2, float& t, float& u, float& v, bool store)
{
    CoreState& core = engineState().core;
    QX_VECTOR3 normal, impact;
    if (!RayTriangle::twoSided(origin, direction, v0, v1, v2, t, u, v, &normal, &impact)) return false;
    if (store) {
        core.CollisionNormal = normal;
        core.CollisionImpactPoint = impact;
    }
    return true;
}

QX_VECTOR3 MatrixToAngles(const QX_MATRIX& mat)
{
    const auto& m = mat.m;
    // y comes from the sine held in m[0][2]. The other two angles divide by its cosine.
    const float y = -QXMath::ArcSin(m[0][2]);
    const float c = static_cast<float>(std::cos(static_cast<double>(y)));
    // Near a cosine of 0 (y about ±90°), x and z cannot be separated. In that case x is fixed at 0
    // and z is taken from the second row alone.
    if (std::fabs(c) > 0.0005f) {
        const float x = QXMath::ArcTan2(-m[1][2] / c, m[2][2] / c);
        const float z = QXMath::ArcTan2(-m[0][1] / c, m[0][0] / c);
        return {x, y, z};
    }
    return {0.0f, y, -QXMath::ArcTan2(m[1][0], m[1][1])};
}

// out2 is up × d and out1 is d × out2, both normalised. For example, d = (0, 0, 1) gives out2 =
// (1, 0, 0) and out1 = (0, 1, 0).
void MakeBasis(const QX_VECTOR3& d, QX_VECTOR3& out1, QX_VECTOR3& out2)
{
    const QX_VECTOR3 side = Vec3Cross({0.0f, 1.0f, 0.0f}, d);
    out2 = Vec3Normalize(side);
    out1 = Vec3Normalize(Vec3Cross(d, side));
}

// Scales b by (b·a)/(b·b). For example, a = (3, 4, 0) and b = (2, 0, 0) give 6/4 = 1.5, so out is
// (3, 0, 0). A zero b divides by zero.
void ProjectOntoVector(const QX_VECTOR3& a, const QX_VECTOR3& b, QX_VECTOR3& out)
{
    out = Vec3Scale(b, Vec3Dot(b, a) / Vec3Dot(b, b));
}

// Adds the projections onto b1 and b2 separately. The sum is the projection onto their plane only
// when b1 and b2 are perpendicular.
void ProjectOntoPlane(const QX_VECTOR3& a, const QX_VECTOR3& b1, const QX_VECTOR3& b2, QX_VECTOR3& out)
{
    QX_VECTOR3 p1, p2;
    ProjectOntoVector(a, b1, p1);
    ProjectOntoVector(a, b2, p2);
    out = Vec3Add(p1, p2);
}

} // namespace qx::QuillmarenMath
