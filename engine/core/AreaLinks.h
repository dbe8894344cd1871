// Connects the frame cycle and device start-up to the scene, texture table and 2D layer.
#pragma once

namespace qx {

// Fills the engine-wide slots through which one area reaches another's current objects.
// Run once per thread when the first engine object sets the engine up.
void linkAreas();

} // namespace qx
