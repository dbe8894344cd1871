// Globals8: trigonometry, vectors, colours, vertex builders, planes, clip planes and picking.
#include "engine/core/Globals8.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/InputEngine8.h"
#include "engine/core/Math3D.h"
#include "engine/core/QXMath.h"
#include "engine/core/QuillmarenMath.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace qx {

const Globals8& globals()
{
    static const Globals8 instance;
    return instance;
}

namespace {

// Deg2Rad and Rad2Deg share this value, so converting an angle there and back returns it up to
// float rounding.
constexpr double kPi = 3.141592653;

// The table entry of the angle to the nearest quarter degree. Angles outside 0..360 are wrapped into
// it first, so a heading that has turned past a full circle still reads the table.
float tableEntry(const std::vector<float>& table, float degrees, const char* method)
{
    double angle = degrees;
    // An angle already in 0..360 skips the wrap, so 360 stays 360 and reads index 1440. An angle
    // of -90 wraps to -90, then becomes 270, which reads index 1080.
    if (angle < 0 || angle > 360) {
        angle = std::fmod(angle, 360.0);
        if (angle < 0) angle += 360.0;
    }
    // nearbyint rounds halves to even under the default rounding mode, so 0.125 degrees gives 0.5
    // and reads entry 0.
    const double index = std::nearbyint(angle * 4.0);
    // The negated test also catches NaN. A NaN angle stays NaN, and an infinite angle becomes NaN
    // after fmod. An empty table fails every index.
    if (!(index >= 0) || index >= static_cast<double>(table.size()))
        throw Error(QX_ERR_SUBSCRIPT, std::string("Globals8.") + method, "the angle has no table entry");
    return table[static_cast<size_t>(index)];
}

// A component x 255, rounded halves to even; one that does not fit a 32-bit integer is an overflow.
int64_t colourChannel(float component)
{
    // For example, 0.5 gives 127.5, which rounds to 128, and 1 gives 255.
    const double v = std::nearbyint(static_cast<double>(component) * 255.0);
    // The range test is negated so that a NaN component fails it too.
    if (!(v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max()))
        throw Error(QX_ERR_OVERFLOW, "Globals8.RGBA", "a colour component is out of range");
    return static_cast<int64_t>(v);
}

gfx::Device& clipDevice()
{
    const gfx::DevicePtr& device = engineState().device.Device3D;
    if (!device) throw Error(QX_ERR_OBJECT_MISSING, "Globals8.SetUserClipPlane", "there is no device");
    return *device;
}

} // namespace

float Globals8::acos(float value) const { return QXMath::ArcCos(value); }

float Globals8::asin(float value) const { return QXMath::ArcSin(value); }

float Globals8::ATan2(float X, float Y) const { return QXMath::ArcTan2(X, Y); }

float Globals8::Deg2Rad(float Degrees) const { return static_cast<float>(Degrees * kPi / 180.0); }

float Globals8::Rad2Deg(float Radian) const { return static_cast<float>(Radian * 180.0 / kPi); }

float Globals8::Direction2Ang(float vx, float vz) const
{
    // No direction has no heading: 0 rather than the NaN of 0 / 0.
    if (vx == 0 && vz == 0) return 0;
    // Due south and the X axis use the table's pi, so they read 179.9947 and 269.9947 (vz = 0 divides by zero).
    double a = std::atan(static_cast<double>(vx) / static_cast<double>(vz));
    // A vz that is zero, negative or NaN takes the extra half-turn. For vx = 1 and vz = -1,
    // atan(-1) = -0.7854, plus 3.1415 gives 2.3561, which Rad2Deg turns into about 135 degrees.
    if (!(vz > 0)) a += 3.1415;
    return Rad2Deg(static_cast<float>(a));
}

float Globals8::CosT(float DegreesAngle) const
{
    return tableEntry(engineState().core.CosTable, DegreesAngle, "CosT");
}

float Globals8::SinT(float DegreesAngle) const
{
    return tableEntry(engineState().core.SinTable, DegreesAngle, "SinT");
}

float Globals8::GetDistance2D(float x1, float y1, float X2, float y2) const
{
    // The differences and squares are computed in double, and only the root is narrowed to float.
    const double dy = double(y1) - y2, dx = double(x1) - X2;
    return static_cast<float>(std::sqrt(dy * dy + dx * dx));
}

float Globals8::GetDistance3D(float x1, float y1, float z1, float X2, float y2, float z2) const
{
    const double dy = double(y1) - y2, dx = double(x1) - X2, dz = double(z1) - z2;
    return static_cast<float>(std::sqrt(dy * dy + dx * dx + dz * dz));
}

QX_VECTOR3 Globals8::Vector(float X, float Y, float Z) const { return {X, Y, Z}; }

QX_VECTOR3 Globals8::Vector3(float X, float Y, float Z) const { return {X, Y, Z}; }

QX_VECTOR3 Globals8::VAdd(const QX_VECTOR3& dV1, const QX_VECTOR3& dV2) const { return Math3D::Vec3Add(dV1, dV2); }

QX_VECTOR3 Globals8::VSubtract(const QX_VECTOR3& dV1, const QX_VECTOR3& dV2) const
{
    return Math3D::Vec3Subtract(dV1, dV2);
}

QX_VECTOR3 Globals8::VScale(const QX_VECTOR3& dV1, float TScale) const { return Math3D::Vec3Scale(dV1, TScale); }

QX_VECTOR3 Globals8::VCrossProduct(const QX_VECTOR3& V1, const QX_VECTOR3& V2) const
{
    return Math3D::Vec3Cross(V1, V2);
}

float Globals8::VDotProduct(const QX_VECTOR3& V1, const QX_VECTOR3& V2) const { return Math3D::Vec3Dot(V1, V2); }

float Globals8::VModulus(const QX_VECTOR3& v) const
{
    if (v.x == 0 && v.y == 0 && v.z == 0) return 0;
    return Math3D::Vec3Length(v);
}

QX_VECTOR3 Globals8::VNormalize(const QX_VECTOR3& dVector) const
{
    const float length = VModulus(dVector);
    // This check avoids dividing by zero; VModulus already returns 0 for the zero vector.
    if (length == 0) return {};
    return {dVector.x / length, dVector.y / length, dVector.z / length};
}

void Globals8::BounceVelocity(const QX_VECTOR3& OldVelocity, const QX_VECTOR3& NormalCollide,
                              QX_VECTOR3& RetNewVelocity) const
{
    // The speed is taken first because the reflected direction is rebuilt as a unit vector and
    // then scaled back by it.
    const float speed = VModulus(OldVelocity);
    const QX_VECTOR3 d = Math3D::Vec3Normalize(OldVelocity);
    // r = d - 2(d.n)n. For a velocity of (0,-5,0) and a normal of (0,1,0), d.n = -1, r = (0,1,0),
    // and the result is (0,5,0).
    const QX_VECTOR3 r =
        Math3D::Vec3Subtract(d, Math3D::Vec3Scale(NormalCollide, 2 * Math3D::Vec3Dot(d, NormalCollide)));
    RetNewVelocity = Math3D::Vec3Scale(Math3D::Vec3Normalize(r), speed);
}

QX_COLOR Globals8::ColorValue(float r, float g, float b, float a) const { return {r, g, b, a}; }

int32_t Globals8::RGBA(float r, float g, float b, float a) const
{
    const int64_t R = colourChannel(r), G = colourChannel(g), B = colourChannel(b), A = colourChannel(a);
    // Shifts of the two's-complement value: an out-of-range channel spills into its neighbours.
    const auto shifted = [](int64_t v, int bits) { return static_cast<uint64_t>(v) << bits; };
    // For example, r = 1, g = 0.5, b = 0, a = 1 packs 255, 255, 128 and 0 into 0xFFFF8000.
    const uint64_t packed = shifted(A, 24) | shifted(R, 16) | shifted(G, 8) | static_cast<uint64_t>(B);
    // Only the low 32 bits are kept and reinterpreted as signed, so an alpha of 128 or more gives
    // a negative result; the example above returns -32768.
    return static_cast<int32_t>(static_cast<uint32_t>(packed & 0xFFFFFFFFu));
}

int32_t Globals8::Colorkey(int32_t CKey) const { return CKey; }

RECT Globals8::REC(const Variant& X, const Variant& Y, const Variant& x1, const Variant& y1) const
{
    return {variantToLong(X), variantToLong(Y), variantToLong(x1), variantToLong(y1)};
}

LitVertex Globals8::LVertex(float X, float Y, float Z, int32_t c, float u, float v) const
{
    return {X, Y, Z, c, c, u, v};
}

TransformedVertex Globals8::TLVertex(float X, float Y, float Z, int32_t Color, float u, float v) const
{
    return QuillmarenMath::MakeTLVertex(X, Y, Z, Color, u, v);
}

NormalVertex Globals8::Vertex2(float X, float Y, float Z, float nx, float ny, float nz, float tu1, float tv1,
                               float tu2, float tv2) const
{
    return QuillmarenMath::MakeVertex2<NormalVertex>(X, Y, Z, nx, ny, nz, tu1, tv1, tu2, tv2);
}

QX_PLANE Globals8::MakePlane(const QX_VECTOR3& normal, float Distance) const
{
    // The normal is stored as given, not normalised. Under GetPlaneIntersection's a*x + b*y + c*z
    // + d = 0, a unit normal places the plane at -Distance along it.
    return {normal.x, normal.y, normal.z, Distance};
}

QX_PLANE Globals8::MakePlane2(float nx, float ny, float nz, float d) const { return {nx, ny, nz, d}; }

QX_PLANE Globals8::MakePlaneFromPoints(const QX_VECTOR3& V1, const QX_VECTOR3& V2, const QX_VECTOR3& v3) const
{
    return Math3D::PlaneFromPoints(V1, V2, v3);
}

bool Globals8::GetPlaneIntersection(QX_VECTOR3& RetIntersection, const QX_VECTOR3& StartLine,
                                    const QX_VECTOR3& EndLine, const QX_PLANE& Plane) const
{
    const QX_VECTOR3 dir = Math3D::Vec3Subtract(EndLine, StartLine);
    const QX_VECTOR3 n{Plane.a, Plane.b, Plane.c};
    // Measured against the normal's length, so a plane that is not normalised gives the same crossing.
    const float length = Math3D::Vec3Length(n);
    const float denom = Math3D::Vec3Dot(dir, n);
    // This rejects a zero or NaN normal and a segment that is nearly parallel. The 0.001 threshold
    // scales with the normal's length but not with the segment's, so a very short segment can fall
    // under it.
    if (!(length > 0) || !(std::fabs(denom) >= 0.001f * length)) return false;
    // Example: start (0,0,0), end (0,0,10) and plane (0,0,1,-5) give denom = 10 and t = 0.5, so
    // the crossing is (0,0,5).
    const float t = -(Math3D::Vec3Dot(StartLine, n) + Plane.d) / denom;
    if (t < 0 || t > 1) return false;
    RetIntersection = {StartLine.x + dir.x * t, StartLine.y + dir.y * t, StartLine.z + dir.z * t};
    return true;
}

void Globals8::SetUserClipPlane(bool Enable, int16_t planeID, float NormalX, float NormalY, float NormalZ,
                                float Dist) const
{
    if (planeID < 0 || planeID > 5) return;
    CoreState& core = engineState().core;
    const auto id = static_cast<size_t>(planeID);
    if (Enable) {
        // clipDevice throws before the flag is set, so enabling with no device leaves the flags
        // unchanged.
        clipDevice().SetClipPlane(planeID, {NormalX, NormalY, NormalZ, Dist});
        core.ClipPlaneEnabled[id] = true;
    } else {
        // Disabling only clears the flag and leaves the stored plane on the device; the device is
        // still needed below to send the mask.
        core.ClipPlaneEnabled[id] = false;
    }
    uint32_t mask = 0;
    // The mask is rebuilt from every flag on each call by adding each enabled plane's BitMaskTable
    // entry, so it follows ClipPlaneEnabled.
    for (size_t i = 0; i < core.ClipPlaneEnabled.size(); ++i) {
        if (core.ClipPlaneEnabled[i]) mask += static_cast<uint32_t>(core.BitMaskTable[i]);
    }
    clipDevice().SetRenderState(152, mask); // D3DRS_CLIPPLANEENABLE
}

void Globals8::MousePickVector(int32_t X, int32_t Y, QX_VECTOR3& VOrigin, QX_VECTOR3& VDest) const
{
    QuillmarenMath::ScreenToRay(X, Y, VOrigin, VDest);
}

bool Globals8::ActorPicking(const std::shared_ptr<Actor8>& Actor, std::string& ReturnBoneTouched) const
{
    const std::shared_ptr<InputEngine8>& input = engineState().core.CurrentInputEngine;
    if (!input) throw Error(QX_ERR_OBJECT_MISSING, "Globals8.ActorPicking", "There is no input engine.");
    int32_t mx = 0, my = 0;
    input->GetAbsMouseState(mx, my);
    QX_VECTOR3 origin, farPoint;
    // The ray comes from the absolute mouse position and is built before the actor is checked, so
    // a missing input engine is reported ahead of an empty actor.
    QuillmarenMath::ScreenToRay(mx, my, origin, farPoint);
    if (!Actor) throw Error(QX_ERR_OBJECT_MISSING, "Globals8.ActorPicking", "the actor object is nothing");
    const auto& pick = engineState().core.Actors.PickActor;
    if (!pick) throw Error(QX_ERR_OBJECT_MISSING, "Globals8.ActorPicking", "actors are not available");
    // The actor code installed in the engine state decides the hit and receives ReturnBoneTouched
    // to fill.
    return pick(*Actor, origin, farPoint, ReturnBoneTouched);
}

} // namespace qx
