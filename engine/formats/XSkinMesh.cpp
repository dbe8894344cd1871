// XSkinMesh: an X "Mesh" object with its SkinWeights read as a skin mesh, as the D3DX skin loader gives it.
#include "engine/formats/XSkinMesh.h"

#include "engine/formats/XMeshBuilder.h"
#include "engine/mesh/DxBuffer.h"
#include "engine/mesh/DxMesh.h"
#include "engine/mesh/DxSkinMesh.h"

#include "runtime/BinaryRecord.h"
#include "runtime/Errors.h"
#include "runtime/LoadBudget.h"

namespace qx {

namespace {

using xfile::XChild;
using xfile::XDataObject;

// What a weight reaching one vertex costs: the bone's vertex and weight (converting it for blending is charged
// by the conversion).
constexpr uint64_t kInfluenceBytes = 8;
// A bone beside its weights: its record and name, and its offset matrix, frame and name in the bone tables.
constexpr uint64_t kBoneBytes = sizeof(DxBone) + 256;

// The vertices made from each position, and for each position the bone that named it last (its number + 1)
// and where in that bone's list, so that a bone's repeated positions merge in one pass.
struct SkinPositions {
    std::vector<std::vector<uint32_t>> VertexOf;
    std::vector<uint32_t> LastBone;
    std::vector<uint32_t> Slot;
};

SkinPositions skinPositions(size_t positions, const std::vector<uint32_t>& sourcePositions)
{
    rt::chargeLoad(positions, sizeof(std::vector<uint32_t>) + 2 * sizeof(uint32_t));
    rt::chargeLoad(sourcePositions.size(), sizeof(uint32_t));
    SkinPositions sp;
    sp.VertexOf.resize(positions);
    sp.LastBone.assign(positions, 0);
    sp.Slot.assign(positions, 0);
    for (size_t v = 0; v < sourcePositions.size(); ++v) sp.VertexOf[sourcePositions[v]].push_back(uint32_t(v));
    return sp;
}

// A position the bone names again adds its weight to the first naming: the format has no reason to repeat one,
// and copying each naming to every vertex of the position would grow with the product of the two.
DxBone readBone(const XDataObject& weights, SkinPositions& sp, uint32_t boneNumber)
{
    const XSkinWeights read = readSkinWeights(weights, sp.VertexOf.size());
    DxBone bone;
    bone.Name = read.Frame;
    bone.Offset = read.Offset;
    std::vector<uint32_t> positions;
    std::vector<float> w;
    uint64_t reached = 0;
    for (size_t k = 0; k < read.Positions.size(); ++k) {
        const uint32_t p = read.Positions[k];
        if (sp.LastBone[p] == boneNumber + 1) {
            w[sp.Slot[p]] += read.Weights[k];
            continue;
        }
        sp.LastBone[p] = boneNumber + 1;
        sp.Slot[p] = uint32_t(positions.size());
        positions.push_back(p);
        w.push_back(read.Weights[k]);
        reached += sp.VertexOf[p].size();
    }
    rt::chargeLoad(reached, kInfluenceBytes);
    bone.Vertices.reserve(reached);
    bone.Weights.reserve(reached);
    for (size_t k = 0; k < positions.size(); ++k)
        for (uint32_t vertex : sp.VertexOf[positions[k]]) {
            bone.Vertices.push_back(vertex);
            bone.Weights.push_back(w[k]);
        }
    return bone;
}

} // namespace

XSkinWeights readSkinWeights(const XDataObject& weights, size_t positions)
{
    rt::BinaryReader in(weights.data());
    XSkinWeights out;
    const uint32_t name = in.readU32();
    if (name < weights.strings().size()) out.Frame = weights.strings()[name];
    const uint32_t n = in.readU32();
    in.requireRecords(n, 8);
    // The two lists, and the merged pair a bone makes of them.
    rt::chargeLoad(n, 4 * sizeof(uint32_t));
    out.Positions.resize(n);
    for (uint32_t& p : out.Positions) {
        p = in.readU32();
        if (p >= positions) throw rt::FormatError("a skin weight names a missing position");
    }
    out.Weights.resize(n);
    for (float& w : out.Weights) w = in.readF32();
    for (auto& row : out.Offset.m)
        for (float& v : row) v = in.readF32();
    return out;
}

XSkinLoad loadXSkinMesh(const XDataObject& mesh, gfx::DevicePtr device)
{
    const XMeshGeometry geometry = readXMesh(mesh);
    XBuiltMesh built = buildXMesh({XMeshPart{&geometry, QX_MATRIX{}, {}}}, std::move(device));
    SkinPositions positions = skinPositions(geometry.Positions.size(), built.SourcePositions);
    std::vector<DxBone> bones;
    for (const XChild& c : mesh.children()) {
        if (c.reference || !c.object || c.object->templateName() != "TID_D3DRMSkinWeights") continue;
        if (bones.size() >= 32767) throw rt::FormatError("too many bones");
        rt::chargeLoad(1, kBoneBytes);
        bones.push_back(readBone(*c.object, positions, uint32_t(bones.size())));
    }
    XSkinLoad out;
    out.Adjacency = std::make_shared<DxBuffer>(size_t(built.Mesh->GetNumFaces()) * 12);
    built.Mesh->GenerateAdjacency(out.Adjacency->words());
    out.Skin = std::make_shared<DxSkinMesh>(std::move(built.Mesh), std::move(bones));
    out.Materials = std::move(built.Materials);
    return out;
}

} // namespace qx
