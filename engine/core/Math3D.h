// Vector, matrix, plane, quaternion and colour functions in the device's conventions: row vectors
// (a point is the row (x, y, z, 1) times the matrix, translation in the fourth row), left-handed
// view and projection, depth 0 to 1. Float arithmetic throughout.
#pragma once

#include "engine/core/QxTypes.h"

namespace qx::Math3D {

// Vectors.
QX_VECTOR3 Vec3(float x, float y, float z);
QX_VECTOR3 Vec3Add(const QX_VECTOR3& a, const QX_VECTOR3& b);
QX_VECTOR3 Vec3Subtract(const QX_VECTOR3& a, const QX_VECTOR3& b);
QX_VECTOR3 Vec3Scale(const QX_VECTOR3& v, float s);
float Vec3Dot(const QX_VECTOR3& a, const QX_VECTOR3& b);
QX_VECTOR3 Vec3Cross(const QX_VECTOR3& a, const QX_VECTOR3& b);
float Vec3Length(const QX_VECTOR3& v);
float Vec3LengthSq(const QX_VECTOR3& v);
// Unit vector; the zero vector stays zero.
QX_VECTOR3 Vec3Normalize(const QX_VECTOR3& v);
QX_VECTOR3 Vec3Lerp(const QX_VECTOR3& a, const QX_VECTOR3& b, float s);
QX_VECTOR3 Vec3Minimize(const QX_VECTOR3& a, const QX_VECTOR3& b);
QX_VECTOR3 Vec3Maximize(const QX_VECTOR3& a, const QX_VECTOR3& b);
// (x, y, z, 1) x M divided by the resulting w (IEEE results when w is 0).
QX_VECTOR3 Vec3TransformCoord(const QX_VECTOR3& v, const QX_MATRIX& m);
// (x, y, z, 0) x M: directions and normals.
QX_VECTOR3 Vec3TransformNormal(const QX_VECTOR3& v, const QX_MATRIX& m);
// (x, y, z, 1) x M without the division.
QX_VECTOR4 Vec3Transform(const QX_VECTOR3& v, const QX_MATRIX& m);
// Object space to screen pixels and depth through world, view, projection and viewport.
QX_VECTOR3 Vec3Project(const QX_VECTOR3& v, const QX_VIEWPORT& vp, const QX_MATRIX& proj, const QX_MATRIX& view,
                       const QX_MATRIX& world);
// Screen pixels and depth back to object space.
QX_VECTOR3 Vec3Unproject(const QX_VECTOR3& v, const QX_VIEWPORT& vp, const QX_MATRIX& proj,
                         const QX_MATRIX& view, const QX_MATRIX& world);

// Matrices.
QX_MATRIX MatrixIdentity();
bool MatrixIsIdentity(const QX_MATRIX& m);
// A x B: applies A first. The full 4 x 4 product.
QX_MATRIX MatrixMultiply(const QX_MATRIX& a, const QX_MATRIX& b);
QX_MATRIX MatrixTranspose(const QX_MATRIX& m);
float MatrixDeterminant(const QX_MATRIX& m);
// The inverse; false (and out unchanged) when the matrix is singular.
bool MatrixInverse(const QX_MATRIX& m, QX_MATRIX& out);
QX_MATRIX MatrixTranslation(float x, float y, float z);
QX_MATRIX MatrixScaling(float x, float y, float z);
// Rotations by an angle in radians, clockwise looking along the axis toward the origin.
QX_MATRIX MatrixRotationX(float angle);
QX_MATRIX MatrixRotationY(float angle);
QX_MATRIX MatrixRotationZ(float angle);
QX_MATRIX MatrixRotationAxis(const QX_VECTOR3& axis, float angle);
// Roll about Z first, then pitch about X, then yaw about Y.
QX_MATRIX MatrixRotationYawPitchRoll(float yaw, float pitch, float roll);
QX_MATRIX MatrixRotationQuaternion(const QX_QUATERNION& q);
QX_MATRIX MatrixLookAtLH(const QX_VECTOR3& eye, const QX_VECTOR3& at, const QX_VECTOR3& up);
// Perspective with a vertical field of view in radians and aspect = width / height.
QX_MATRIX MatrixPerspectiveFovLH(float fovY, float aspect, float zNear, float zFar);
QX_MATRIX MatrixOrthoLH(float width, float height, float zNear, float zFar);
QX_MATRIX MatrixOrthoOffCenterLH(float left, float right, float bottom, float top, float zNear, float zFar);

// Planes a*x + b*y + c*z + d = 0.
// Divides a, b, c and d by the length of (a, b, c); a zero normal gives the zero plane.
QX_PLANE PlaneNormalize(const QX_PLANE& p);
float PlaneDotCoord(const QX_PLANE& p, const QX_VECTOR3& v);
float PlaneDotNormal(const QX_PLANE& p, const QX_VECTOR3& v);
QX_PLANE PlaneFromPointNormal(const QX_VECTOR3& point, const QX_VECTOR3& normal);
// The plane through three points, normal (b - a) x (c - a) normalised.
QX_PLANE PlaneFromPoints(const QX_VECTOR3& a, const QX_VECTOR3& b, const QX_VECTOR3& c);
// Where the line from a to b meets the plane; false when it runs parallel to it.
bool PlaneIntersectLine(const QX_PLANE& p, const QX_VECTOR3& a, const QX_VECTOR3& b, QX_VECTOR3& out);

// Quaternions (x, y, z, w).
QX_QUATERNION QuaternionIdentity();
QX_QUATERNION QuaternionNormalize(const QX_QUATERNION& q);
// a x b: the rotation a followed by b.
QX_QUATERNION QuaternionMultiply(const QX_QUATERNION& a, const QX_QUATERNION& b);
QX_QUATERNION QuaternionRotationAxis(const QX_VECTOR3& axis, float angle);
QX_QUATERNION QuaternionRotationYawPitchRoll(float yaw, float pitch, float roll);
QX_QUATERNION QuaternionRotationMatrix(const QX_MATRIX& m);
QX_QUATERNION QuaternionSlerp(const QX_QUATERNION& a, const QX_QUATERNION& b, float t);

// Colours as four floats.
QX_COLOR ColorAdd(const QX_COLOR& a, const QX_COLOR& b);
QX_COLOR ColorScale(const QX_COLOR& c, float s);
QX_COLOR ColorModulate(const QX_COLOR& a, const QX_COLOR& b);
QX_COLOR ColorLerp(const QX_COLOR& a, const QX_COLOR& b, float s);

} // namespace qx::Math3D
