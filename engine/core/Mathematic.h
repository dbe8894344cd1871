// Mathematic: the client's second set of math helpers, mostly those of Globals8 under other names.
#pragma once

#include "engine/core/QxTypes.h"
#include "engine/core/Variant.h"

#include <cstdint>
#include <optional>

namespace qx {

// Keeps no state. The names mislead where the helpers they stand for do: CCos and CSin are the arc
// cosine and arc sine, CTan2 the two-argument arc tangent.
class Mathematic {
public:
    // The point Distance away from Point in the direction Rotation (radians).
    QX_VECTOR2 RotateAroundPoint2D(const QX_VECTOR2& Point, float Rotation, float Distance) const;
    float CCos(float value) const;
    float CSin(float value) const;
    float CTan2(float X, float Y) const;
    // The table cosine and sine of the angle in degrees (to the nearest quarter degree, wrapped into 0..360).
    float CCosT(float DegreesAngle) const;
    float SinT(float DegreesAngle) const;
    float Direction2Ang(float vx, float vz) const;
    float Deg2Rad(float Degrees) const;
    float GetDistance2D(float x1, float y1, float X2, float y2) const;
    float GetDistance3D(float x1, float y1, float z1, float X2, float y2, float z2) const;
    float Rad2Deg(float Radian) const;
    float VModulus(const QX_VECTOR3& v) const;
    QX_VECTOR3 VNormalize(const QX_VECTOR3& dVector) const;
    QX_VECTOR3 VScale(const QX_VECTOR3& dV1, float TScale) const;
    QX_VECTOR3 VAdd(const QX_VECTOR3& dV1, const QX_VECTOR3& dV2) const;
    QX_VECTOR3 VSubtract(const QX_VECTOR3& dV1, const QX_VECTOR3& dV2) const;
    QX_COLOR ColorValue(float r, float g, float b, float a) const;
    QX_VECTOR3 VCrossProduct(const QX_VECTOR3& V1, const QX_VECTOR3& V2) const;
    float VDotProduct(const QX_VECTOR3& V1, const QX_VECTOR3& V2) const;
    // Nearv and DirV receive the points under the screen pixel on the near and the far plane (DirV is a
    // point, not a direction). The result is always empty.
    std::optional<Variant> GetProjectedVector(int32_t X, int32_t Y, QX_VECTOR3& Nearv, QX_VECTOR3& DirV) const;
    // Where the line through the two points crosses the plane of height Y (also beyond the points).
    QX_VECTOR3 IntersectionXZPlane(float Y, const QX_VECTOR3& PointAbove, const QX_VECTOR3& PointBelow) const;
    // The point on the sphere of that radius around Origin: H_Ang turns it about the vertical axis from +Z,
    // a positive V_Ang lowers it (degrees).
    QX_VECTOR3 MoveAroundPoint(const QX_VECTOR3& Origin, float Radius, float H_Ang, float V_Ang) const;
};

} // namespace qx
