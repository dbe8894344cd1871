// Camera8: moves and turns the engine's one camera, follows meshes and tests visibility.
#include "engine/scene/Camera8.h"

#include "engine/core/CameraHeading.h"
#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/Math3D.h"
#include "engine/core/QXMath.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/core/QuillmarenMath.h"
#include "engine/mesh/MeshRecord.h"
#include "engine/scene/Scene8.h"

#include <cmath>

namespace qx {

namespace {

constexpr double kRadiansPerDegree = 0.01745328888888889;

// All camera state lives in the engine-wide device state, so every Camera8 drives the same camera.
DeviceState& camera()
{
    return engineState().device;
}

QX_MATRIX inverse(const QX_MATRIX& m, const char* method)
{
    QX_MATRIX out;
    // A singular matrix throws an Error naming the method instead of producing a view.
    if (!Math3D::MatrixInverse(m, out)) throw Error(QX_ERR_INVALID_CALL, method, "matrix has no inverse");
    return out;
}

QX_MATRIX lookAt()
{
    // Left-handed view from the position towards the look-at, with +Y as up; roll is not applied
    // here.
    return Math3D::MatrixLookAtLH(camera().CameraPosition, camera().CameraLookAt, {0, 1, 0});
}

QX_VECTOR3 row(const QX_MATRIX& m, int r)
{
    // MoveRelative uses rows 0, 1 and 2 as the strafe, up and front axes, and SetMatrix takes row
    // 3 as the position.
    return {m.m[r][0], m.m[r][1], m.m[r][2]};
}

QX_VECTOR3 add(QX_VECTOR3 a, QX_VECTOR3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
QX_VECTOR3 sub(QX_VECTOR3 a, QX_VECTOR3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
QX_VECTOR3 scale(QX_VECTOR3 a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}

// Turns the billboard matrix about one of the camera's own axes and derives the view from it.
void turn(const QX_MATRIX& rotation)
{
    DeviceState& ds = camera();
    QX_MATRIX out;
    // BillboardMatrix holds the camera's orientation; the rotation is combined with it.
    QXMath::MultiplyMatrix(out, rotation, ds.BillboardMatrix);
    // The translation row is set from CameraPosition, so the turned matrix sits where the camera
    // is, whatever translation the billboard held.
    out.m[3][0] = ds.CameraPosition.x;
    out.m[3][1] = ds.CameraPosition.y;
    out.m[3][2] = ds.CameraPosition.z;
    ds.BillboardMatrix = out;
    // The billboard is the camera's placement in the world, so its inverse is the view;
    // CameraLookAt is not changed here.
    applyViewMatrix(inverse(out, "Camera8.Rotate"), false);
}

} // namespace

void Camera8::UpdateViewMatrix()
{
    QX_MATRIX view = lookAt();
    // Roll is in degrees about Z, applied over the look-at view, and only here.
    if (camera().CameraRoll != 0) view = QuillmarenMath::RotateMatrixDegrees(view, 0, 0, camera().CameraRoll);
    applyViewMatrix(view, true);
}

void Camera8::SetCamera(float PosX, float PosY, float PosZ, float LookAtX, float LookAtY, float LookAtZ)
{
    camera().CameraPosition = {PosX, PosY, PosZ};
    camera().CameraLookAt = {LookAtX, LookAtY, LookAtZ};
    UpdateViewMatrix();
}

void Camera8::SetCameraLookAt(float X, float Y, float Z)
{
    camera().CameraLookAt = {X, Y, Z};
    UpdateViewMatrix();
}

void Camera8::SetCameraPosition(float X, float Y, float Z)
{
    camera().CameraPosition = {X, Y, Z};
    UpdateViewMatrix();
}

void Camera8::SetCameraRool(float Degrees)
{
    // Stored only. It takes effect when SetCamera, SetCameraLookAt, SetCameraPosition,
    // SimpleFollowing or PurchaseFollowing next reaches UpdateViewMatrix.
    camera().CameraRoll = Degrees;
}

void Camera8::SetCameraRotation(float DegreesX, float DegreesY)
{
    const QX_VECTOR3 p = camera().CameraPosition;
    // The look-at lies at (cos x, sin y, sin x) from the position. X and Y of 0 look along +X, X
    // of 90 looks along +Z, and a nonzero Y tilts the point up or down.
    const double x = DegreesX * kRadiansPerDegree, y = DegreesY * kRadiansPerDegree;
    SetCameraLookAt(static_cast<float>(p.x + std::cos(x)), static_cast<float>(p.y + std::sin(y)),
                    static_cast<float>(p.z + std::sin(x)));
}

void Camera8::SetMatrix(const QX_MATRIX& Matrix)
{
    // Matrix is taken as the camera's world placement: row 3 is its position, row 2 its forward
    // axis, and the view is its inverse.
    camera().CameraPosition = row(Matrix, 3);
    camera().CameraLookAt = add(camera().CameraPosition, row(Matrix, 2));
    applyViewMatrix(inverse(Matrix, "Camera8.SetMatrix"), false);
}

QX_MATRIX Camera8::GetMatrix() const
{
    return engineState().core.ViewMatrix;
}

QX_VECTOR3 Camera8::GetCameraPosition() const
{
    return camera().CameraPosition;
}

QX_VECTOR3 Camera8::GetCameraLookAt() const
{
    return camera().CameraLookAt;
}

float Camera8::GetCameraRotationY() const
{
    // The heading in degrees from global state, which MoveForward and RotateCameraY also read.
    return QuillmarenGlobalTypes::CameraHeading();
}

void Camera8::LookAtMesh(const Mesh8& Mesh)
{
    const QX_VECTOR3 p = Mesh.GetPosition();
    SetCameraLookAt(p.x, p.y, p.z);
}

void Camera8::MoveForward(float StepPerSecond, bool FollowLandscapeAltitude, bool CheckCollide)
{
    (void)CheckCollide;
    DeviceState& ds = camera();
    // TimeElapsed is treated as milliseconds: 16 ms at 100 units per second steps 1.6 units.
    const double step = double(engineState().core.TimeElapsed) * StepPerSecond / 1000.0;
    // Heading 0 gives 90 degrees, moving along +Z; heading 90 gives 0 degrees, moving along +X.
    // The move stays horizontal.
    const double a = (90.0 - QuillmarenGlobalTypes::CameraHeading()) * kRadiansPerDegree;
    const QX_VECTOR3 d{static_cast<float>(std::cos(a) * step), 0, static_cast<float>(std::sin(a) * step)};
    // Both points move by the same amount, so the view direction is unchanged.
    ds.CameraLookAt = add(ds.CameraLookAt, d);
    ds.CameraPosition = add(ds.CameraPosition, d);
    const EngineState& es = engineState();
    // Following the ground needs a current landscape and a height callback; without them the
    // height is left alone.
    if (FollowLandscapeAltitude && es.core.CurrentLandscape && es.landscape.GetHeight) {
        const float ground = es.landscape.GetHeight(*es.core.CurrentLandscape, ds.CameraPosition.x, ds.CameraPosition.z);
        // dy puts the eye PlayerEyeHeight above the ground, and the look-at shifts equally to keep
        // the pitch.
        const float dy = ground + PlayerEyeHeight - ds.CameraPosition.y;
        ds.CameraLookAt.y += dy;
        ds.CameraPosition.y += dy;
    }
    applyViewMatrix(lookAt(), false);
}

void Camera8::RotateCameraY(float DegreesPerSecond)
{
    // 90 minus the heading is the direction MoveForward walks, and (elapsed + 1) times the rate
    // over 1000 degrees turns from there. For example, 19 ms at 50 per second adds 1 degree; a
    // DegreesY of 0 keeps the look level.
    const double a = (double(engineState().core.TimeElapsed) + 1.0) * DegreesPerSecond / 1000.0 -
                     QuillmarenGlobalTypes::CameraHeading() + 90.0;
    SetCameraRotation(static_cast<float>(a), 0);
}

void Camera8::MoveRelative(float Front, float Up, float Strafe)
{
    DeviceState& ds = camera();
    // The look-at offset is kept so the view direction is the same after the move.
    const QX_VECTOR3 offset = sub(ds.CameraLookAt, ds.CameraPosition);
    const QX_MATRIX& b = ds.BillboardMatrix;
    // Each amount moves along one billboard axis, and a zero amount is skipped.
    if (Front != 0) ds.CameraPosition = add(ds.CameraPosition, scale(row(b, 2), Front));
    if (Up != 0) ds.CameraPosition = add(ds.CameraPosition, scale(row(b, 1), Up));
    if (Strafe != 0) ds.CameraPosition = add(ds.CameraPosition, scale(row(b, 0), Strafe));
    ds.CameraLookAt = add(ds.CameraPosition, offset);
    // A copy of the billboard placed at the new position gives the view; BillboardMatrix itself is
    // left as it was.
    QX_MATRIX placed = b;
    placed.m[3][0] = ds.CameraPosition.x;
    placed.m[3][1] = ds.CameraPosition.y;
    placed.m[3][2] = ds.CameraPosition.z;
    applyViewMatrix(inverse(placed, "Camera8.MoveRelative"), false);
}

void Camera8::RotateX(float radAng)
{
    turn(Math3D::MatrixRotationX(radAng));
}

void Camera8::RotateY(float radAng)
{
    turn(Math3D::MatrixRotationY(radAng));
}

void Camera8::RotateZ(float radAng)
{
    turn(Math3D::MatrixRotationZ(radAng));
    // The Z turn also moves the look-at, to one unit along the new forward axis from the position.
    camera().CameraLookAt = add(camera().CameraPosition, row(camera().BillboardMatrix, 2));
}

void Camera8::RotateAngles(float X, float Y, float Z)
{
    // Delegated to the current scene.
    currentScene().RotateCamera(X, Y, Z);
}

void Camera8::SimpleFollowing(const Mesh8& MeshObject, QX_VECTOR3 RelativePosition, bool WithCameraMove)
{
    (void)WithCameraMove;
    const MeshRecord& rec = MeshObject.record();
    // RelativePosition is in the mesh's space, so the camera keeps its place relative to the mesh
    // as the mesh turns and moves.
    camera().CameraPosition = QuillmarenMath::TransformPoint(rec.WorldTransform, RelativePosition);
    camera().CameraLookAt = rec.Geometry.Position;
    UpdateViewMatrix();
}

void Camera8::PurchaseFollowing(const Mesh8& MeshObject, QX_VECTOR3& RelativeEndPosition, QX_VECTOR3 LookAtInMesh,
                                float& CameraSpeed, bool ExponentialSpeed, float MaxCameraSpeed, bool AvoidObject)
{
    (void)AvoidObject;
    try {
        const MeshRecord& rec = MeshObject.record();
        const QX_VECTOR3 s = rec.Geometry.Scale;
        RelativeEndPosition = {RelativeEndPosition.x / s.x, RelativeEndPosition.y / s.y, RelativeEndPosition.z / s.z};
        const QX_VECTOR3 target = QuillmarenMath::TransformPoint(rec.WorldTransform, RelativeEndPosition);
        DeviceState& ds = camera();
        QX_VECTOR3 d = sub(target, ds.CameraPosition);
        const float length = Math3D::Vec3Length(d);
        // CameraSpeed is in and out. With ExponentialSpeed it becomes distance times speed (10
        // times 0.5 is 5), then is capped at MaxCameraSpeed, so the camera slows as it nears.
        if (ExponentialSpeed) CameraSpeed = length * CameraSpeed;
        if (CameraSpeed > MaxCameraSpeed) CameraSpeed = MaxCameraSpeed;
        // Nothing moves when the speed is not positive or the camera is within 0.0001 of the
        // target, which also keeps Normalize off a zero vector.
        if (CameraSpeed <= 0 || length < 0.0001f) return;
        const float elapsed = static_cast<float>(engineState().core.TimeElapsed);
        // A vertical gap smaller than elapsed/1000 is dropped, so the camera does not bob about a
        // height it nearly holds.
        if (std::fabs(d.y) < elapsed / 1000.0f) d.y = 0;
        const QX_VECTOR3 n = Math3D::Vec3Normalize(d);
        // The step is elapsed times speed over 1000 along the unit direction: 20 ms at speed 3
        // moves 0.06.
        ds.CameraPosition = add(ds.CameraPosition, scale(n, elapsed * CameraSpeed / 1000.0f));
        // The look-at is a point in the mesh's space, so the camera watches the same part of the
        // mesh as it turns.
        ds.CameraLookAt = QuillmarenMath::TransformPoint(rec.WorldTransform, LookAtInMesh);
        UpdateViewMatrix();
    } catch (...) {
        // A chase camera never fails: a failing step is skipped.
    }
}

void Camera8::RotateAroundMesh(const Mesh8& DestMesh, bool AddMeshRotation, float DegreesAngle, float& Distance,
                               float CameraRelativeAltitude)
{
    DeviceState& ds = camera();
    const QX_VECTOR3 p = DestMesh.GetPosition();
    // A Distance of 0 is measured from the current gap and written back, so later calls orbit at
    // that radius.
    if (Distance == 0) Distance = Math3D::Vec3Length(sub(p, ds.CameraPosition));
    double angle = DegreesAngle;
    // The mesh's Y rotation is added before the degree conversion, so it is treated as degrees.
    if (AddMeshRotation) angle += DestMesh.GetRotation().y;
    angle *= kRadiansPerDegree;
    ds.CameraLookAt = p;
    // An angle of 0 with Distance 10 puts the camera 10 units along +X from the mesh, raised by
    // CameraRelativeAltitude.
    ds.CameraPosition = {static_cast<float>(p.x + std::cos(angle) * Distance), p.y + CameraRelativeAltitude,
                         static_cast<float>(p.z + std::sin(angle) * Distance)};
    applyViewMatrix(lookAt(), false);
}

void Camera8::SetIsometricCamera(float Zoom, int32_t ViewDistance)
{
    auto& devPtr = engineState().device.Device3D;
    if (!devPtr) throw Error(QX_ERR_OBJECT_MISSING, "Camera8.SetIsometricCamera", "no device");
    gfx::Device& dev = *devPtr;
    const gfx::PresentParameters& pp = dev.GetPresentParameters();
    // The height follows the back buffer's aspect ratio: zoom 100 on 800 by 600 gives 75. A zero
    // width keeps the volume square.
    const float h = pp.BackBufferWidth > 0 ? Zoom * float(pp.BackBufferHeight) / float(pp.BackBufferWidth) : Zoom;
    // Near plane 1, far plane ViewDistance.
    const QX_MATRIX projection = Math3D::MatrixOrthoLH(Zoom, h, 1.0f, static_cast<float>(ViewDistance));
    // Stored in engine state as well as set on the device.
    engineState().core.ProjectionMatrix = projection;
    dev.SetTransform(gfx::TS_PROJECTION, projection);
}

bool Camera8::CheckSphereVisibility(float CenterX, float CenterY, float CenterZ, float Radius)
{
    const QX_MATRIX world = engineState().core.WorldMatrix;
    // The device's world transform, and the record of it, are set to the engine world matrix
    // before the test, which uses that same matrix.
    if (auto& dev = engineState().device.Device3D) dev->SetTransform(gfx::TS_WORLD, world);
    engineState().core.DeviceWorldTransform = world;
    return QuillmarenGlobal::SphereInFrustumMatrix({CenterX, CenterY, CenterZ}, Radius, world) != 0;
}

bool Camera8::CheckPointVisibility(float PointX, float PointY, float PointZ)
{
    // A point is tested as a sphere of radius 1.
    return CheckSphereVisibility(PointX, PointY, PointZ, 1.0f);
}

} // namespace qx
