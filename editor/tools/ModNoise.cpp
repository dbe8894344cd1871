// Noise tool settings, shared with the whole-map noise pass.
#include "editor/tools/ModNoise.h"

namespace ModNoise {

void ResetDefaults()
{
    NoiseRadius = 2;
    MaxNoise = 48;
}

} // namespace ModNoise
