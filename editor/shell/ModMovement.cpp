// The fly camera: settings, state and the per-iteration steps.
#include "editor/shell/ModMovement.h"

namespace ModMovement {

void MoveCamera()
{
    if (MoveCameraHook) MoveCameraHook();
}

void PickBlock()
{
    if (PickBlockHook) PickBlockHook();
}

void DropSelection()
{
    if (SelectedBlock > 0 && UnhighlightBlockHook) UnhighlightBlockHook(SelectedBlock);
    SelectedBlock = 0;
    EditButtonDown = false;
}

void ResetCamera()
{
    CameraX = 0;
    CameraY = 200;
    CameraZ = 0;
    LookAtX = 0;
    LookAtY = 20;
    LookAtZ = 50;
    CameraPitch = 0;
    CameraYaw = 0;
}

void ResetDefaults()
{
    WalkSpeed = 10;
    StrafeSpeed = 10;
    WalkAcceleration = 2;
    StrafeAcceleration = 2;
    Sensitivity = 100;
    Inverse = 0;
    SelectedBlock = 0;
    EditButtonDown = false;
    TouchUpKeyDirection = 0;
    TouchUpKeyTime = 0;
    ResetCamera();
}

} // namespace ModMovement
