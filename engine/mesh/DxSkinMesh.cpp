// DxSkinMesh: a mesh whose vertices follow named bones, and its conversion for indexed vertex blending.
#include "engine/mesh/DxSkinMesh.h"

#include "engine/mesh/DxMesh.h"
#include "engine/mesh/DxMeshError.h"
#include "engine/platform/gfx/GfxTypes.h"
#include "runtime/LoadBudget.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

namespace qx {

namespace {

// The most bones a vertex keeps; it also bounds the blend values per vertex, whose palette numbers
// share one four-byte slot.
constexpr size_t kMostInfluences = 4;

struct Influence {
    int32_t Bone = 0;
    float Weight = 0;
};

using VertexInfluences = std::vector<std::vector<Influence>>;

// What the conversion costs a load (rt::LoadBudget), in its units: a combination with its palette and record,
// an entry of a palette, a corner's indices and the optimisation's temporaries, and a new vertex's key beside
// its copies in the mesh and the device.
constexpr uint64_t kCombinationBytes = 1024 + 256;
constexpr uint64_t kPaletteEntryBytes = 64;
constexpr uint64_t kCornerBytes = 32;
constexpr uint64_t kVertexKeyBytes = 80;

// The strongest bones of each vertex, weights scaled to a sum of 1.
VertexInfluences strongest(const std::vector<DxBone>& bones, int32_t vertices)
{
    uint64_t influences = 0;
    for (const DxBone& b : bones) influences += b.Vertices.size();
    // The load is charged for the per-vertex lists and every influence before they are allocated.
    rt::chargeLoad(uint64_t(vertices), sizeof(std::vector<Influence>));
    rt::chargeLoad(influences, sizeof(Influence));
    VertexInfluences all(static_cast<size_t>(vertices));
    // Weights that are not finite or not above 0 are dropped; the constructor has checked that
    // each vertex number is inside the mesh.
    for (size_t b = 0; b < bones.size(); ++b)
        for (size_t k = 0; k < bones[b].Vertices.size(); ++k)
            if (std::isfinite(bones[b].Weights[k]) && bones[b].Weights[k] > 0) all[bones[b].Vertices[k]].push_back({int32_t(b), bones[b].Weights[k]});
    for (auto& v : all) {
        // Strongest first, and stable, so equal weights keep bone order. After trimming to four,
        // weights are divided by their sum: 0.6 and 0.3 become about 0.667 and 0.333. A vertex
        // with no influences stays empty and is never divided.
        std::stable_sort(v.begin(), v.end(), [](const Influence& a, const Influence& b) { return a.Weight > b.Weight; });
        if (v.size() > kMostInfluences) v.resize(kMostInfluences);
        float sum = 0;
        for (const Influence& in : v) sum += in.Weight;
        for (Influence& in : v) in.Weight /= sum;
    }
    return all;
}

// A palette of bones shared by faces of one attribute; Entry gives a bone's palette position,
// which fits a byte since palettes hold at most 256.
struct Combination {
    uint32_t Attribute = 0;
    std::vector<int32_t> Palette; // bone per entry
    std::map<int32_t, uint8_t> Entry; // entry per bone
    // FirstFace is the face that opened the combination; FaceCount counts every face it took, and
    // faces of other attributes may lie between them.
    int32_t FirstFace = -1;
    int32_t FaceCount = 0;
};

// The union of the bones of the face's three corners; the set counts a bone shared by corners
// once.
std::set<int32_t> faceBones(const VertexInfluences& inf, const uint32_t* corners)
{
    std::set<int32_t> bones;
    for (int c = 0; c < 3; ++c)
        for (const Influence& in : inf[corners[c]]) bones.insert(in.Bone);
    return bones;
}

// Whether the palette, with the face's bones it lacks added, stays within paletteSize.
bool fits(const Combination& comb, const std::set<int32_t>& bones, size_t paletteSize)
{
    size_t added = 0;
    for (int32_t b : bones) added += comb.Entry.count(b) ? 0 : 1;
    return comb.Palette.size() + added <= paletteSize;
}

// Each face's combination: faces of one attribute fill one palette after another, in face order.
std::vector<uint32_t> assignCombinations(const DxMesh& base, const VertexInfluences& inf, size_t paletteSize,
    std::vector<Combination>& combs)
{
    const std::vector<uint32_t> indices = base.indexList();
    const std::span<const uint32_t> attributes = base.attributeData();
    std::vector<uint32_t> faceComb(attributes.size());
    // The faces of each attribute in face order, so each attribute walks its own faces only.
    std::map<uint32_t, std::vector<uint32_t>> facesOf;
    for (size_t f = 0; f < attributes.size(); ++f) facesOf[attributes[f]].push_back(uint32_t(f));
    for (const auto& [attribute, faces] : facesOf) {
        size_t current = combs.size();
        for (const uint32_t f : faces) {
            const std::set<int32_t> bones = faceBones(inf, &indices[size_t(f) * 3]);
            if (bones.size() > paletteSize) dxmesh::fail(QX_ERR_INVALID_CALL, "ConvertToIndexedBlendedMesh", "a face has more bones than the palette");
            // Greedy: a face joins the attribute's latest combination if its missing bones fit,
            // else opens a new one; earlier combinations are not revisited. With a palette of 4,
            // faces with bones {1,2} then {2,3,4} share one palette; a face with {5} opens the
            // next.
            if (current == combs.size() || !fits(combs[current], bones, paletteSize)) {
                rt::chargeLoad(1, kCombinationBytes);
                current = combs.size();
                combs.push_back(Combination{attribute, {}, {}, int32_t(f), 0});
            }
            Combination& comb = combs[current];
            for (int32_t b : bones) {
                if (comb.Entry.count(b)) continue;
                rt::chargeLoad(1, kPaletteEntryBytes);
                comb.Entry[b] = uint8_t(comb.Palette.size());
                comb.Palette.push_back(b);
            }
            ++comb.FaceCount;
            faceComb[f] = uint32_t(current);
        }
    }
    return faceComb;
}

// Output layout: the 12-byte position, blendValues-1 float weights, the four-byte palette entries,
// then the rest of the input vertex, so the output stride is the input stride plus 4 x
// blendValues. With 3 values, weights sit at 12 and 16, entries at 20 and the rest from 24.
void writeBlendedVertex(uint8_t* out, const uint8_t* in, int32_t inStride, const std::vector<Influence>& inf,
    const Combination& comb, size_t blendValues)
{
    std::memcpy(out, in, 12);
    uint8_t entries[4] = {0, 0, 0, 0};
    for (size_t j = 0; j < blendValues; ++j) {
        // Slots past the vertex's influences get weight 0 and entry 0; the last weight is never
        // written, its slot holding the entries.
        const float w = j < inf.size() ? inf[j].Weight : 0.0f;
        if (j + 1 < blendValues) std::memcpy(out + 12 + j * 4, &w, 4);
        // at() finds every bone, since the face's combination took in all bones of its corners.
        if (j < inf.size()) entries[j] = comb.Entry.at(inf[j].Bone);
    }
    std::memcpy(out + 12 + (blendValues - 1) * 4, entries, 4);
    std::memcpy(out + 12 + blendValues * 4, in + 12, size_t(inStride - 12));
}

// Five 32-bit values in native byte order fill the first 20 bytes: attribute, first face, face
// count, first vertex, vertex count; the last four stay zero.
std::array<uint8_t, 24> combinationRecord(const Combination& c, uint32_t firstVertex, uint32_t vertexCount)
{
    std::array<uint8_t, 24> r{};
    const uint32_t values[5] = {c.Attribute, uint32_t(c.FirstFace), uint32_t(c.FaceCount), firstVertex, vertexCount};
    std::memcpy(r.data(), values, sizeof values);
    return r;
}

} // namespace

DxSkinMesh::DxSkinMesh(std::shared_ptr<DxMesh> base, std::vector<DxBone> bones)
    : base_(std::move(base)), bones_(std::move(bones))
{
    if (!base_) dxmesh::fail(QX_ERR_INVALID_CALL, "LoadSkinMesh", "no mesh");
    for (const DxBone& b : bones_) {
        if (b.Vertices.size() != b.Weights.size()) dxmesh::fail(QX_ERR_INVALID_CALL, "LoadSkinMesh", "weights and vertices differ in number");
        for (uint32_t v : b.Vertices)
            if (v >= uint32_t(base_->GetNumVertices())) dxmesh::fail(QX_ERR_INVALID_CALL, "LoadSkinMesh", "a bone names a missing vertex");
    }
}

DxBlendedMesh DxSkinMesh::ConvertToIndexedBlendedMesh(int32_t paletteSize, gfx::DevicePtr device) const
{
    // At most 256 entries, the most a byte entry number can reach.
    paletteSize = std::clamp(paletteSize, 1, 256);
    const VertexInfluences inf = strongest(bones_, base_->GetNumVertices());
    // Starts at 2, so even single-bone vertices get one weight beside the entry slot.
    size_t most = 2;
    for (const auto& v : inf) most = std::max(most, v.size());
    std::vector<Combination> combs;
    rt::chargeLoad(uint64_t(base_->GetNumFaces()) * 3, kCornerBytes);
    const std::vector<uint32_t> faceComb = assignCombinations(*base_, inf, size_t(paletteSize), combs);
    // One new vertex per (combination, base vertex): its palette numbers belong to that combination.
    const std::vector<uint32_t> indices = base_->indexList();
    // made maps a (combination, base vertex) key to its new number and order lists the keys by
    // number, so new vertices are numbered in order of first use by a corner.
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> made;
    std::vector<std::pair<uint32_t, uint32_t>> order;
    std::vector<uint32_t> newIndices(indices.size());
    for (size_t k = 0; k < indices.size(); ++k) {
        // A base vertex used by faces of two combinations becomes two new vertices, each with
        // palette numbers from its own combination.
        const auto key = std::make_pair(faceComb[k / 3], indices[k]);
        const auto [it, fresh] = made.try_emplace(key, uint32_t(order.size()));
        if (fresh) {
            // A new vertex: the base stride and at most 20 bytes of blending more, here and in the device.
            rt::chargeLoad(1, kVertexKeyBytes + 2 * (uint64_t(base_->GetNumBytesPerVertex()) + 20));
            order.push_back(key);
        }
        newIndices[k] = it->second;
    }
    const uint32_t blendPosition = gfx::FVF_XYZB1 + uint32_t(most - 1) * 2;
    const uint32_t fvf = (base_->GetFVF() & ~uint32_t(gfx::FVF_POSITION_MASK)) | blendPosition | gfx::FVF_LASTBETA_UBYTE4;
    // Past 65535 new vertices, 16-bit indices no longer reach every one, so 32-bit indices are
    // chosen.
    const uint32_t options = order.size() > 65535 ? DXMESH_32BIT : 0u;
    auto mesh = std::make_shared<DxMesh>(std::move(device), base_->GetNumFaces(), int32_t(order.size()), options, fvf);
    std::span<uint8_t> vb = mesh->LockVertexBuffer();
    const std::span<const uint8_t> src = base_->vertexData();
    const int32_t inStride = base_->GetNumBytesPerVertex(), outStride = mesh->GetNumBytesPerVertex();
    std::vector<uint32_t> firstVertex(combs.size(), UINT32_MAX), vertexCount(combs.size(), 0);
    for (size_t n = 0; n < order.size(); ++n) {
        const auto [comb, v] = order[n];
        writeBlendedVertex(vb.data() + n * size_t(outStride), src.data() + size_t(v) * size_t(inStride), inStride,
            inf[v], combs[comb], most);
        // firstVertex is the lowest new number a combination uses and vertexCount how many it has;
        // numbering by first use means they need not be contiguous.
        firstVertex[comb] = std::min(firstVertex[comb], uint32_t(n));
        ++vertexCount[comb];
    }
    mesh->UnlockVertexBuffer();
    mesh->setIndexList(newIndices);
    std::span<uint32_t> attributes = mesh->LockAttributeBuffer();
    // Each face's attribute becomes its combination number, so drawing subset c draws the faces
    // that use palette c.
    std::copy(faceComb.begin(), faceComb.end(), attributes.begin());
    mesh->UnlockAttributeBuffer();
    DxBlendedMesh out;
    out.Mesh = std::move(mesh);
    for (size_t c = 0; c < combs.size(); ++c) {
        out.Combinations.push_back(combinationRecord(combs[c], firstVertex[c], vertexCount[c]));
        // Fixed at 256 entries, with -1 after the combination's bones.
        std::array<int32_t, 256> palette;
        palette.fill(-1);
        std::copy(combs[c].Palette.begin(), combs[c].Palette.end(), palette.begin());
        out.Palettes.push_back(palette);
    }
    return out;
}

} // namespace qx
