// Mathematic: the client's second set of math helpers, mostly those of Globals8 under other names.
#include "engine/core/Mathematic.h"

#include "engine/core/Globals8.h"
#include "engine/core/Math3D.h"
#include "engine/core/QuillmarenMath.h"

#include <cmath>

namespace qx {

QX_VECTOR2 Mathematic::RotateAroundPoint2D(const QX_VECTOR2& Point, float Rotation, float Distance) const
{
    // Computed in double and narrowed to float: Rotation 0 gives Point + (Distance, 0) and pi/2
    // gives Point + (0, Distance).
    return {static_cast<float>(Point.x + std::cos(double(Rotation)) * Distance),
            static_cast<float>(Point.y + std::sin(double(Rotation)) * Distance)};
}

// These members down to VDotProduct each forward to a globals() helper with the same arguments and
// add nothing of their own.
float Mathematic::CCos(float value) const { return globals().acos(value); }

float Mathematic::CSin(float value) const { return globals().asin(value); }

float Mathematic::CTan2(float X, float Y) const { return globals().ATan2(X, Y); }

float Mathematic::CCosT(float DegreesAngle) const { return globals().CosT(DegreesAngle); }

float Mathematic::SinT(float DegreesAngle) const { return globals().SinT(DegreesAngle); }

float Mathematic::Direction2Ang(float vx, float vz) const { return globals().Direction2Ang(vx, vz); }

float Mathematic::Deg2Rad(float Degrees) const { return globals().Deg2Rad(Degrees); }

float Mathematic::GetDistance2D(float x1, float y1, float X2, float y2) const
{
    return globals().GetDistance2D(x1, y1, X2, y2);
}

float Mathematic::GetDistance3D(float x1, float y1, float z1, float X2, float y2, float z2) const
{
    return globals().GetDistance3D(x1, y1, z1, X2, y2, z2);
}

float Mathematic::Rad2Deg(float Radian) const { return globals().Rad2Deg(Radian); }

float Mathematic::VModulus(const QX_VECTOR3& v) const { return globals().VModulus(v); }

QX_VECTOR3 Mathematic::VNormalize(const QX_VECTOR3& dVector) const { return globals().VNormalize(dVector); }

QX_VECTOR3 Mathematic::VScale(const QX_VECTOR3& dV1, float TScale) const { return globals().VScale(dV1, TScale); }

QX_VECTOR3 Mathematic::VAdd(const QX_VECTOR3& dV1, const QX_VECTOR3& dV2) const { return globals().VAdd(dV1, dV2); }

QX_VECTOR3 Mathematic::VSubtract(const QX_VECTOR3& dV1, const QX_VECTOR3& dV2) const
{
    return globals().VSubtract(dV1, dV2);
}

QX_COLOR Mathematic::ColorValue(float r, float g, float b, float a) const { return globals().ColorValue(r, g, b, a); }

QX_VECTOR3 Mathematic::VCrossProduct(const QX_VECTOR3& V1, const QX_VECTOR3& V2) const
{
    return globals().VCrossProduct(V1, V2);
}

float Mathematic::VDotProduct(const QX_VECTOR3& V1, const QX_VECTOR3& V2) const
{
    return globals().VDotProduct(V1, V2);
}

std::optional<Variant> Mathematic::GetProjectedVector(int32_t X, int32_t Y, QX_VECTOR3& Nearv, QX_VECTOR3& DirV) const
{
    // X and Y go straight to QuillmarenMath::ScreenToRay, which writes both out-parameters;
    // nothing here checks them against the viewport.
    QuillmarenMath::ScreenToRay(X, Y, Nearv, DirV);
    return std::nullopt;
}

QX_VECTOR3 Mathematic::IntersectionXZPlane(float Y, const QX_VECTOR3& PointAbove, const QX_VECTOR3& PointBelow) const
{
    // Above (0, 10, 0), Below (4, 0, 0) and Y = 5 give d = (4, -10, 0), t = 0.5 and the result (2,
    // 5, 0).
    const QX_VECTOR3 d = Math3D::Vec3Subtract(PointBelow, PointAbove);
    // Two points of the same height divide by zero: the IEEE result, no error.
    const float t = (Y - PointAbove.y) / d.y;
    // y is set to Y itself rather than computed from t, so the result lies exactly on the plane
    // despite rounding.
    return {PointAbove.x + t * d.x, Y, PointAbove.z + t * d.z};
}

QX_VECTOR3 Mathematic::MoveAroundPoint(const QX_VECTOR3& Origin, float Radius, float H_Ang, float V_Ang) const
{
    const float h = Deg2Rad(H_Ang), v = Deg2Rad(V_Ang);
    // The point starts on +Z at the given radius and is rotated, then translated; the yaw row of
    // the rotation turns (0, 0, R) into (R, 0, 0) at a quarter turn.
    const QX_VECTOR3 p{0, 0, Radius};
    const QX_MATRIX rotation = Math3D::MatrixRotationYawPitchRoll(h, v, 0);
    const QX_MATRIX translation = Math3D::MatrixTranslation(Origin.x, Origin.y, Origin.z);
    // Both matrices are affine, so the w division in Vec3TransformCoord is by 1; rotation comes
    // before translation so that the sphere is centred on Origin.
    return Math3D::Vec3TransformCoord(Math3D::Vec3TransformCoord(p, rotation), translation);
}

} // namespace qx
