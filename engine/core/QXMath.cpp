// Matrix products, angle functions and the triangle test of the engine's second math module.
#include "engine/core/QXMath.h"

#include "engine/core/Math3D.h"
#include "engine/core/RayTriangle.h"

#include <cmath>
#include <numbers>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace qx::QXMath {

// Wraps the engine's matrix, angle and ray routines behind one set of calls. MultiplyMatrix builds
// its product in a local before copying it out. The SSE and 3DNow products compute each output row
// from one row of A and every row of B, and store it at once; without SSE the scalar routine runs
// instead. The arc functions derive their results from atan and sqrt.
void TransformCoord(QX_VECTOR3& out, const QX_VECTOR3& v, const QX_MATRIX& m)
{
    out = Math3D::Vec3TransformCoord(v, m);
}

void MultiplyMatrix(QX_MATRIX& out, const QX_MATRIX& a, const QX_MATRIX& b)
{
    QX_MATRIX r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 3; ++j) {
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] +
                        a.m[i][3] * b.m[3][j];
        }
        // The fourth column is never summed: rows 0 to 2 take 0 and row 3 takes 1, whatever A and
        // B hold there.
        r.m[i][3] = i == 3 ? 1.0f : 0.0f;
    }
    out = r;
}

namespace {

void multiplyRowByRowScalar(QX_MATRIX& out, const QX_MATRIX& a, const QX_MATRIX& b)
{
    for (int i = 0; i < 4; ++i) {
        // Row i of A is read into locals and the products are gathered in row before any store, so
        // out may be A.
        const float a0 = a.m[i][0], a1 = a.m[i][1], a2 = a.m[i][2], a3 = a.m[i][3];
        float row[4];
        for (int j = 0; j < 4; ++j) row[j] = a0 * b.m[0][j] + a1 * b.m[1][j] + a2 * b.m[2][j] + a3 * b.m[3][j];
        for (int j = 0; j < 4; ++j) out.m[i][j] = row[j];
    }
}

} // namespace

void MultiplyMatrixSSE(QX_MATRIX& out, const QX_MATRIX& a, const QX_MATRIX& b)
{
#if defined(__SSE__)
    for (int i = 0; i < 4; ++i) {
        __m128 row = _mm_mul_ps(_mm_set1_ps(a.m[i][0]), _mm_loadu_ps(b.m[0]));
        row = _mm_add_ps(row, _mm_mul_ps(_mm_set1_ps(a.m[i][1]), _mm_loadu_ps(b.m[1])));
        row = _mm_add_ps(row, _mm_mul_ps(_mm_set1_ps(a.m[i][2]), _mm_loadu_ps(b.m[2])));
        row = _mm_add_ps(row, _mm_mul_ps(_mm_set1_ps(a.m[i][3]), _mm_loadu_ps(b.m[3])));
        _mm_storeu_ps(out.m[i], row);
    }
#else
    multiplyRowByRowScalar(out, a, b);
#endif
}

void MultiplyMatrix3DNow(QX_MATRIX& out, const QX_MATRIX& a, const QX_MATRIX& b)
{
    // No current processor has these instructions; the scalar routine keeps the same row order.
    multiplyRowByRowScalar(out, a, b);
}

void EulerToQuaternion(const QX_VECTOR3& angles, QX_QUATERNION& out)
{
    // Each factor uses the half angle: angles (pi, 0, 0) give hx = pi/2 and the quaternion (1, 0,
    // 0, 0), up to rounding.
    const double hx = angles.x / 2.0, hy = angles.y / 2.0, hz = angles.z / 2.0;
    const double cx = std::cos(hx), sx = std::sin(hx);
    const double cy = std::cos(hy), sy = std::sin(hy);
    const double cz = std::cos(hz), sz = std::sin(hz);
    out.x = static_cast<float>(sx * cy * cz - cx * sy * sz);
    out.y = static_cast<float>(cx * sy * cz + sx * cy * sz);
    out.z = static_cast<float>(cx * cy * sz - sx * sy * cz);
    out.w = static_cast<float>(cx * cy * cz + sx * sy * sz);
}

float ArcSin(float x)
{
    const double d = x;
    // asin(x) is computed as atan(x / sqrt(1 - x*x)): x = 0.5 gives atan(0.5 / 0.866) = 0.5236,
    // which is pi/6.
    return static_cast<float>(std::atan(d / std::sqrt(1.0 - d * d)));
}

float ArcCos(float x)
{
    const double d = x;
    // 2 * atan(1) is pi/2, so this is pi/2 - asin(x); x = 0 gives pi/2.
    return static_cast<float>(std::atan(-d / std::sqrt(1.0 - d * d)) + 2.0 * std::atan(1.0));
}

float ArcTan2(float y, float x)
{
    const double dy = y, dx = x;
    if (dx > 0) return static_cast<float>(std::atan(dy / dx));
    // The added constant is 3.141592, not pi: y = 1, x = -1 gives -0.7854 + 3.141592 = 2.3562.
    if (dx < 0) return static_cast<float>(std::atan(dy / dx) + 3.141592);
    // On the Y axis the angle is the limit of atan(y / x), not 0.
    if (dy > 0) return static_cast<float>(std::numbers::pi / 2.0);
    if (dy < 0) return static_cast<float>(-std::numbers::pi / 2.0);
    return 0.0f;
}

bool IntersectTriangle(const QX_VECTOR3& origin, const QX_VECTOR3& direction, const QX_VECTOR3& v0,
                       const QX_VECTOR3& v1, const QX_VECTOR3& v2, float& t, float& u, float& v, float /*unused*/)
{
    return RayTriangle::twoSided(origin, direction, v0, v1, v2, t, u, v, nullptr, nullptr);
}

} // namespace qx::QXMath
