// LandscapeNormals: the vertex normals of a square chunk grid, as the chunk builder makes them.
#pragma once

#include "engine/core/QxTypes.h"
#include "engine/mesh/MeshVertex.h"

#include <cstdint>
#include <vector>

namespace qx::LandscapeNormals {

// The normal of vertex (row, col) of an n x n grid from two neighbours chosen by its place on the grid;
// level ground gives (0, -1, 0).
QX_VECTOR3 vertexNormal(const std::vector<NormalVertex>& vs, int32_t n, int32_t row, int32_t col);

} // namespace qx::LandscapeNormals
