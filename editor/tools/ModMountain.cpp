// Mountain/valley tool settings.
#include "editor/tools/ModMountain.h"

namespace ModMountain {

void ResetDefaults()
{
    MountVallRadius = 8;
    MountVallCorrection = 10;
    MountVallSensitivity = 5;
    MountVallPercent = 0.8f;
    MountVallSmoothOuter = true;
}

} // namespace ModMountain
