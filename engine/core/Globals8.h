// Globals8: the engine's global helper object, reached through globals(); math, vertex builders, lookups.
#pragma once

#include "engine/core/QxTypes.h"
#include "engine/core/Variant.h"
#include "engine/mesh/Mesh8.h"
#include "engine/mesh/MeshVertex.h"
#include "engine/scene/Texture8.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace qx {

// Objects of areas the engine does not have yet (actors, shaders): a lookup of them finds nothing.
class Actor8;
class ActorT8;
class Shader8;

// Stateless: every method works on its arguments and the calling thread's engine state. Lookups
// compare names after upper-casing both and walk slots from 1 to the table's count.
class Globals8 {
public:
    // Trigonometry and angles. The table functions wrap the angle into 0..360 degrees first and fail
    // with a subscript error before the device start-up has filled the tables.
    float acos(float value) const;
    float asin(float value) const;
    // atan(X / Y), plus pi when Y < 0 (X is the sine side).
    float ATan2(float X, float Y) const;
    float Deg2Rad(float Degrees) const;
    float Rad2Deg(float Radian) const;
    // Heading in degrees of the direction (vx, vz), from +Z.
    float Direction2Ang(float vx, float vz) const;
    float CosT(float DegreesAngle) const;
    float SinT(float DegreesAngle) const;
    float GetDistance2D(float x1, float y1, float X2, float y2) const;
    float GetDistance3D(float x1, float y1, float z1, float X2, float y2, float z2) const;

    // Vectors.
    QX_VECTOR3 Vector(float X, float Y, float Z) const;
    QX_VECTOR3 Vector3(float X, float Y, float Z) const;
    QX_VECTOR3 VAdd(const QX_VECTOR3& dV1, const QX_VECTOR3& dV2) const;
    QX_VECTOR3 VSubtract(const QX_VECTOR3& dV1, const QX_VECTOR3& dV2) const;
    QX_VECTOR3 VScale(const QX_VECTOR3& dV1, float TScale) const;
    QX_VECTOR3 VCrossProduct(const QX_VECTOR3& V1, const QX_VECTOR3& V2) const;
    float VDotProduct(const QX_VECTOR3& V1, const QX_VECTOR3& V2) const;
    float VModulus(const QX_VECTOR3& v) const;
    // The zero vector stays zero.
    QX_VECTOR3 VNormalize(const QX_VECTOR3& dVector) const;
    // The velocity reflected on the surface of that normal, keeping its speed.
    void BounceVelocity(const QX_VECTOR3& OldVelocity, const QX_VECTOR3& NormalCollide,
                        QX_VECTOR3& RetNewVelocity) const;

    // Colours, rectangles and vertices.
    QX_COLOR ColorValue(float r, float g, float b, float a) const;
    // Each component x 255 rounded, packed ARGB without a range check (a component above 1 spills into
    // the next channel); a component that does not fit 32 bits fails with an overflow error.
    int32_t RGBA(float r, float g, float b, float a) const;
    int32_t Colorkey(int32_t CKey) const;
    // A non-number fails with a type mismatch.
    RECT REC(const Variant& X, const Variant& Y, const Variant& x1, const Variant& y1) const;
    LitVertex LVertex(float X, float Y, float Z, int32_t c, float u, float v) const;
    TransformedVertex TLVertex(float X, float Y, float Z, int32_t Color, float u, float v) const;
    NormalVertex Vertex2(float X, float Y, float Z, float nx, float ny, float nz, float tu1, float tv1, float tu2,
                         float tv2) const;

    // Planes.
    QX_PLANE MakePlane(const QX_VECTOR3& normal, float Distance) const;
    QX_PLANE MakePlane2(float nx, float ny, float nz, float d) const;
    QX_PLANE MakePlaneFromPoints(const QX_VECTOR3& V1, const QX_VECTOR3& V2, const QX_VECTOR3& v3) const;
    // Where the segment crosses the plane; RetIntersection is written only when it does.
    bool GetPlaneIntersection(QX_VECTOR3& RetIntersection, const QX_VECTOR3& StartLine, const QX_VECTOR3& EndLine,
                              const QX_PLANE& Plane) const;
    // Sets (Enable) or clears one of the device's six user clip planes and the enable mask; a plane
    // number outside 0..5 does nothing.
    void SetUserClipPlane(bool Enable, int16_t planeID, float NormalX, float NormalY, float NormalZ,
                          float Dist) const;

    // Picking.
    void MousePickVector(int32_t X, int32_t Y, QX_VECTOR3& VOrigin, QX_VECTOR3& VDest) const;
    // Whether the pick ray under the mouse hits the actor. Fails without an input engine, and for an
    // empty actor.
    bool ActorPicking(const std::shared_ptr<Actor8>& Actor, std::string& ReturnBoneTouched) const;

    // Lookups.
    // Nothing, after a log line (and the error report in debug mode), when no texture has the name.
    std::optional<Texture8> GetTex(const std::string& Name) const;
    int16_t GetTexIndex(const std::string& Name) const;
    // A slot outside the table fails with a subscript error.
    std::string GetTexNameFromId(int16_t TexIndex) const;
    std::string GetTexNameFromObject(Texture8 Texture) const;
    // The default material 0, after a log line (and the error report in debug mode), when none matches.
    int16_t GetMat(const std::string& MaterialName) const;
    Mesh8 GetMesh(const std::string& MeshName) const;
    // A slot outside the table fails with a subscript error; a destroyed mesh gives nothing.
    Mesh8 GetMesh2(int16_t MeshID) const;
    std::shared_ptr<Shader8> GetShader(const std::string& ShaderName) const;
    int16_t GetSprite(const std::string& Name) const;
    std::shared_ptr<ActorT8> GetActorQXM(const std::string& ActorName) const;
    int32_t GetSound(const std::string& SoundName) const;
    int32_t GetTerrain(const std::string& Name) const;

    // Objects and desktop.
    // A textured square of side Size floating one normal length off the surface at Position.
    Mesh8 CreateDecal(const QX_VECTOR3& Position, const QX_VECTOR3& normal, Texture8 Texture, float Size,
                      float DeathTime = 0) const;
    // Writes the texture as a 24-bit BMP file.
    void SaveTexture(Texture8 Texture, const std::string& Filename) const;
    // Nothing to repaint here: our windows redraw themselves. Logs that it was skipped.
    void RestoreScreen() const;
    // Drops the mesh table's reference to the mesh and clears the caller's variable; the slot is freed
    // when the last other reference goes. Passes over every failure.
    void DestroyMesh(Mesh8& MeshObject) const;
};

// The one shared instance.
const Globals8& globals();

} // namespace qx
