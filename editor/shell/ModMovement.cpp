// Fly-camera settings and the block under the mouse.
#include "editor/shell/ModMovement.h"

namespace ModMovement {

void ResetDefaults()
{
    WalkSpeed = 10;
    StrafeSpeed = 10;
    WalkAcceleration = 2;
    StrafeAcceleration = 2;
    Sensitivity = 100;
    Inverse = 0;
    SelectedBlock = 0;
}

} // namespace ModMovement
