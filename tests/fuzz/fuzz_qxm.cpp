// Fuzzes the native model reader: the section parser on the bytes, then the whole load into a mesh in the
// texture folder, where the materials' texture names lead.
#include "engine/core/Error.h"
#include "engine/formats/ModelQXM.h"
#include "engine/mesh/DxMesh.h"
#include "FuzzInputFile.h"
#include "FuzzModelTables.h"
#include "FuzzTextureFolder.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace {

// What the parser accepts is safe to build from: indices inside the vertices, groups inside the faces.
void checkModel(const qx::ModelQXM::QXMModel& m)
{
    for (uint16_t i : m.Indices)
        if (i >= m.Vertices.size()) __builtin_trap();
    for (const qx::ModelQXM::QXMGroup& g : m.Groups)
        if (g.FirstFace < 0 || g.EndFace > m.faceCount() || g.Material >= int32_t(m.Materials.size())) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const qxfuzz::InputFile input(qxfuzz::textureFolder(), "input.qxm");
    const qxfuzz::InTextureFolder here;
    const qxfuzz::CleanInput clean;
    try {
        // Bounded as a load of the file is.
        rt::LoadBudget budget("native model", size, qx::ModelQXM::kLoadBound);
        const qx::ModelQXM::QXMModel model = qx::ModelQXM::readModel(std::span<const uint8_t>(data, size), "fuzz");
        checkModel(model);
        qx::ModelQXM::chargeMeshBuild(model, "fuzz");
    } catch (const qx::Error&) {
        // A malformed file is refused.
    }
    if (!input.write(data, size)) return 0;
    const qx::Mesh8 mesh = qx::createMeshInTable("qxm");
    std::string name = input.path;
    try {
        qx::ModelQXM::LoadQXModel(name, mesh, true, true);
        const qx::MeshRecord& rec = mesh.record();
        if (!rec.OptimizedMesh) __builtin_trap();
        for (uint32_t i : rec.OptimizedMesh->indexList())
            if (i >= uint32_t(rec.OptimizedMesh->GetNumVertices())) __builtin_trap();
    } catch (const qx::Error&) {
    }
    qxfuzz::countTextures(qxfuzz::texturesInTable());
    return 0;
}
