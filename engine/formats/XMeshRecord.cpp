// XMeshRecord: a built X mesh placed into a mesh record, with the X material conversion of its groups.
#include "engine/formats/XMeshRecord.h"

#include "engine/core/EngineState.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/mesh/DxBuffer.h"
#include "engine/mesh/DxMesh.h"
#include "engine/scene/MaterialFactory8.h"
#include "engine/scene/SceneState.h"
#include "engine/scene/TextureFactory8.h"
#include "runtime/LoadBudget.h"

#include <algorithm>
#include <stdexcept>

namespace qx {

namespace {

void optimise(MeshRecord& rec)
{
    try {
        rec.OptimizedMesh->OptimizeInplace(DXMESHOPT_COMPACT | DXMESHOPT_ATTRSORT | DXMESHOPT_VERTEXCACHE,
            rec.AdjacencyBuffer->words());
    } catch (const std::exception&) {
        // The mesh is then drawn as built, with the same subsets.
    }
}

// Looked up in the current folder first, then beside the X file's own answer (XFileLoad's LoadNames).
int16_t loadTexture(const std::string& textureName)
{
    return loadNamedTexture(textureName, std::nullopt, engineState().scene.AutoTransparentColor).GetIndex();
}

} // namespace

void chargeXMaterials(size_t count)
{
    // A group, an engine material and its name, and the search of the texture table by name.
    constexpr uint64_t kMaterialBytes = 512;
    // Looking at one slot of the material table for a free one.
    constexpr uint64_t kSlotLookBytes = 8;
    const uint64_t slots = uint64_t(std::max<int16_t>(engineState().scene.MaterialCount, 0));
    const uint64_t n = count;
    rt::chargeLoad(n, kMaterialBytes);
    rt::chargeLoad(n * slots + n * (n + 1) / 2, kSlotLookBytes);
}

void convertXMaterial(const XMaterial& m, int16_t& material, int16_t& texture)
{
    material = MaterialFactory8().CreateMaterialQuick(m.Diffuse[0], m.Diffuse[1], m.Diffuse[2], 1.0f, "Xfilemat");
    texture = m.TextureFilename.empty() ? int16_t{0} : loadTexture(m.TextureFilename);
}

void installXMesh(MeshRecord& rec, XBuiltMesh built)
{
    const size_t n = std::min<size_t>(built.Materials.size(), 32767);
    chargeXMaterials(n);
    rec.OptimizedMesh = std::move(built.Mesh);
    rec.AdjacencyBuffer = std::make_shared<DxBuffer>(size_t(rec.OptimizedMesh->GetNumFaces()) * 12);
    rec.OptimizedMesh->GenerateAdjacency(rec.AdjacencyBuffer->words());
    optimise(rec);
    MeshGeometry& g = rec.Geometry;
    // Without materials every face has attribute 0: one group draws them with the default material (slot 0).
    g.Groups.assign(std::max<size_t>(n, 1) + 1, FaceGroup{});
    g.GroupCount = int16_t(std::max<size_t>(n, 1));
    if (n == 0) g.Groups[1].Count = 3;
    for (size_t k = 0; k < n; ++k) {
        FaceGroup& group = g.Groups[k + 1];
        int16_t texture = 0;
        convertXMaterial(built.Materials[k], group.MaterialSlot, texture);
        group.Count = 3;
        if (texture != 0) group.TextureSlot = texture;
    }
    g.Optimized = -1;
    g.VertexCount = rec.OptimizedMesh->GetNumVertices();
}

} // namespace qx
