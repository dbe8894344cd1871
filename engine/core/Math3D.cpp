// Vector, matrix, plane, quaternion and colour functions in the device's conventions.
#include "engine/core/Math3D.h"

#include <cmath>

namespace qx::Math3D {

QX_VECTOR3 Vec3(float x, float y, float z) { return {x, y, z}; }

QX_VECTOR3 Vec3Add(const QX_VECTOR3& a, const QX_VECTOR3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

QX_VECTOR3 Vec3Subtract(const QX_VECTOR3& a, const QX_VECTOR3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

QX_VECTOR3 Vec3Scale(const QX_VECTOR3& v, float s) { return {v.x * s, v.y * s, v.z * s}; }

float Vec3Dot(const QX_VECTOR3& a, const QX_VECTOR3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

QX_VECTOR3 Vec3Cross(const QX_VECTOR3& a, const QX_VECTOR3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Vec3LengthSq(const QX_VECTOR3& v) { return Vec3Dot(v, v); }

float Vec3Length(const QX_VECTOR3& v) { return std::sqrt(Vec3LengthSq(v)); }

QX_VECTOR3 Vec3Normalize(const QX_VECTOR3& v)
{
    const float len = Vec3Length(v);
    // Without this guard a zero vector would divide by a zero length and give NaN in every
    // component; returning zero lets callers pass degenerate input safely.
    if (len == 0.0f) return {0, 0, 0};
    return {v.x / len, v.y / len, v.z / len};
}

QX_VECTOR3 Vec3Lerp(const QX_VECTOR3& a, const QX_VECTOR3& b, float s)
{
    // s = 0 gives a and s = 1 gives b; s outside 0..1 extrapolates along the line rather than
    // clamping.
    return {a.x + s * (b.x - a.x), a.y + s * (b.y - a.y), a.z + s * (b.z - a.z)};
}

QX_VECTOR3 Vec3Minimize(const QX_VECTOR3& a, const QX_VECTOR3& b)
{
    // Each axis is chosen on its own, so the result can match neither input: (1, 5, 2) and (3, 0,
    // 4) give (1, 0, 2); when a component of a is NaN the comparison fails and b's component is
    // taken.
    return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z};
}

QX_VECTOR3 Vec3Maximize(const QX_VECTOR3& a, const QX_VECTOR3& b)
{
    return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z};
}

QX_VECTOR4 Vec3Transform(const QX_VECTOR3& v, const QX_MATRIX& m)
{
    const auto& r = m.m;
    // Row vector times matrix: output column j sums v.x, v.y and v.z times rows 0 to 2 of column
    // j, plus row 3 as if the fourth input component were 1.
    return {v.x * r[0][0] + v.y * r[1][0] + v.z * r[2][0] + r[3][0],
            v.x * r[0][1] + v.y * r[1][1] + v.z * r[2][1] + r[3][1],
            v.x * r[0][2] + v.y * r[1][2] + v.z * r[2][2] + r[3][2],
            v.x * r[0][3] + v.y * r[1][3] + v.z * r[2][3] + r[3][3]};
}

QX_VECTOR3 Vec3TransformCoord(const QX_VECTOR3& v, const QX_MATRIX& m)
{
    const QX_VECTOR4 t = Vec3Transform(v, m);
    // For affine matrices w stays 1 and the division changes nothing; after a perspective matrix w
    // holds view-space z, and this division is the perspective divide.
    return {t.x / t.w, t.y / t.w, t.z / t.w};
}

QX_VECTOR3 Vec3TransformNormal(const QX_VECTOR3& v, const QX_MATRIX& m)
{
    const auto& r = m.m;
    // Row 3 is left out, so translation never moves a direction: translating (1, 0, 0) by (5, 5,
    // 5) still gives (1, 0, 0).
    return {v.x * r[0][0] + v.y * r[1][0] + v.z * r[2][0], v.x * r[0][1] + v.y * r[1][1] + v.z * r[2][1],
            v.x * r[0][2] + v.y * r[1][2] + v.z * r[2][2]};
}

QX_VECTOR3 Vec3Project(const QX_VECTOR3& v, const QX_VIEWPORT& vp, const QX_MATRIX& proj, const QX_MATRIX& view,
                       const QX_MATRIX& world)
{
    // World first, then view, then projection, because MatrixMultiply(a, b) applies a before b in
    // the row-vector convention.
    const QX_MATRIX all = MatrixMultiply(MatrixMultiply(world, view), proj);
    const QX_VECTOR3 c = Vec3TransformCoord(v, all);
    // x from -1..1 maps onto vp.X..vp.X + Width, and y is flipped so that +1 lands on the top row
    // vp.Y: with Width 800, c.x = 0 gives vp.X + 400; depth 0..1 is spread over MinZ..MaxZ.
    return {static_cast<float>(vp.X) + (1.0f + c.x) * static_cast<float>(vp.Width) / 2.0f,
            static_cast<float>(vp.Y) + (1.0f - c.y) * static_cast<float>(vp.Height) / 2.0f,
            vp.MinZ + c.z * (vp.MaxZ - vp.MinZ)};
}

QX_VECTOR3 Vec3Unproject(const QX_VECTOR3& v, const QX_VIEWPORT& vp, const QX_MATRIX& proj,
                         const QX_MATRIX& view, const QX_MATRIX& world)
{
    QX_MATRIX inverse;
    MatrixInverse(MatrixMultiply(MatrixMultiply(world, view), proj), inverse);
    // Exactly undoes the viewport mapping in Vec3Project: v.x = vp.X + Width gives 1, v.y = vp.Y
    // gives +1, and v.z = MaxZ gives depth 1.
    const QX_VECTOR3 ndc{(v.x - static_cast<float>(vp.X)) * 2.0f / static_cast<float>(vp.Width) - 1.0f,
                         1.0f - (v.y - static_cast<float>(vp.Y)) * 2.0f / static_cast<float>(vp.Height),
                         (v.z - vp.MinZ) / (vp.MaxZ - vp.MinZ)};
    return Vec3TransformCoord(ndc, inverse);
}

QX_MATRIX MatrixIdentity() { return QX_MATRIX{}; }

bool MatrixIsIdentity(const QX_MATRIX& m)
{
    // Compares with exact float equality, so a matrix that is off the identity by a rounding error
    // returns false.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (m.m[i][j] != (i == j ? 1.0f : 0.0f)) return false;
    return true;
}

QX_MATRIX MatrixMultiply(const QX_MATRIX& a, const QX_MATRIX& b)
{
    QX_MATRIX out;
    // Entry (i, j) is row i of a times column j of b; out is a fresh local, so a and b may be the
    // same matrix.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] +
                          a.m[i][3] * b.m[3][j];
    return out;
}

QX_MATRIX MatrixTranspose(const QX_MATRIX& m)
{
    QX_MATRIX out;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out.m[i][j] = m.m[j][i];
    return out;
}

namespace {

// Cofactors of the flat 16 values; inverse = cofactors / determinant. The same formula serves
// either storage order because the inverse of a transpose is the transpose of the inverse.
void cofactors(const float* m, float* inv)
{
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
}

} // namespace

float MatrixDeterminant(const QX_MATRIX& m)
{
    // The 4 x 4 array is contiguous, so f[0..3] is the first row, f[4..7] the second, and so on.
    const float* f = &m.m[0][0];
    float inv[16];
    cofactors(f, inv);
    // Laplace expansion along the first row: inv[0], inv[4], inv[8] and inv[12] hold the cofactors
    // of f[0] to f[3].
    return f[0] * inv[0] + f[1] * inv[4] + f[2] * inv[8] + f[3] * inv[12];
}

bool MatrixInverse(const QX_MATRIX& m, QX_MATRIX& out)
{
    const float* f = &m.m[0][0];
    float inv[16];
    cofactors(f, inv);
    const float det = f[0] * inv[0] + f[1] * inv[4] + f[2] * inv[8] + f[3] * inv[12];
    // A zero determinant, or one that overflowed to infinity or became NaN, refuses the inverse;
    // out is written only after the whole result exists, so out may be the same object as m.
    if (det == 0.0f || !std::isfinite(det)) return false;
    QX_MATRIX result;
    float* r = &result.m[0][0];
    // Each adjugate entry divided by the determinant gives the inverse.
    for (int i = 0; i < 16; ++i) r[i] = inv[i] / det;
    out = result;
    return true;
}

QX_MATRIX MatrixTranslation(float x, float y, float z)
{
    QX_MATRIX out;
    // In the row-vector convention translation lives in the fourth row: (1, 2, 3) through a
    // translation of (10, 0, 0) becomes (11, 2, 3) under Vec3TransformCoord.
    out.m[3][0] = x;
    out.m[3][1] = y;
    out.m[3][2] = z;
    return out;
}

QX_MATRIX MatrixScaling(float x, float y, float z)
{
    QX_MATRIX out;
    out.m[0][0] = x;
    out.m[1][1] = y;
    out.m[2][2] = z;
    return out;
}

QX_MATRIX MatrixRotationX(float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    QX_MATRIX out;
    out.m[1][1] = c;
    // Row 1 is the image of the y axis: at angle pi/2 it becomes (0, 0, 1), so y turns into z.
    out.m[1][2] = s;
    out.m[2][1] = -s;
    out.m[2][2] = c;
    return out;
}

QX_MATRIX MatrixRotationY(float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    QX_MATRIX out;
    out.m[0][0] = c;
    // Row 0 is the image of x, (c, 0, -s): at pi/2, x goes to -z while z, through row 2, goes to
    // x.
    out.m[0][2] = -s;
    out.m[2][0] = s;
    out.m[2][2] = c;
    return out;
}

QX_MATRIX MatrixRotationZ(float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    QX_MATRIX out;
    out.m[0][0] = c;
    // At pi/2, x maps to (0, 1, 0) and y to (-1, 0, 0).
    out.m[0][1] = s;
    out.m[1][0] = -s;
    out.m[1][1] = c;
    return out;
}

QX_MATRIX MatrixRotationAxis(const QX_VECTOR3& axis, float angle)
{
    // The axis may have any length because it is normalised first; a zero axis leaves cos(angle)
    // on the diagonal and zeros elsewhere.
    const QX_VECTOR3 n = Vec3Normalize(axis);
    const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    QX_MATRIX out;
    // With t = 1 - c, the axis (0, 0, 1) and angle pi/2 give row 0 = (0, 1, 0), the same as
    // MatrixRotationZ.
    out.m[0][0] = t * n.x * n.x + c;
    out.m[0][1] = t * n.x * n.y + s * n.z;
    out.m[0][2] = t * n.x * n.z - s * n.y;
    out.m[1][0] = t * n.x * n.y - s * n.z;
    out.m[1][1] = t * n.y * n.y + c;
    out.m[1][2] = t * n.y * n.z + s * n.x;
    out.m[2][0] = t * n.x * n.z + s * n.y;
    out.m[2][1] = t * n.y * n.z - s * n.x;
    out.m[2][2] = t * n.z * n.z + c;
    return out;
}

QX_MATRIX MatrixRotationYawPitchRoll(float yaw, float pitch, float roll)
{
    // Because each product applies its left operand first, roll about Z acts first, then pitch
    // about X, then yaw about Y.
    return MatrixMultiply(MatrixMultiply(MatrixRotationZ(roll), MatrixRotationX(pitch)), MatrixRotationY(yaw));
}

QX_MATRIX MatrixRotationQuaternion(const QX_QUATERNION& q)
{
    QX_MATRIX out;
    // The entries are a rotation only when q has unit length; (0, 0, 0, 1) gives the identity, and
    // a quaternion that is not normalised gives scaling and skew as well.
    out.m[0][0] = 1.0f - 2.0f * (q.y * q.y + q.z * q.z);
    out.m[0][1] = 2.0f * (q.x * q.y + q.z * q.w);
    out.m[0][2] = 2.0f * (q.x * q.z - q.y * q.w);
    out.m[1][0] = 2.0f * (q.x * q.y - q.z * q.w);
    out.m[1][1] = 1.0f - 2.0f * (q.x * q.x + q.z * q.z);
    out.m[1][2] = 2.0f * (q.y * q.z + q.x * q.w);
    out.m[2][0] = 2.0f * (q.x * q.z + q.y * q.w);
    out.m[2][1] = 2.0f * (q.y * q.z - q.x * q.w);
    out.m[2][2] = 1.0f - 2.0f * (q.x * q.x + q.y * q.y);
    return out;
}

QX_MATRIX MatrixLookAtLH(const QX_VECTOR3& eye, const QX_VECTOR3& at, const QX_VECTOR3& up)
{
    // zaxis points from the eye toward the target; eye equal to at gives a zero forward axis and a
    // degenerate matrix.
    const QX_VECTOR3 zaxis = Vec3Normalize(Vec3Subtract(at, eye));
    // When up is parallel to the view direction the cross product is zero, and Vec3Normalize
    // returns a zero right axis.
    const QX_VECTOR3 xaxis = Vec3Normalize(Vec3Cross(up, zaxis));
    // zaxis and xaxis are orthonormal, so their cross product is already of unit length and is not
    // normalised again.
    const QX_VECTOR3 yaxis = Vec3Cross(zaxis, xaxis);
    QX_MATRIX out;
    // The camera axes go in as columns, making the 3 x 3 block the transpose, and so the inverse,
    // of the camera's orthonormal basis.
    out.m[0][0] = xaxis.x;
    out.m[0][1] = yaxis.x;
    out.m[0][2] = zaxis.x;
    out.m[1][0] = xaxis.y;
    out.m[1][1] = yaxis.y;
    out.m[1][2] = zaxis.y;
    out.m[2][0] = xaxis.z;
    out.m[2][1] = yaxis.z;
    out.m[2][2] = zaxis.z;
    // The translation row is the eye position expressed in camera axes and negated, so the eye
    // itself lands on the view-space origin.
    out.m[3][0] = -Vec3Dot(xaxis, eye);
    out.m[3][1] = -Vec3Dot(yaxis, eye);
    out.m[3][2] = -Vec3Dot(zaxis, eye);
    return out;
}

QX_MATRIX MatrixPerspectiveFovLH(float fovY, float aspect, float zNear, float zFar)
{
    // yScale is the cotangent of half the field of view: fovY = pi/2 gives 1, and aspect 16/9 then
    // gives xScale 0.5625.
    const float yScale = 1.0f / std::tan(fovY / 2.0f);
    const float xScale = yScale / aspect;
    QX_MATRIX out;
    out.m[0][0] = xScale;
    out.m[1][1] = yScale;
    // Together with row 3, view z = zNear maps to depth 0 and zFar to 1 after the divide: zNear 1
    // and zFar 101 give 1.01 and -1.01, so z = 101 yields (101 * 1.01 - 1.01) / 101 = 1.
    out.m[2][2] = zFar / (zFar - zNear);
    // Column 3 copies view z into w and the zero at [3][3] drops the constant, which sets up the
    // perspective divide in Vec3TransformCoord.
    out.m[2][3] = 1.0f;
    out.m[3][2] = -zNear * zFar / (zFar - zNear);
    out.m[3][3] = 0.0f;
    return out;
}

QX_MATRIX MatrixOrthoLH(float width, float height, float zNear, float zFar)
{
    QX_MATRIX out;
    // x in -width/2..width/2 maps to -1..1, with the same mapping for y and height.
    out.m[0][0] = 2.0f / width;
    out.m[1][1] = 2.0f / height;
    // Depth becomes (z - zNear) / (zFar - zNear): zNear 1, zFar 11 and z = 6 give 0.5.
    out.m[2][2] = 1.0f / (zFar - zNear);
    out.m[3][2] = zNear / (zNear - zFar);
    return out;
}

QX_MATRIX MatrixOrthoOffCenterLH(float left, float right, float bottom, float top, float zNear, float zFar)
{
    QX_MATRIX out;
    out.m[0][0] = 2.0f / (right - left);
    out.m[1][1] = 2.0f / (top - bottom);
    out.m[2][2] = 1.0f / (zFar - zNear);
    // Left maps to -1 and right to +1: with left 0 and right 800, x = 800 gives 2 * 800 / 800 - 1
    // = 1.
    out.m[3][0] = (left + right) / (left - right);
    out.m[3][1] = (top + bottom) / (bottom - top);
    out.m[3][2] = zNear / (zNear - zFar);
    return out;
}

QX_PLANE PlaneNormalize(const QX_PLANE& p)
{
    const float len = std::sqrt(p.a * p.a + p.b * p.b + p.c * p.c);
    if (len == 0.0f) return {0, 0, 0, 0};
    return {p.a / len, p.b / len, p.c / len, p.d / len};
}

// When the plane is normalised this is the signed distance from v, positive on the side the normal
// points to.
float PlaneDotCoord(const QX_PLANE& p, const QX_VECTOR3& v) { return p.a * v.x + p.b * v.y + p.c * v.z + p.d; }

float PlaneDotNormal(const QX_PLANE& p, const QX_VECTOR3& v) { return p.a * v.x + p.b * v.y + p.c * v.z; }

QX_PLANE PlaneFromPointNormal(const QX_VECTOR3& point, const QX_VECTOR3& normal)
{
    // d makes the given point satisfy the equation; the normal is used as given, not normalised.
    return {normal.x, normal.y, normal.z, -Vec3Dot(point, normal)};
}

QX_PLANE PlaneFromPoints(const QX_VECTOR3& a, const QX_VECTOR3& b, const QX_VECTOR3& c)
{
    // The normal's direction follows the winding of a, b, c; collinear points give a zero normal
    // and so the zero plane.
    const QX_VECTOR3 n = Vec3Normalize(Vec3Cross(Vec3Subtract(b, a), Vec3Subtract(c, a)));
    return PlaneFromPointNormal(a, n);
}

bool PlaneIntersectLine(const QX_PLANE& p, const QX_VECTOR3& a, const QX_VECTOR3& b, QX_VECTOR3& out)
{
    const QX_VECTOR3 d = Vec3Subtract(b, a);
    const float denom = PlaneDotNormal(p, d);
    // A line parallel to the plane, including one lying in it, returns false and leaves out
    // untouched.
    if (denom == 0.0f) return false;
    // t is the parameter along a to b and is not clamped: plane y = 0, a = (0, 2, 0) and b = (0,
    // -2, 0) give t = 0.5 and the point (0, 0, 0).
    const float t = -PlaneDotCoord(p, a) / denom;
    out = Vec3Add(a, Vec3Scale(d, t));
    return true;
}

QX_QUATERNION QuaternionIdentity() { return {0, 0, 0, 1}; }

QX_QUATERNION QuaternionNormalize(const QX_QUATERNION& q)
{
    const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (len == 0.0f) return {0, 0, 0, 0};
    return {q.x / len, q.y / len, q.z / len, q.w / len};
}

QX_QUATERNION QuaternionMultiply(const QX_QUATERNION& a, const QX_QUATERNION& b)
{
    // The Hamilton product b * a, so that the matrix of the result is matrix(a) x matrix(b).
    return {b.w * a.x + b.x * a.w + b.y * a.z - b.z * a.y, b.w * a.y - b.x * a.z + b.y * a.w + b.z * a.x,
            b.w * a.z + b.x * a.y - b.y * a.x + b.z * a.w, b.w * a.w - b.x * a.x - b.y * a.y - b.z * a.z};
}

QX_QUATERNION QuaternionRotationAxis(const QX_VECTOR3& axis, float angle)
{
    const QX_VECTOR3 n = Vec3Normalize(axis);
    const float s = std::sin(angle / 2.0f);
    // The quaternion holds half the angle: a rotation of pi about Z gives (0, 0, 1, 0).
    return {n.x * s, n.y * s, n.z * s, std::cos(angle / 2.0f)};
}

QX_QUATERNION QuaternionRotationYawPitchRoll(float yaw, float pitch, float roll)
{
    const QX_QUATERNION r = QuaternionRotationAxis({0, 0, 1}, roll);
    const QX_QUATERNION p = QuaternionRotationAxis({1, 0, 0}, pitch);
    const QX_QUATERNION y = QuaternionRotationAxis({0, 1, 0}, yaw);
    // The same roll, pitch, yaw order as MatrixRotationYawPitchRoll, since QuaternionMultiply(a,
    // b) is a followed by b.
    return QuaternionMultiply(QuaternionMultiply(r, p), y);
}

QX_QUATERNION QuaternionRotationMatrix(const QX_MATRIX& m)
{
    const auto& r = m.m;
    // The branch is picked so that s, the divisor, is large and the divisions stay well
    // conditioned; the identity matrix has trace 3, so s = 4 and the result is (0, 0, 0, 1).
    const float trace = r[0][0] + r[1][1] + r[2][2];
    if (trace > 0.0f) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        return {(r[1][2] - r[2][1]) / s, (r[2][0] - r[0][2]) / s, (r[0][1] - r[1][0]) / s, s / 4.0f};
    }
    // With a non-positive trace, the largest diagonal entry decides which component is recovered
    // directly as s / 4.
    if (r[0][0] > r[1][1] && r[0][0] > r[2][2]) {
        const float s = std::sqrt(1.0f + r[0][0] - r[1][1] - r[2][2]) * 2.0f;
        return {s / 4.0f, (r[0][1] + r[1][0]) / s, (r[0][2] + r[2][0]) / s, (r[1][2] - r[2][1]) / s};
    }
    if (r[1][1] > r[2][2]) {
        const float s = std::sqrt(1.0f + r[1][1] - r[0][0] - r[2][2]) * 2.0f;
        return {(r[0][1] + r[1][0]) / s, s / 4.0f, (r[1][2] + r[2][1]) / s, (r[2][0] - r[0][2]) / s};
    }
    const float s = std::sqrt(1.0f + r[2][2] - r[0][0] - r[1][1]) * 2.0f;
    return {(r[0][2] + r[2][0]) / s, (r[1][2] + r[2][1]) / s, s / 4.0f, (r[0][1] - r[1][0]) / s};
}

QX_QUATERNION QuaternionSlerp(const QX_QUATERNION& a, const QX_QUATERNION& b, float t)
{
    float cosom = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    QX_QUATERNION to = b;
    // q and -q stand for the same rotation; flipping b when the dot product is negative makes the
    // blend take the shorter arc.
    if (cosom < 0.0f) {
        cosom = -cosom;
        to = {-b.x, -b.y, -b.z, -b.w};
    }
    float s0 = 1.0f - t, s1 = t;
    // When the quaternions are nearly equal, sin(omega) is close to zero, so the plain linear
    // weights from above are kept; that result is not renormalised.
    if (1.0f - cosom > 1e-6f) {
        const float omega = std::acos(cosom);
        const float sinom = std::sin(omega);
        s0 = std::sin((1.0f - t) * omega) / sinom;
        s1 = std::sin(t * omega) / sinom;
    }
    // t = 0 gives a and t = 1 gives to, which is either b or -b.
    return {s0 * a.x + s1 * to.x, s0 * a.y + s1 * to.y, s0 * a.z + s1 * to.z, s0 * a.w + s1 * to.w};
}

// No colour function clamps: components may pass 1 or drop below 0.
QX_COLOR ColorAdd(const QX_COLOR& a, const QX_COLOR& b) { return {a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a}; }

QX_COLOR ColorScale(const QX_COLOR& c, float s) { return {c.r * s, c.g * s, c.b * s, c.a * s}; }

QX_COLOR ColorModulate(const QX_COLOR& a, const QX_COLOR& b)
{
    // Multiplies component by component, so white (1, 1, 1, 1) leaves the other colour unchanged.
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

QX_COLOR ColorLerp(const QX_COLOR& a, const QX_COLOR& b, float s)
{
    return {a.r + s * (b.r - a.r), a.g + s * (b.g - a.g), a.b + s * (b.b - a.b), a.a + s * (b.a - a.a)};
}

} // namespace qx::Math3D
