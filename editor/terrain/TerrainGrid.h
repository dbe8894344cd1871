// Building the grid of a new terrain: point positions, block corners and block neighbours.
#pragma once

#include "editor/terrain/GenerationProgress.h"

#include <cstdint>
#include <string>

namespace TerrainGrid {

// Empty when a grid of nx by nz points with spacing size can be built; otherwise the reason, naming the
// limit (every count, product and side length must stay within 16 bits, at least 2 by 2 points).
std::string CheckLimits(int32_t nx, int32_t nz, int32_t size);

// Sets the counts and allocates zero-filled Points and Blocks for nx by nz points.
void Allocate(int32_t nx, int32_t nz);

// The three stages, each with its status text and progress: "Generating Points...",
// "Building Squares...", "Sorting Squares...". Allocate first.
void GeneratePoints(int32_t nx, int32_t nz, int32_t size, GenerationProgress& progress);
void BuildSquares(int32_t nx, int32_t nz, GenerationProgress& progress);
void SortSquares(int32_t nx, int32_t nz, GenerationProgress& progress);

// Allocate and all three stages, for callers that need a flat grid.
void Build(int32_t nx, int32_t nz, int32_t size, GenerationProgress& progress);
void Build(int32_t nx, int32_t nz, int32_t size);

} // namespace TerrainGrid
