// Small vector and matrix helpers of the mesh code (row vectors, translation in the fourth row).
#pragma once

#include "engine/core/QxTypes.h"

#include <cmath>

namespace qx::meshmath {

inline QX_VECTOR3 vec(float x, float y, float z) { return QX_VECTOR3{x, y, z}; }
inline QX_VECTOR3 sub(QX_VECTOR3 a, QX_VECTOR3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline QX_VECTOR3 add(QX_VECTOR3 a, QX_VECTOR3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline QX_VECTOR3 scale(QX_VECTOR3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float dot(QX_VECTOR3 a, QX_VECTOR3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline QX_VECTOR3 cross(QX_VECTOR3 a, QX_VECTOR3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(QX_VECTOR3 a) { return std::sqrt(dot(a, a)); }

// Unit vector; a zero vector stays zero.
inline QX_VECTOR3 normalize(QX_VECTOR3 a)
{
    const float len = length(a);
    return len > 0 ? scale(a, 1.0f / len) : QX_VECTOR3{};
}

inline float maxComponent(QX_VECTOR3 a)
{
    float m = a.x;
    if (a.y > m) {
        m = a.y;
    }
    if (a.z > m) {
        m = a.z;
    }
    return m;
}

// p as a coordinate: row (x, y, z, 1) times m, divided by the resulting w.
inline QX_VECTOR3 transformCoord(QX_VECTOR3 p, const QX_MATRIX& m)
{
    const double x = double(p.x) * m.m[0][0] + double(p.y) * m.m[1][0] + double(p.z) * m.m[2][0] + m.m[3][0];
    const double y = double(p.x) * m.m[0][1] + double(p.y) * m.m[1][1] + double(p.z) * m.m[2][1] + m.m[3][1];
    const double z = double(p.x) * m.m[0][2] + double(p.y) * m.m[1][2] + double(p.z) * m.m[2][2] + m.m[3][2];
    const double w = double(p.x) * m.m[0][3] + double(p.y) * m.m[1][3] + double(p.z) * m.m[2][3] + m.m[3][3];
    return {float(x / w), float(y / w), float(z / w)};
}

inline QX_MATRIX multiply(const QX_MATRIX& a, const QX_MATRIX& b)
{
    QX_MATRIX r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            for (int k = 0; k < 4; ++k) {
                s += double(a.m[i][k]) * b.m[k][j];
            }
            r.m[i][j] = float(s);
        }
    }
    return r;
}

// General inverse by cofactors; a singular matrix gives non-finite entries, so tests against it miss.
inline QX_MATRIX inverse(const QX_MATRIX& a)
{
    double m[16];
    for (int i = 0; i < 16; ++i) {
        m[i] = a.m[i / 4][i % 4];
    }
    double inv[16];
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
    const double det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    QX_MATRIX r;
    for (int i = 0; i < 16; ++i) {
        r.m[i / 4][i % 4] = float(inv[i] / det);
    }
    return r;
}

// Two-sided ray and triangle test: a determinant within 0.0001 of 0 misses; any t counts (a line).
inline bool intersectTriangle(QX_VECTOR3 origin, QX_VECTOR3 dir, QX_VECTOR3 v0, QX_VECTOR3 v1, QX_VECTOR3 v2,
    float& t)
{
    const QX_VECTOR3 edge1 = sub(v1, v0);
    const QX_VECTOR3 edge2 = sub(v2, v0);
    const QX_VECTOR3 p = cross(dir, edge2);
    const float det = dot(edge1, p);
    if (det > -0.0001f && det < 0.0001f) {
        return false;
    }
    const float inv = 1.0f / det;
    const QX_VECTOR3 s = sub(origin, v0);
    const float u = dot(s, p) * inv;
    if (u < 0 || u > 1) {
        return false;
    }
    const QX_VECTOR3 q = cross(s, edge1);
    const float v = dot(dir, q) * inv;
    if (v < 0 || u + v > 1) {
        return false;
    }
    t = dot(edge2, q) * inv;
    return true;
}

} // namespace qx::meshmath
