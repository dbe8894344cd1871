// Landscape8 cell subsets: the ids of a cell's triangles, hidden cells, the subset textures and the mode.
#include "engine/landscape/Landscape8.h"

#include "engine/core/Error.h"
#include "engine/mesh/DxMesh.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qx {

namespace {

// Both edges count as inside, so a point on the border of two chunks lies in both, and both chunks
// are changed.
bool holds(const LandscapeChunk& c, float X, float Z)
{
    return c.Origin.x <= X && X <= c.Origin.x + kChunkSize && c.Origin.z <= Z && Z <= c.Origin.z + kChunkSize;
}

// A point on the far edge belongs to the chunk's last cell, not to a column past the grid.
int32_t cellOf(const LandscapeChunk& c, float X, float Z)
{
    // Rows use the same count and clamp as columns.
    if (c.CellSize <= 0 || c.VertsX < 2) throw Error(QX_ERR_DIVISION_BY_ZERO, "Landscape8", "Division by zero");
    const int32_t last = c.VertsX - 2;
    // For example, with Origin.x = 0, CellSize = 32 and VertsX = 9, last is 7, and X = 256 gives
    // floor(8) = 8, which is clamped to 7.
    const int32_t col = std::clamp(int32_t(std::floor((X - c.Origin.x) / c.CellSize)), 0, last);
    const int32_t row = std::clamp(int32_t(std::floor((Z - c.Origin.z) / c.CellSize)), 0, last);
    // Each cell has two triangles in Subsets, at 2k and 2k + 1.
    const int32_t k = row * (c.VertsX - 1) + col;
    if (static_cast<size_t>(2 * k + 1) >= c.Subsets.size())
        throw Error(QX_ERR_SUBSCRIPT, "Landscape8", "Subscript out of range");
    return k;
}

} // namespace

// Copies the subset ids into the mesh's attribute buffer, as many as both of them hold. A chunk
// with no mesh throws.
void Landscape8::copySubsetsToMesh(const LandscapeChunk& c) const
{
    if (!c.Mesh) throw Error(QX_ERR_OBJECT_MISSING, "Landscape8", "Object variable or With block variable not set");
    std::span<uint32_t> attributes = c.Mesh->LockAttributeBuffer();
    const size_t n = std::min(attributes.size(), c.Subsets.size());
    // A negative id is written as its uint32 bit pattern.
    for (size_t f = 0; f < n; ++f) attributes[f] = static_cast<uint32_t>(c.Subsets[f]);
    c.Mesh->UnlockAttributeBuffer();
}

void Landscape8::SetCellAttribute(int16_t id, float X, float Z)
{
    for (int32_t i = 1; i <= State.ChunkCount; ++i) {
        LandscapeChunk& c = chunk(i);
        if (!holds(c, X, Z)) continue;
        const size_t k = static_cast<size_t>(cellOf(c, X, Z));
        c.Subsets[2 * k] = id;
        c.Subsets[2 * k + 1] = id;
        copySubsetsToMesh(c);
    }
}

void Landscape8::SetCellVisible(bool visible, float X, float Z)
{
    const int32_t sign = visible ? 1 : -1;
    for (int32_t i = 1; i <= State.ChunkCount; ++i) {
        LandscapeChunk& c = chunk(i);
        if (!holds(c, X, Z)) continue;
        const size_t k = static_cast<size_t>(cellOf(c, X, Z));
        // Only the sign changes, so the id survives hiding. A cell with id 0 stays 0 and cannot be
        // hidden this way.
        c.Subsets[2 * k] = std::abs(c.Subsets[2 * k]) * sign;
        c.Subsets[2 * k + 1] = std::abs(c.Subsets[2 * k + 1]) * sign;
        copySubsetsToMesh(c);
    }
}

// Stores texture slots 1 to count from textures[0] onward; slot 0 stays 0.
void Landscape8::SetSubsetTextures(int16_t count, const std::vector<Texture8>& textures)
{
    if (count < 0 || static_cast<size_t>(count) > textures.size())
        throw Error(QX_ERR_SUBSCRIPT, "Landscape8.SetSubsetTextures", "Subscript out of range");
    State.SubsetTextures.assign(static_cast<size_t>(count) + 1, 0);
    State.SubsetTextureCount = count;
    for (int32_t i = 1; i <= count; ++i) {
        const int16_t slot = textures[static_cast<size_t>(i - 1)].GetIndex();
        State.SubsetTextures[static_cast<size_t>(i)] = slot > 0 ? slot : 0;
    }
}

void Landscape8::SetLandscapeMode(int16_t mode)
{
    State.LandscapeMode = mode;
    for (int32_t i = 1; i <= State.ChunkCount; ++i) {
        LandscapeChunk& c = chunk(i);
        // Any mode other than advanced clears every id, hidden marks included; advanced only
        // copies the ids to the mesh again.
        if (mode != QX_LANDMODE_ADVANCEDLAND) std::fill(c.Subsets.begin(), c.Subsets.end(), 0);
        copySubsetsToMesh(c);
    }
}

// Gives the result of the culling in the last terrain pass.
int16_t Landscape8::IsChunkVisible(int16_t i) const
{
    return chunk(i).Visible;
}

} // namespace qx
