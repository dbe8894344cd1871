// LandscapeRebuild: a landscape chunk's geometry rebuilt from the heights the object container stores.
#pragma once

#include "engine/landscape/LandscapeRecords.h"

#include <cstdint>
#include <vector>

namespace qx::LandscapeRebuild {

// The triangle-list indices of an n x n grid: two triangles per cell, none for a cell with a corner at
// exactly -1 (a hole).
std::vector<uint16_t> cellIndices(const std::vector<float>& heights, int32_t n);

// From the chunk's origin, grid and cell size and its n x n + 1 heights: the vertices as the chunk builder
// lays them out (landscape coordinates, its normals and texture coordinates, one spare), the vertex buffer,
// the subset ids, the D3DX mesh of the cells without holes and an identity world matrix. The grid and the
// heights must already have been checked against each other.
void rebuildChunk(LandscapeChunk& c, const std::vector<float>& heights, const gfx::DevicePtr& device);

} // namespace qx::LandscapeRebuild
