// XAnimationKeys: one X animation key track stored into a key set.
#pragma once

#include "engine/mesh/MeshParts.h"
#include "engine/platform/xfile/XDataObject.h"

namespace qx {

// Reads an "AnimationKey" object: 32-bit key type and count n, then per key a time, a value count (not read)
// and the values: 0 rotation (w, x, y, z), 1 scale, 2 position (x, y, z), 4 matrix (16 values, row by row).
// The track replaces the keys of its type: elements 0 to n, keys in 0 to n - 1. A rotation is stored as
// (x, y, z, -w). Other types are passed over. Throws rt::FormatError when n keys pass the end of the data, or
// when the load running on this thread (rt::LoadBudget) cannot afford them: every read is charged.
void readAnimationKeys(const xfile::XDataObject& track, KeyFrames& keys);

} // namespace qx
