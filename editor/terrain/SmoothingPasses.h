// The smoothing passes: every point takes the rounded mean of a neighbourhood, in one of four kinds.
#pragma once

#include "editor/terrain/GenerationProgress.h"
#include "runtime/Array1.h"

#include <string>

namespace SmoothingPasses {

// The new height of point i by kind ("RAD", "LIN", "RADOVER", "LINOVER") from the current heights.
float NewHeight(int32_t i, const std::string& kind);

// One pass numbered pass: the new heights into scratch, then back into the points.
void Pass(const std::string& kind, int pass, rt::Array1<float>& scratch, GenerationProgress& progress);

// SmoothPasses passes of the kind SmoothPassType; scratch holds PointCount floats.
void Run(rt::Array1<float>& scratch, GenerationProgress& progress);

} // namespace SmoothingPasses
