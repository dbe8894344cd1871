// TeapotShape: the teapot of the mesh generators, tessellated from its Bezier patches.
#pragma once

#include "engine/mesh/ShapeGeometry.h"

#include <cstdint>

namespace qx {

namespace teapotdata {
extern const float kPoints[306][3];
extern const int16_t kPatches[32][16];
} // namespace teapotdata

// Rows and columns of quads each patch is cut into (a power of two, so every step falls on a row of the
// engine's Bezier tables).
inline constexpr int32_t kTeapotPatchSteps = 8;
inline constexpr int32_t kTeapotPatchCount = 32;
inline constexpr int32_t kTeapotVertexCount = kTeapotPatchCount * (kTeapotPatchSteps + 1) * (kTeapotPatchSteps + 1);
inline constexpr int32_t kTeapotFaceCount = kTeapotPatchCount * kTeapotPatchSteps * kTeapotPatchSteps * 2;

// The teapot with y up, spout towards +x, 1.575 units high and centred on the origin in height; fronts face
// outwards. Normals are left zero (the mesh computes them). Builds the engine's Bezier tables when they are
// still empty.
ShapeGeometry buildTeapot();

} // namespace qx
