// What every tool step and pass shares: checked access to points and blocks, the block average, the
// lock rule and marking the document changed.
#pragma once

#include "editor/terrain/TerrainTypes.h"

#include <cstdint>

namespace ModToolCommon {

// The point or block with that number, or nullptr when it is 0 or outside the grid.
TerrainPoint* PointAt(float number);
const TerrainBlock* BlockAt(float number);

// The selected block (ModMovement.SelectedBlock), or nullptr when none or outside the grid.
const TerrainBlock* SelectedBlock();

// Mean of the four corner heights, held as a 32-bit float.
float BlockAverage(const TerrainBlock& block);

// The lock rule: a locked point keeps its height unless locks are ignored.
bool MayMove(const TerrainPoint& point);

// The document now differs from its file.
void MarkChanged();

} // namespace ModToolCommon
