// Camera8: moves and turns the engine's one camera, follows meshes and tests visibility.
#pragma once

#include "engine/core/QxTypes.h"
#include "engine/mesh/Mesh8.h"

namespace qx {

// Angles come in two kinds of parameter: the SetCameraRotation, SetCameraRool and RotateCameraY
// calls name theirs in degrees, while RotateX, RotateY and RotateZ take radAng.
class Camera8 {
public:
    bool CheckPointVisibility(float PointX, float PointY, float PointZ);
    bool CheckSphereVisibility(float CenterX, float CenterY, float CenterZ, float Radius);
    QX_VECTOR3 GetCameraLookAt() const;
    QX_VECTOR3 GetCameraPosition() const;
    // Always returns 0; it reads no member and no engine state, whatever rotation was set.
    float GetCameraRotationX() const { return 0; }
    float GetCameraRotationY() const;
    QX_MATRIX GetMatrix() const;
    void LookAtMesh(const Mesh8& Mesh);
    // With the defaults the move neither follows the landscape altitude nor checks for collisions;
    // each must be asked for.
    void MoveForward(float StepPerSecond, bool FollowLandscapeAltitude = false, bool CheckCollide = false);
    void MoveRelative(float Front, float Up, float Strafe);
    // RelativeEndPosition and CameraSpeed are non-const references, so the caller's variables may
    // be written. Unless given, ExponentialSpeed is on, MaxCameraSpeed is 100 and AvoidObject is
    // off.
    void PurchaseFollowing(const Mesh8& MeshObject, QX_VECTOR3& RelativeEndPosition, QX_VECTOR3 LookAtInMesh,
                           float& CameraSpeed, bool ExponentialSpeed = true, float MaxCameraSpeed = 100.0f,
                           bool AvoidObject = false);
    void RotateAngles(float X, float Y, float Z);
    void RotateX(float radAng);
    void RotateY(float radAng);
    void RotateZ(float radAng);
    void SetCameraRool(float Degrees);
    void SetCameraRotation(float DegreesX, float DegreesY);
    void RotateCameraY(float DegreesPerSecond);
    // Distance is a non-const reference, like CameraSpeed above; CameraRelativeAltitude is 0
    // unless given.
    void RotateAroundMesh(const Mesh8& DestMesh, bool AddMeshRotation, float DegreesAngle, float& Distance,
                          float CameraRelativeAltitude = 0);
    void SetCamera(float PosX, float PosY, float PosZ, float LookAtX, float LookAtY, float LookAtZ);
    void SetCameraLookAt(float X, float Y, float Z);
    void SetCameraPosition(float X, float Y, float Z);
    void SetIsometricCamera(float Zoom, int32_t ViewDistance);
    void SetMatrix(const QX_MATRIX& Matrix);
    void SetPlayerEyeHeight(float Height) { PlayerEyeHeight = Height; }
    void SimpleFollowing(const Mesh8& MeshObject, QX_VECTOR3 RelativePosition, bool WithCameraMove = true);

private:
    void UpdateViewMatrix();
    // Starts at 10. From outside the class only SetPlayerEyeHeight changes it, and it stores the
    // value unchecked, so zero or negative heights are kept as given.
    float PlayerEyeHeight = 10.0f;
};

} // namespace qx
