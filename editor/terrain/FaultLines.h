// The fault-line stage of the fractal block: random lines cut the plane, one region takes a step.
#pragma once

#include "editor/terrain/GenerationProgress.h"

namespace FaultLines {

// The sides a point must lie on for a selector: +1 or -1 per line (lines 1 to count), from the
// selector table; count is 1, 2 or 3.
int SideRequired(int count, int selector, int line);

// "Running Fault Line Algorithm ...": FaultIterations iterations of FaultLines lines each; any line
// count other than 1, 2 or 3 changes nothing and draws nothing.
void Run(GenerationProgress& progress);

} // namespace FaultLines
