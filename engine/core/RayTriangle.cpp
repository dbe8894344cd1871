// The ray/triangle tests shared by the two math modules and the engine's global procedures.
#include "engine/core/RayTriangle.h"

#include "engine/core/Math3D.h"

namespace qx::RayTriangle {

using namespace Math3D;

// Möller–Trumbore test: edge1 and edge2 span the triangle from v0, and det, u, v and t come from
// the cross products p and q, with u and v the barycentric weights of v1 and v2.
bool twoSided(const QX_VECTOR3& origin, const QX_VECTOR3& direction, const QX_VECTOR3& v0, const QX_VECTOR3& v1,
              const QX_VECTOR3& v2, float& t, float& u, float& v, QX_VECTOR3* normal, QX_VECTOR3* impact)
{
    const QX_VECTOR3 edge1 = Vec3Subtract(v1, v0);
    const QX_VECTOR3 edge2 = Vec3Subtract(v2, v0);
    const QX_VECTOR3 p = Vec3Cross(direction, edge2);
    const float det = Vec3Dot(edge1, p);
    // A det near zero means the direction lies almost in the triangle's plane; the band is
    // symmetric about zero, so either winding hits.
    if (det > -0.0001f && det < 0.0001f) return false;
    const float inv = 1.0f / det;
    const QX_VECTOR3 s = Vec3Subtract(origin, v0);
    u = Vec3Dot(s, p) * inv;
    // u is stored before this test, so a miss can still leave u, and later v, overwritten.
    if (u < 0.0f || u > 1.0f) return false;
    const QX_VECTOR3 q = Vec3Cross(s, edge1);
    v = Vec3Dot(direction, q) * inv;
    if (v < 0.0f || u + v > 1.0f) return false;
    // t has no sign check, so points behind origin hit as well.
    t = Vec3Dot(edge2, q) * inv;
    if (normal != nullptr) *normal = Vec3Cross(edge1, edge2);
    if (impact != nullptr) *impact = Vec3Add(origin, Vec3Scale(direction, t));
    return true;
}

bool culled(const QX_VECTOR3& v0, const QX_VECTOR3& v1, const QX_VECTOR3& v2, const QX_VECTOR3& direction,
            const QX_VECTOR3& origin, float& t, float& u, float& v, QX_VECTOR3* normal, QX_VECTOR3* impact)
{
    const QX_VECTOR3 edge1 = Vec3Subtract(v1, v0);
    const QX_VECTOR3 edge2 = Vec3Subtract(v2, v0);
    const QX_VECTOR3 p = Vec3Cross(direction, edge2);
    const float det = Vec3Dot(edge1, p);
    // A negative det is a back face, so this one bound rejects both back faces and rays parallel
    // to the plane.
    if (det < 0.0001f) return false;
    const QX_VECTOR3 s = Vec3Subtract(origin, v0);
    u = Vec3Dot(s, p);
    // u and v stay scaled by det until every test passes, so they are compared with det instead of
    // 1; this holds because det is positive here.
    if (u < 0.0f || u > det) return false;
    const QX_VECTOR3 q = Vec3Cross(s, edge1);
    v = Vec3Dot(direction, q);
    if (v < 0.0f || u + v > det) return false;
    t = Vec3Dot(edge2, q);
    const float inv = 1.0f / det;
    t *= inv;
    u *= inv;
    v *= inv;
    if (t == 0.0f) return false;
    if (normal != nullptr) *normal = Vec3Cross(Vec3Normalize(edge1), Vec3Normalize(edge2));
    if (impact != nullptr) *impact = Vec3Add(origin, Vec3Scale(direction, t));
    return true;
}

} // namespace qx::RayTriangle
