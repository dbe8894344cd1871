// The terrain's block meshes: one four-vertex quad per block, named by its block number, textured
// with "Ground", built in the scene of the map and moved to the corner points after height changes.
#pragma once

#include "editor/terrain/GenerationProgress.h"

#include <cstdint>

namespace BlockMeshes {

// The engine vertex of each corner: vertex 0 is Corner3, 1 Corner4, 2 Corner1, 3 Corner2.
inline constexpr int kVertexCount = 4;

// The point numbers of block b's corners in mesh vertex order.
void CornerPoints(int64_t block, int64_t (&points)[kVertexCount]);

// The mesh slots of the map, one per block, emptied.
void Allocate();

// One mesh per block, in block order, in ModVariables::EngineScene at the current heights. With a
// progress display its value follows the block number. With passOverErrors a failing engine call is
// skipped and the building goes on with the next call and the next block; otherwise it is thrown.
void Build(GenerationProgress* progress, bool passOverErrors);

// Every block mesh's four vertices moved to its corner points and its bounds recomputed. A block
// without a mesh (its building failed) is left out. Only the blocks with a corner point that changed
// since the last update are moved; after a build, or when any block's corners changed, every block is.
void Update();

} // namespace BlockMeshes
