// Raise/lower tool settings.
#include "editor/tools/ModRaiseLower.h"

namespace ModRaiseLower {

void ResetDefaults()
{
    RaiseLowerRadius = 2;
    RaiseLowerThreshold = 4;
    RaiseLowerSensitivity = 5;
    RaiseLowerPercent = 0.7f;
}

} // namespace ModRaiseLower
