// DxProgressiveMesh: levels of detail built with meshoptimizer's simplifier, subset by subset.
#include "engine/mesh/DxProgressiveMesh.h"

#include "engine/core/Error.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace qx {

namespace {

// At most this many levels, level 0 included, so the constructor's loop ends even while every pass
// still frees vertices.
constexpr int kMaxLevels = 16;

// Counts the distinct vertex numbers the corners name by sorting a copy and dropping repeats:
// {0,1,2,2,1,3} gives 4. A level's size is measured this way because every level keeps all of the
// source's vertices.
int32_t usedVertexCount(const std::vector<uint32_t>& indices)
{
    std::vector<uint32_t> sorted = indices;
    std::sort(sorted.begin(), sorted.end());
    return int32_t(std::unique(sorted.begin(), sorted.end()) - sorted.begin());
}

// The corners of each subset, subsets in the order of their first face.
std::map<uint32_t, std::vector<uint32_t>> subsetIndices(const std::vector<uint32_t>& indices,
    const std::vector<uint32_t>& attributes)
{
    // Keyed by attribute id, so subsets come out in id order, each with its faces' three corners
    // appended in face order.
    std::map<uint32_t, std::vector<uint32_t>> out;
    for (size_t f = 0; f < attributes.size(); ++f)
        out[attributes[f]].insert(out[attributes[f]].end(), indices.begin() + std::ptrdiff_t(f * 3),
            indices.begin() + std::ptrdiff_t(f * 3 + 3));
    return out;
}

// About half the triangles of one subset, its border kept. The simplifier sees only the vertices the subset
// uses: unused vertices at a used position would count as seams and hold it in place.
std::vector<uint32_t> simplifyHalf(const std::vector<uint32_t>& corners, const float* positions, size_t stride,
    size_t vertexCount)
{
    // local maps a mesh vertex to its number within the subset (~0u until first seen) and back
    // maps that number back; points packs the first three floats of each used vertex in the same
    // order.
    std::vector<uint32_t> local(vertexCount, ~0u), back, compact(corners.size());
    std::vector<float> points;
    for (size_t i = 0; i < corners.size(); ++i) {
        const uint32_t v = corners[i];
        if (local[v] == ~0u) {
            local[v] = uint32_t(back.size());
            back.push_back(v);
            const float* p = reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(positions) + v * stride);
            points.insert(points.end(), p, p + 3);
        }
        compact[i] = local[v];
    }
    std::vector<uint32_t> out(corners.size());
    // Half the corners, rounded down to whole triangles, never below one: 300 corners (100 faces)
    // give 300/6*3 = 150 corners, or 50 faces; 6 corners give 3.
    const size_t target = std::max<size_t>(3, corners.size() / 6 * 3);
    const size_t n = meshopt_simplify(out.data(), compact.data(), compact.size(), points.data(), back.size(),
        sizeof(float) * 3, target, 1.0f, meshopt_SimplifyLockBorder, nullptr);
    // meshopt_simplify returns how many indices it wrote, never more than it was given, so the
    // buffer shrinks to that before the subset numbers are turned back into mesh vertex numbers.
    out.resize(n);
    for (uint32_t& v : out)
        v = back[v];
    return out;
}

} // namespace

DxProgressiveMesh::DxProgressiveMesh(const DxMesh& source, int32_t minVertices, gfx::DevicePtr device)
    : minVertices_(minVertices)
{
    if (!device) throw Error(QX_ERR_OBJECT_MISSING, "DxProgressiveMesh", "no device");
    if (minVertices < 1) throw Error(QX_ERR_INVALID_CALL, "DxProgressiveMesh", "the minimum is at least 1 vertex");
    // Level 0 takes the source's own indices before any vertices are joined, so it draws exactly
    // as the source does.
    std::vector<uint32_t> indices = source.indexList();
    const std::span<const uint32_t> attr = source.attributeData();
    std::vector<uint32_t> attributes(attr.begin(), attr.end());
    addLevel(source, indices, attributes, device);
    const auto* positions = reinterpret_cast<const float*>(source.vertexData().data());
    const size_t stride = size_t(source.GetNumBytesPerVertex());
    const auto vertexCount = size_t(source.GetNumVertices());
    // Vertices split at one position (texture seams, faces built apart) are simplified as one.
    std::vector<uint32_t> joined(indices.size());
    // Each corner is renamed to one vertex whose first 12 bytes (the position) are equal, so the
    // simplifier sees one vertex where seams split it; every later level indexes only these.
    meshopt_generateShadowIndexBuffer(joined.data(), indices.data(), indices.size(), positions, vertexCount,
        sizeof(float) * 3, stride);
    indices = std::move(joined);
    // Each pass simplifies the previous level, so level n has roughly a 2^n-th of the faces.
    for (int level = 1; level < kMaxLevels; ++level) {
        std::vector<uint32_t> nextIndices, nextAttributes;
        for (const auto& [id, corners] : subsetIndices(indices, attributes)) {
            const std::vector<uint32_t> out = simplifyHalf(corners, positions, stride, vertexCount);
            nextIndices.insert(nextIndices.end(), out.begin(), out.end());
            nextAttributes.insert(nextAttributes.end(), out.size() / 3, id);
        }
        if (nextIndices.empty()) break;
        const int32_t used = usedVertexCount(nextIndices);
        // A pass that frees no vertex, or one below the minimum, ends the building, so levels_
        // runs from most used vertices to fewest.
        if (used >= levels_.back().usedVertices || used < minVertices_) break;
        indices = std::move(nextIndices);
        attributes = std::move(nextAttributes);
        addLevel(source, indices, attributes, device);
    }
}

void DxProgressiveMesh::addLevel(const DxMesh& source, const std::vector<uint32_t>& indices,
    const std::vector<uint32_t>& attributes, const gfx::DevicePtr& device)
{
    Level level;
    level.usedVertices = usedVertexCount(indices);
    // Every level holds all of the source's vertices and differs only in indices; its face count
    // is one per attribute entry.
    level.mesh = std::make_shared<DxMesh>(device, int32_t(attributes.size()), source.GetNumVertices(),
        source.GetOptions(), source.GetFVF());
    const std::span<const uint8_t> from = source.vertexData();
    std::span<uint8_t> vb = level.mesh->LockVertexBuffer();
    std::memcpy(vb.data(), from.data(), std::min(vb.size(), from.size()));
    level.mesh->UnlockVertexBuffer();
    level.mesh->setIndexList(indices);
    std::span<uint32_t> ab = level.mesh->LockAttributeBuffer();
    std::copy(attributes.begin(), attributes.end(), ab.begin());
    level.mesh->UnlockAttributeBuffer();
    levels_.push_back(std::move(level));
}

void DxProgressiveMesh::SetNumVertices(uint32_t count)
{
    // The request is raised to the minimum first. Because levels go from most vertices to fewest,
    // the first level at or under it is the finest: with levels of 1000, 520 and 270 vertices, 600
    // picks 520, while 100 finds none and keeps the coarsest, 270.
    const uint32_t wanted = std::max(count, uint32_t(minVertices_));
    current_ = levels_.size() - 1;
    for (size_t i = 0; i < levels_.size(); ++i) {
        if (uint32_t(levels_[i].usedVertices) <= wanted) {
            current_ = i;
            return;
        }
    }
}

// Attribute ids carry over to every level, so a subset id names the same subset at any level.
void DxProgressiveMesh::DrawSubset(uint32_t attribId) { levels_[current_].mesh->DrawSubset(attribId); }

} // namespace qx
