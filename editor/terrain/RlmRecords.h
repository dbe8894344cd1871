// The point and block records of a ".RLM" document: each array made from its records and checked, several
// records at a step. Holds no state and needs no toolkit.
#pragma once

#include "editor/terrain/TerrainTypes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace RlmRecords {

// Makes count points from their records (X, Y, Z as floats, then a 16-bit Boolean); false when a
// coordinate is not a number or infinite (the points are made either way).
bool ReadPoints(const uint8_t* records, size_t count, std::vector<TerrainPoint>& into);

// Makes count blocks from their records (a block's twelve floats in order, as the block holds them);
// false when one names a neighbour other than 0 or a block, or a corner that is no point (as whole
// numbers, 1-based). The blocks are made either way, so the first such block can be named.
bool ReadBlocks(const uint8_t* records, size_t count, int32_t pointCount, std::vector<TerrainBlock>& into);

enum class BlockFault { None, Neighbour, Corner };

// What a block names that does not exist, neighbours first.
BlockFault FaultOf(const TerrainBlock& block, int32_t blockCount, int32_t pointCount);

} // namespace RlmRecords
