// DxMesh: cloning to another vertex format, face adjacency, validation and in-place optimisation.
#include "engine/mesh/DxMesh.h"
#include "engine/mesh/DxMeshError.h"

#include "engine/core/Error.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numeric>
#include <tuple>

namespace qx {

namespace {

using dxmesh::fail;

// A format that only drops texture-coordinate pairs of another keeps a leading part of each vertex.
bool keepsLeadingPart(uint32_t from, uint32_t to)
{
    const uint32_t rest = ~uint32_t(gfx::FVF_TEXCOUNT_MASK);
    return (from & rest) == (to & rest) && (to & gfx::FVF_TEXCOUNT_MASK) <= (from & gfx::FVF_TEXCOUNT_MASK);
}

// A coordinate as bits that sort in a strict order and are equal where the floats are: 0 and -0 are one
// place, and so is every NaN (a place overflowed to infinity and back), which float comparison cannot order.
uint32_t placeBits(float f)
{
    if (f == 0) return 0;
    if (std::isnan(f)) return 0x7FC00000u;
    return std::bit_cast<uint32_t>(f);
}

// The cache reordering walks the live triangles of every vertex in the cache at every step, so a vertex shared by
// n corners costs about n squared: a run whose sum of those squares passes this many per corner (a fan of more
// than about 1500 triangles round one vertex) keeps its order. Real meshes share a vertex about six times.
constexpr uint64_t kCacheWorkPerCorner = 512;

// Reorders one run of triangles for the vertex cache with its vertices numbered within the run, so each run
// costs its own size rather than the whole mesh's (a mesh of many one-face materials has as many runs).
// `numbering` is ~0u for every vertex on entry and is left so.
void optimizeRunForCache(uint32_t* indices, size_t count, std::vector<uint32_t>& numbering)
{
    constexpr uint32_t kUnnumbered = ~0u;
    std::vector<uint32_t> vertexOf, uses;
    std::vector<uint32_t> local(count);
    uint64_t work = 0;
    for (size_t k = 0; k < count; ++k) {
        uint32_t& n = numbering[indices[k]];
        if (n == kUnnumbered) {
            n = uint32_t(vertexOf.size());
            vertexOf.push_back(indices[k]);
            uses.push_back(0);
        }
        local[k] = n;
        work += 2 * uint64_t(uses[n]++) + 1; // the sum of squares, grown by one more use
    }
    for (uint32_t v : vertexOf) numbering[v] = kUnnumbered;
    if (work > kCacheWorkPerCorner * count) return;
    std::vector<uint32_t> reordered(count);
    meshopt_optimizeVertexCache(reordered.data(), local.data(), count, vertexOf.size());
    for (size_t k = 0; k < count; ++k) indices[k] = vertexOf[reordered[k]];
}

} // namespace

std::shared_ptr<DxMesh> DxMesh::CloneMeshFVF(uint32_t options, uint32_t fvf, gfx::DevicePtr device) const
{
    if (!keepsLeadingPart(fvf_, fvf)) fail(QX_ERR_INVALID_CALL, "CloneMeshFVF", "the formats do not convert");
    auto out = std::make_shared<DxMesh>(std::move(device), faces_, vertices_, options, fvf);
    std::span<uint8_t> vb = out->LockVertexBuffer();
    for (int32_t v = 0; v < vertices_; ++v)
        std::memcpy(vb.data() + size_t(v) * size_t(out->stride_), vertexBytes_.data() + size_t(v) * size_t(stride_),
            size_t(out->stride_));
    out->UnlockVertexBuffer();
    out->setIndexList(indexList());
    out->attributes_ = attributes_;
    out->runsValid_ = false;
    return out;
}

std::vector<uint32_t> DxMesh::indexList() const
{
    std::vector<uint32_t> out(size_t(faces_) * 3);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = index(int32_t(i));
    return out;
}

void DxMesh::setIndexList(const std::vector<uint32_t>& indices)
{
    if (indices.size() != size_t(faces_) * 3) fail(QX_ERR_INVALID_CALL, "setIndices", "one index per corner");
    for (size_t i = 0; i < indices.size(); ++i) {
        if (is32Bit()) {
            std::memcpy(indexBytes_.data() + 4 * i, &indices[i], 4);
        } else {
            if (indices[i] > 0xFFFF) fail(QX_ERR_OVERFLOW, "setIndices", "index past 16 bits");
            const auto v = uint16_t(indices[i]);
            std::memcpy(indexBytes_.data() + 2 * i, &v, 2);
        }
    }
    indexDirty_ = true;
    runsValid_ = false;
}

void DxMesh::GenerateAdjacency(std::span<uint32_t> adjacency) const
{
    if (adjacency.size() < size_t(faces_) * 3) fail(QX_ERR_INVALID_CALL, "GenerateAdjacency", "buffer too small");
    // One number per distinct position, so that split vertices at one place join their faces.
    std::vector<int32_t> order(static_cast<size_t>(vertices_));
    std::iota(order.begin(), order.end(), 0);
    const auto key = [this](int32_t v) {
        const QX_VECTOR3 p = position(v);
        return std::make_tuple(placeBits(p.x), placeBits(p.y), placeBits(p.z));
    };
    std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return key(a) < key(b); });
    std::vector<uint32_t> place(static_cast<size_t>(vertices_));
    uint32_t next = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        if (i > 0 && key(order[i]) != key(order[i - 1])) ++next;
        place[size_t(order[i])] = next;
    }
    // Every edge as (smaller place, larger place, face, edge); equal keys next to each other after sorting.
    std::vector<std::tuple<uint32_t, uint32_t, int32_t, int32_t>> edges;
    edges.reserve(size_t(faces_) * 3);
    std::fill(adjacency.begin(), adjacency.begin() + faces_ * 3, DXMESH_NO_NEIGHBOUR);
    for (int32_t f = 0; f < faces_; ++f) {
        for (int32_t e = 0; e < 3; ++e) {
            const uint32_t a = index(f * 3 + e), b = index(f * 3 + (e + 1) % 3);
            if (a >= uint32_t(vertices_) || b >= uint32_t(vertices_)) continue;
            const uint32_t pa = place[a], pb = place[b];
            if (pa == pb) continue;
            edges.emplace_back(std::min(pa, pb), std::max(pa, pb), f, e);
        }
    }
    std::sort(edges.begin(), edges.end());
    // Faces sharing an edge pair up in face order; a third face on one edge pairs with a fourth.
    for (size_t i = 0; i + 1 < edges.size(); ++i) {
        const auto& [a0, b0, f0, e0] = edges[i];
        const auto& [a1, b1, f1, e1] = edges[i + 1];
        if (a0 != a1 || b0 != b1 || f0 == f1) continue;
        adjacency[size_t(f0) * 3 + size_t(e0)] = uint32_t(f1);
        adjacency[size_t(f1) * 3 + size_t(e1)] = uint32_t(f0);
        ++i;
    }
}

bool DxMesh::Validate(std::span<const uint32_t> adjacency) const
{
    if (adjacency.size() < size_t(faces_) * 3) return false;
    for (int32_t i = 0; i < faces_ * 3; ++i) {
        if (index(i) >= uint32_t(vertices_)) return false;
        const uint32_t n = adjacency[size_t(i)];
        if (n != DXMESH_NO_NEIGHBOUR && n >= uint32_t(faces_)) return false;
    }
    return true;
}

std::vector<uint32_t> DxMesh::OptimizeInplace(uint32_t flags, std::span<const uint32_t> adjacency)
{
    if (adjacency.size() < size_t(faces_) * 3) fail(QX_ERR_INVALID_CALL, "OptimizeInplace", "adjacency too small");
    std::vector<uint32_t> indices = indexList();
    for (const uint32_t i : indices)
        if (i >= uint32_t(vertices_)) fail(QX_ERR_INVALID_CALL, "OptimizeInplace", "an index past the vertices");
    std::vector<int32_t> order(static_cast<size_t>(faces_));
    std::iota(order.begin(), order.end(), 0);
    if (flags & DXMESHOPT_ATTRSORT)
        std::stable_sort(order.begin(), order.end(),
            [this](int32_t a, int32_t b) { return attributes_[size_t(a)] < attributes_[size_t(b)]; });
    std::vector<uint32_t> sorted(indices.size());
    std::vector<uint32_t> attributes(attributes_.size());
    for (size_t f = 0; f < order.size(); ++f) {
        const size_t from = size_t(order[f]);
        std::copy_n(indices.begin() + std::ptrdiff_t(from * 3), 3, sorted.begin() + std::ptrdiff_t(f * 3));
        attributes[f] = attributes_[from];
    }
    if (flags & DXMESHOPT_VERTEXCACHE) {
        // Each run of one attribute is reordered apart, so subsets stay whole.
        std::vector<uint32_t> numbering(static_cast<size_t>(vertices_), ~0u);
        size_t start = 0;
        while (start < attributes.size()) {
            size_t end = start;
            while (end < attributes.size() && attributes[end] == attributes[start])
                ++end;
            optimizeRunForCache(sorted.data() + start * 3, (end - start) * 3, numbering);
            start = end;
        }
    }
    std::vector<uint32_t> remap(static_cast<size_t>(vertices_));
    std::iota(remap.begin(), remap.end(), 0u);
    if (flags & DXMESHOPT_COMPACT) {
        // Vertices in the order the faces first use them; the unused ones go.
        std::vector<uint32_t> oldToNew(static_cast<size_t>(vertices_));
        const size_t kept = meshopt_optimizeVertexFetchRemap(oldToNew.data(), sorted.data(), sorted.size(), size_t(vertices_));
        remap.assign(kept, 0);
        std::vector<uint8_t> bytes(kept * size_t(stride_));
        for (size_t v = 0; v < oldToNew.size(); ++v) {
            if (oldToNew[v] == ~0u) continue;
            remap[oldToNew[v]] = uint32_t(v);
            std::memcpy(bytes.data() + oldToNew[v] * size_t(stride_), vertexBytes_.data() + v * size_t(stride_),
                size_t(stride_));
        }
        for (uint32_t& i : sorted)
            i = oldToNew[i];
        vertexBytes_ = std::move(bytes);
        vertices_ = int32_t(kept);
        vertexBuffer_.reset(); // a buffer of the new size at the next draw
    }
    attributes_ = std::move(attributes);
    setIndexList(sorted);
    vertexDirty_ = true;
    return remap;
}

} // namespace qx
