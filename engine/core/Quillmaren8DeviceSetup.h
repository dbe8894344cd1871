// Steps shared by the device start-up and the resize: matrices, viewport, render states, system font.
#pragma once

#include <cstdint>

namespace qx {

// The camera placed at the origin looking down +Z, unrolled, with that view's billboards and no frustum planes;
// view, world (identity) and projection for a back buffer of width x height, with the far plane and field of view
// defaulted when zero; logs sizeLog, the size and ")".
void setUpViewMatrices(int32_t width, int32_t height, const char* sizeLog);
// Logs setLog; sets the viewport, then the projection, world and view transforms on the device.
void applyViewport(int32_t width, int32_t height, const char* setLog);
// The matrix that maps camera-space normals to sphere-map coordinates.
void setSphereMapMatrix();
// The start-up render states; without stage0Alpha the three stage-0 alpha states are left out.
void setDefaultRenderStates(bool stage0Alpha);
// The system font on the current device, from the engine window's standard font.
void createSystemFont();
// The bit masks 2^i and the cosine and sine of every quarter degree from 0 to 360 (pi taken as 3.1415).
void fillMathTables();

} // namespace qx
