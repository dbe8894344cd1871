// The neutralization pass (scales the terrain into the normalization bounds) and the flattening pass
// (bends heights toward 0 along a power curve).
#pragma once

#include "editor/terrain/GenerationProgress.h"

namespace NeutralizationPasses {

// The lowest and highest references the neutralization finds and the flattening measures against.
struct References {
    float L = 0;
    float H = 0;
};

// "Neutralization Pass ...": scales every height by one factor when a bound is passed.
References Neutralize(GenerationProgress& progress);

// "Flattening Pass ...": positive heights bent against H, negative ones against L.
void Flatten(const References& refs, GenerationProgress& progress);

} // namespace NeutralizationPasses
