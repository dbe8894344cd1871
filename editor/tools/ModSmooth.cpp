// Smooth tool settings, shared with the whole-map smoothing pass.
#include "editor/tools/ModSmooth.h"

namespace ModSmooth {

void ResetDefaults()
{
    SmoothRadius = 2;
    SmoothThreshold = 48;
    SmoothType = 0;
    SmoothStyle = 0;
}

} // namespace ModSmooth
