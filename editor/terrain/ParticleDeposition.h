// The particle stage of the fractal block: a particle wanders over the blocks and deposits its amount.
#pragma once

#include "editor/terrain/GenerationProgress.h"

namespace ParticleDeposition {

// "Running Particle Algorithm ...": particleIterations steps of the walk, reseeding at every step.
void Run(GenerationProgress& progress);

} // namespace ParticleDeposition
