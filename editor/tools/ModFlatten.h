// Flatten tool: its radius and the step that levels the selected block and its neighbours.
#pragma once

#include <cstdint>
#include <string>

namespace ModFlatten {

// 1 Small, 2 Large, 3 X axis large (the blocks at +Z and -Z), 4 Y axis large (at -X and +X).
inline int16_t FlattenRadius = 2;

// Every setting of this module back to its default.
void ResetDefaults();

// One main-loop iteration of the tool on the selected block.
void FlattenStep();
// Sets the movable corners of the block to the height; block 0 does nothing.
void FlattenBlock(float block, float height);

} // namespace ModFlatten
