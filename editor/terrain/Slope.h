// The slope stage: tilts the terrain along X or Z by a rounded linear height.
#pragma once

#include "editor/terrain/GenerationProgress.h"

namespace Slope {

// The height added to line k of n lines with steepness s, rounded to the height step.
float LineHeight(int32_t k, int32_t n, int16_t steepness);

// "Generating Sloped Values...": the X slope for "PX"/"NX", the Z slope for "PY"/"NY" (SlopeDir).
void Run(GenerationProgress& progress);

} // namespace Slope
