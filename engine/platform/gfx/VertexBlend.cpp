// VertexBlend: blended vertices made plain on the processor, as software vertex processing blends them.
#include "engine/platform/gfx/VertexBlend.h"

#include "engine/platform/gfx/GfxTypes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qx::gfx {

namespace {

// Up to four weight and matrix pairs; only the first count are used.
struct Influence {
    int count = 0;
    std::array<float, 4> weight{};
    std::array<int, 4> matrix{};
};

// The blend values follow the 12-byte position. With lastIsIndex, the last value's four bytes are
// matrix numbers, not a weight. With vertexBlend 2, three values (last index) and weights 0.25 and
// 0.5, the result is weights 0.25, 0.5 and 0.25 over three matrices.
Influence influences(const uint8_t* v, int32_t betas, bool lastIsIndex, BlendSettings s)
{
    std::array<float, 5> beta{};
    std::memcpy(beta.data(), v + 12, size_t(betas) * 4);
    uint8_t index[4] = {0, 1, 2, 3};
    if (lastIsIndex) std::memcpy(index, v + 12 + (betas - 1) * 4, 4);
    const int given = lastIsIndex ? betas - 1 : betas;
    // A vertexBlend outside 1 to 3 gives one influence of weight 1.
    const int weights = s.vertexBlend >= 1 && s.vertexBlend <= 3 ? std::min<int>(int(s.vertexBlend), given) : 0;
    Influence in;
    in.count = weights + 1;
    float sum = 0;
    for (int j = 0; j < weights; ++j) {
        in.weight[size_t(j)] = beta[size_t(j)];
        sum += beta[size_t(j)];
    }
    in.weight[size_t(weights)] = 1.0f - sum;
    // Unless both indexed and index bytes hold, the matrices are 0 to count-1.
    for (int j = 0; j < in.count; ++j) in.matrix[size_t(j)] = s.indexed && lastIsIndex ? index[j] : j;
    return in;
}

// Treats p as a row vector times m. Only points add the translation row; normals do not move with
// it.
void addMoved(const float* p, float w, const QX_MATRIX& m, bool point, float* out)
{
    for (int c = 0; c < 3; ++c) {
        float v = p[0] * m.m[0][c] + p[1] * m.m[1][c] + p[2] * m.m[2][c];
        if (point) v += m.m[3][c];
        out[c] += w * v;
    }
}

} // namespace

uint32_t plainVertexType(uint32_t fvf)
{
    // Drops the position-type bits and the index flag, keeping every other component.
    return (fvf & ~(uint32_t(FVF_POSITION_MASK) | uint32_t(FVF_LASTBETA_UBYTE4))) | FVF_XYZ;
}

std::vector<uint8_t> blendVertices(uint32_t fvf, int32_t stride, std::span<const uint8_t> vertices, int64_t count,
    const WorldMatrices& worlds, BlendSettings settings)
{
    const int32_t betas = fvfBlendValues(fvf);
    const bool lastIsIndex = (fvf & FVF_LASTBETA_UBYTE4) != 0;
    const int32_t outStride = fvfStride(plainVertexType(fvf));
    // The bytes after the output position match those after the input's blend values, normal
    // included.
    const int32_t tail = outStride - 12;
    const bool normal = (fvf & FVF_NORMAL) != 0;
    // Only whole vertices the span holds are read; a stride below 1 divides as 1.
    count = std::clamp<int64_t>(count, 0, int64_t(vertices.size()) / std::max(stride, 1));
    std::vector<uint8_t> out(size_t(count) * size_t(outStride));
    for (int64_t k = 0; k < count; ++k) {
        const uint8_t* v = vertices.data() + k * stride;
        uint8_t* o = out.data() + k * outStride;
        const Influence in = influences(v, betas, lastIsIndex, settings);
        float p[3], n[3], pos[3] = {}, nor[3] = {};
        std::memcpy(p, v, 12);
        if (normal) std::memcpy(n, v + 12 + betas * 4, 12);
        for (int j = 0; j < in.count; ++j) {
            const QX_MATRIX& m = worlds[size_t(in.matrix[size_t(j)])];
            addMoved(p, in.weight[size_t(j)], m, true, pos);
            if (normal) addMoved(n, in.weight[size_t(j)], m, false, nor);
        }
        std::memcpy(o, pos, 12);
        std::memcpy(o + 12, v + 12 + betas * 4, size_t(tail));
        if (normal) {
            const float len = std::sqrt(nor[0] * nor[0] + nor[1] * nor[1] + nor[2] * nor[2]);
            // A zero-length blended normal is written as zero, not divided.
            if (len > 0)
                for (float& c : nor) c /= len;
            // Overwrites the normal copied with the tail by the blended one.
            std::memcpy(o + 12, nor, 12);
        }
    }
    return out;
}

} // namespace qx::gfx
