// LandscapeStrip: the triangle strip that draws every cell of an n x n chunk grid.
#pragma once

#include "engine/landscape/LandscapeRecords.h"

#include <cstdint>
#include <vector>

namespace qx::LandscapeStrip {

// The strip indices for n vertices per side: rings spiralling inward from the outer ring, each ring of
// 8i - 8 indices for i = n, n - 2, ... down to 2. Every cell gets two triangles, clockwise seen from above,
// joined by degenerate triangles at the turns. Empty for n below 2.
std::vector<uint16_t> indices(int32_t n);

// An index buffer on the device holding the strip for n vertices per side, with its index count.
StripBuffer buffer(gfx::Device& device, int32_t n, const char* method);

} // namespace qx::LandscapeStrip
