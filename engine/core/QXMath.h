// Matrix products, angle functions and the triangle test of the engine's second math module.
#pragma once

#include "engine/core/QxTypes.h"

namespace qx::QXMath {

// out = v transformed as a coordinate by M.
void TransformCoord(QX_VECTOR3& out, const QX_VECTOR3& v, const QX_MATRIX& m);

// out = A x B for the first three columns; the fourth column is set to (0, 0, 0, 1), so the product
// is exact for affine matrices. out may be A or B.
void MultiplyMatrix(QX_MATRIX& out, const QX_MATRIX& a, const QX_MATRIX& b);

// The full 4 x 4 products of the processor-specific routines: out row i = sum over k of
// A(i,k) x (row k of B), each row stored as soon as it is computed. out may be A but not B.
void MultiplyMatrixSSE(QX_MATRIX& out, const QX_MATRIX& a, const QX_MATRIX& b);
void MultiplyMatrix3DNow(QX_MATRIX& out, const QX_MATRIX& a, const QX_MATRIX& b);

// The quaternion of a rotation about X by angles.x, then Y by angles.y, then Z by angles.z (radians).
void EulerToQuaternion(const QX_VECTOR3& angles, QX_QUATERNION& out);

// Unchecked domain: |x| = 1 gives the exact limits, |x| > 1 gives NaN.
float ArcSin(float x);
float ArcCos(float x);

// atan(y / x), plus 3.141592 when x < 0; for x = 0: pi/2 (y > 0), -pi/2 (y < 0) or 0 (y = 0).
// The result lies between -pi/2 and 3*pi/2.
float ArcTan2(float y, float x);

// Two-sided ray/triangle test; the ray is the whole line through origin (any t counts). t, u and v
// are written as they are computed. Writes no engine state; the last argument is not read.
bool IntersectTriangle(const QX_VECTOR3& origin, const QX_VECTOR3& direction, const QX_VECTOR3& v0,
                       const QX_VECTOR3& v1, const QX_VECTOR3& v2, float& t, float& u, float& v,
                       float unused = 0);

} // namespace qx::QXMath
