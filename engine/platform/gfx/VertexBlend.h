// VertexBlend: blended vertices made plain on the processor, as software vertex processing blends them.
#pragma once

#include "engine/core/QxTypes.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace qx::gfx {

using WorldMatrices = std::array<QX_MATRIX, 256>;

// The blend settings of a draw: the vertex-blend render state (1 to 3 weights given per vertex, one more
// implied as 1 minus their sum; anything else blends with one matrix) and whether the matrices are
// numbered by the vertex's 8-bit indices (the last blend value of an FVF_LASTBETA_UBYTE4 vertex).
struct BlendSettings {
    uint32_t vertexBlend = 0;
    bool indexed = false;
};

// The vertex type a blended type becomes: the same without its blend values, with a plain position.
uint32_t plainVertexType(uint32_t fvf);

// Each of count vertices of the blended type fvf (stride bytes apart) becomes a vertex of plainVertexType(fvf):
// its position and normal are the weighted sum of the vertex moved by each world matrix it names, the normal
// then made unit length. Weights a vertex lacks count as 0. Needs fvfBlendValues(fvf) > 0.
std::vector<uint8_t> blendVertices(uint32_t fvf, int32_t stride, std::span<const uint8_t> vertices, int64_t count,
    const WorldMatrices& worlds, BlendSettings settings);

} // namespace qx::gfx
