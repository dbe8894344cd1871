// Quake3Patch: a Quake 3 curved face (a grid of biquadratic Bezier patches) tessellated into a triangle list.
#pragma once

#include "engine/core/QxTypes.h"
#include "engine/levels/Quake3Level.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace qx {

struct Quake3Patch {
    int32_t GridWidth = 0, GridHeight = 0;
    std::vector<QX_VECTOR3> Positions;               // GridWidth x GridHeight, row after row, level space
    std::vector<std::array<float, 2>> TexCoords;      // same order
    std::vector<std::array<float, 2>> LightmapCoords; // same order
    int32_t IndexCount = 0;
    std::vector<int32_t> Indices; // three grid points per triangle
};

// The highest subdivision level accepted; higher ones are capped (a level-4 patch of 3 x 3 points
// already has 33 x 33 grid points).
inline constexpr int32_t kMaxCurveLevel = 4;

// The log line of a patch that cannot be tessellated or has no extent in one direction.
inline constexpr const char* kBadControlPoints = "QUAKE 3 MESH CURVES MAKER : ERROR : Bad controls points";

// The grid a patch face makes at subdivision `level` (capped at kMaxCurveLevel): nothing when its width or
// height is even or below 3, or its control points are not all inside `vertexCount` vertexes and its own
// vertex count. Faces may share control points, so the loader sums these grids before it builds any.
struct PatchGrid {
    int32_t Width = 0, Height = 0;
    int64_t points() const { return int64_t(Width) * Height; }
    int64_t indices() const { return 6 * int64_t(Width - 1) * (Height - 1); }
};
std::optional<PatchGrid> patchGrid(const Q3Face& face, size_t vertexCount, int32_t level);

// Tessellates `face` at subdivision level `level` (0 to kMaxCurveLevel) from the vertexes it names.
// Nothing (after logging kBadControlPoints) when its width or height is even or below 3, or its
// width x height control points are not all inside `vertexes` and its own vertex count; a direction in
// which every control point repeats two along is logged and tessellated all the same.
std::optional<Quake3Patch> tessellatePatch(const Q3Face& face, const std::vector<Q3Vertex>& vertexes,
                                           int32_t level);

} // namespace qx
