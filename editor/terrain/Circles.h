// The circle stage of the fractal block: dome-shaped mounds and dips around random points.
#pragma once

#include "editor/terrain/GenerationProgress.h"

namespace Circles {

// "Running Circle Algorithm ...": CircleIterations circles of radius CircleMaxRad * Size, each after
// its own reseed. The radius must fit 16 bits (the settings check refuses larger ones).
void Run(GenerationProgress& progress);

} // namespace Circles
