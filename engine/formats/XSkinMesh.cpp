// XSkinMesh: an X "Mesh" object with its SkinWeights read as a skin mesh, as the D3DX skin loader gives it.
#include "engine/formats/XSkinMesh.h"

#include "engine/formats/XMeshBuilder.h"
#include "engine/mesh/DxBuffer.h"
#include "engine/mesh/DxMesh.h"
#include "engine/mesh/DxSkinMesh.h"

#include "runtime/BinaryRecord.h"
#include "runtime/Errors.h"

namespace qx {

namespace {

using xfile::XChild;
using xfile::XDataObject;

// SkinWeights: STRING transformNodeName; DWORD n; DWORD vertexIndices[n]; FLOAT weights[n]; Matrix4x4 offset.
DxBone readBone(const XDataObject& weights, const std::vector<std::vector<uint32_t>>& vertexOf)
{
    rt::BinaryReader in(weights.data());
    DxBone bone;
    const uint32_t name = in.readU32();
    if (name < weights.strings().size()) bone.Name = weights.strings()[name];
    const uint32_t n = in.readU32();
    in.requireRecords(n, 8);
    std::vector<uint32_t> positions(n);
    for (uint32_t& p : positions) {
        p = in.readU32();
        if (p >= vertexOf.size()) throw rt::FormatError("a skin weight names a missing position");
    }
    std::vector<float> w(n);
    for (float& v : w) v = in.readF32();
    for (auto& row : bone.Offset.m)
        for (float& v : row) v = in.readF32();
    for (uint32_t k = 0; k < n; ++k)
        for (uint32_t vertex : vertexOf[positions[k]]) {
            bone.Vertices.push_back(vertex);
            bone.Weights.push_back(w[k]);
        }
    return bone;
}

} // namespace

XSkinLoad loadXSkinMesh(const XDataObject& mesh, gfx::DevicePtr device)
{
    const XMeshGeometry geometry = readXMesh(mesh);
    XBuiltMesh built = buildXMesh({XMeshPart{&geometry, QX_MATRIX{}}}, std::move(device));
    std::vector<std::vector<uint32_t>> vertexOf(geometry.Positions.size());
    for (size_t v = 0; v < built.SourcePositions.size(); ++v) vertexOf[built.SourcePositions[v]].push_back(uint32_t(v));
    std::vector<DxBone> bones;
    for (const XChild& c : mesh.children()) {
        if (c.reference || !c.object || c.object->templateName() != "TID_D3DRMSkinWeights") continue;
        if (bones.size() >= 32767) throw rt::FormatError("too many bones");
        bones.push_back(readBone(*c.object, vertexOf));
    }
    XSkinLoad out;
    out.Adjacency = std::make_shared<DxBuffer>(size_t(built.Mesh->GetNumFaces()) * 12);
    built.Mesh->GenerateAdjacency(out.Adjacency->words());
    out.Skin = std::make_shared<DxSkinMesh>(std::move(built.Mesh), std::move(bones));
    out.Materials = std::move(built.Materials);
    return out;
}

} // namespace qx
