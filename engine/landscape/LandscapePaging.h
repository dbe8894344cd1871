// LandscapePaging: where a paged landscape's tiles fall: the camera's chunk and each grid position's chunk and tile.
#pragma once

#include <cstdint>

namespace qx::LandscapePaging {

// The chunk column (or row) of the camera along one axis: its landscape unit rounded, then divided by a chunk's
// 256 units and rounded again (halves to even).
int32_t cameraChunk(float camera, float origin, float scale);

// A grid position g along an axis of count chunks: the chunk index inside the grid (0 to count - 1) and the
// tile holding it (negative left of the grid).
struct Slot {
    int32_t Index = 0;
    int32_t Tile = 0;
};
Slot wrap(int32_t g, int32_t count);

} // namespace qx::LandscapePaging
