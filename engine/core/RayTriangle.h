// The ray/triangle tests shared by the two math modules and the engine's global procedures.
#pragma once

#include "engine/core/QxTypes.h"

namespace qx::RayTriangle {

// Two-sided test of the line through origin along direction: misses only when the line runs
// within 0.0001 of the plane (by the determinant) or passes outside the triangle; any t counts.
// t, u and v are written as they are computed. On a hit, normal (when given) receives
// edge1 x edge2 and impact (when given) origin + direction x t.
bool twoSided(const QX_VECTOR3& origin, const QX_VECTOR3& direction, const QX_VECTOR3& v0, const QX_VECTOR3& v1,
              const QX_VECTOR3& v2, float& t, float& u, float& v, QX_VECTOR3* normal, QX_VECTOR3* impact);

// Front-face test: misses back faces, rays parallel to the plane and t exactly 0; a negative t
// hits. On a hit, normal (when given) receives normalize(edge1) x normalize(edge2).
bool culled(const QX_VECTOR3& v0, const QX_VECTOR3& v1, const QX_VECTOR3& v2, const QX_VECTOR3& direction,
            const QX_VECTOR3& origin, float& t, float& u, float& v, QX_VECTOR3* normal, QX_VECTOR3* impact);

} // namespace qx::RayTriangle
