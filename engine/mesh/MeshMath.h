// Short names for the core vector and matrix helpers, as the mesh code uses them.
#pragma once

#include "engine/core/Math3D.h"
#include "engine/core/QxTypes.h"
#include "engine/core/RayTriangle.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace qx::meshmath {

inline QX_VECTOR3 vec(float x, float y, float z) { return Math3D::Vec3(x, y, z); }
inline QX_VECTOR3 sub(QX_VECTOR3 a, QX_VECTOR3 b) { return Math3D::Vec3Subtract(a, b); }
inline QX_VECTOR3 add(QX_VECTOR3 a, QX_VECTOR3 b) { return Math3D::Vec3Add(a, b); }
inline QX_VECTOR3 scale(QX_VECTOR3 a, float s) { return Math3D::Vec3Scale(a, s); }
inline float dot(QX_VECTOR3 a, QX_VECTOR3 b) { return Math3D::Vec3Dot(a, b); }
inline QX_VECTOR3 cross(QX_VECTOR3 a, QX_VECTOR3 b) { return Math3D::Vec3Cross(a, b); }
inline float length(QX_VECTOR3 a) { return Math3D::Vec3Length(a); }

// Unit vector; a zero vector stays zero.
inline QX_VECTOR3 normalize(QX_VECTOR3 a)
{
    const float len = length(a);
    return len > 0 ? scale(a, 1.0f / len) : QX_VECTOR3{};
}

inline float maxComponent(QX_VECTOR3 a) { return std::max(a.x, std::max(a.y, a.z)); }

// p as a coordinate: row (x, y, z, 1) times m, divided by the resulting w.
inline QX_VECTOR3 transformCoord(QX_VECTOR3 p, const QX_MATRIX& m) { return Math3D::Vec3TransformCoord(p, m); }

inline QX_MATRIX multiply(const QX_MATRIX& a, const QX_MATRIX& b) { return Math3D::MatrixMultiply(a, b); }

// A singular matrix gives non-finite entries, so tests against it miss.
inline QX_MATRIX inverse(const QX_MATRIX& a)
{
    QX_MATRIX r;
    if (!Math3D::MatrixInverse(a, r)) {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        for (auto& row : r.m) {
            for (auto& e : row) e = nan;
        }
    }
    return r;
}

// Two-sided ray and triangle test: a determinant within 0.0001 of 0 misses; any t counts (a line).
inline bool intersectTriangle(QX_VECTOR3 origin, QX_VECTOR3 dir, QX_VECTOR3 v0, QX_VECTOR3 v1, QX_VECTOR3 v2,
    float& t)
{
    float u = 0;
    float v = 0;
    return RayTriangle::twoSided(origin, dir, v0, v1, v2, t, u, v, nullptr, nullptr);
}

// The sphere about the mean of count positions that reaches the farthest one; at(i) gives position i.
template <typename PositionAt>
void boundingSphereOf(int32_t count, PositionAt at, QX_VECTOR3& center, float& radius)
{
    double sx = 0, sy = 0, sz = 0;
    for (int32_t i = 0; i < count; ++i) {
        const QX_VECTOR3 p = at(i);
        sx += p.x;
        sy += p.y;
        sz += p.z;
    }
    center = {float(sx / count), float(sy / count), float(sz / count)};
    double far2 = 0;
    for (int32_t i = 0; i < count; ++i) {
        const QX_VECTOR3 p = at(i);
        const double dx = double(p.x) - center.x, dy = double(p.y) - center.y, dz = double(p.z) - center.z;
        far2 = std::max(far2, dx * dx + dy * dy + dz * dz);
    }
    // Rounded up to the next float so that every position lies inside the stored radius.
    radius = std::nextafter(float(std::sqrt(far2)), std::numeric_limits<float>::infinity());
}

// Ray (t >= 0) against the box, inclusive on every side: a box of zero extent is hit where the ray meets it.
inline std::optional<float> rayBoxEntry(QX_VECTOR3 lo, QX_VECTOR3 hi, QX_VECTOR3 o, QX_VECTOR3 d)
{
    const float os[3] = {o.x, o.y, o.z}, ds[3] = {d.x, d.y, d.z};
    const float los[3] = {lo.x, lo.y, lo.z}, his[3] = {hi.x, hi.y, hi.z};
    double tmin = -std::numeric_limits<double>::infinity();
    double tmax = std::numeric_limits<double>::infinity();
    for (int a = 0; a < 3; ++a) {
        if (ds[a] == 0) {
            if (os[a] < los[a] || os[a] > his[a]) {
                return std::nullopt;
            }
            continue;
        }
        double t1 = (double(los[a]) - os[a]) / ds[a];
        double t2 = (double(his[a]) - os[a]) / ds[a];
        if (t1 > t2) {
            std::swap(t1, t2);
        }
        tmin = std::max(tmin, t1);
        tmax = std::min(tmax, t2);
    }
    if (!(tmin <= tmax) || tmax < 0) {
        return std::nullopt;
    }
    return static_cast<float>(std::max(tmin, 0.0));
}

} // namespace qx::meshmath
