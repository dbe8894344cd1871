// The container's meshes: AddMesh and LoadMesh.
#include "engine/formats/FileQXO.h"

#include "engine/core/LoadRefusal.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/formats/MeshChunkReader.h"
#include "engine/formats/MeshQXO.h"
#include "engine/formats/QxoChunks.h"
#include "engine/mesh/MeshAccess.h"
#include "engine/mesh/MeshRecord.h"
#include "engine/mesh/MeshTable.h"
#include "runtime/TextCase.h"

#include <algorithm>

namespace qx {

namespace {

constexpr size_t kNameBytes = 32;

// A load that fails leaves no mesh behind: the table lets go of the mesh it made for it.
void dropFromTable(const Mesh8& mesh, const char* method) noexcept
{
    try {
        MeshRecord& rec = meshaccess::slotRecord(mesh.GetIndex(), method);
        if (rec.Owner == mesh) {
            const Mesh8 released = std::move(rec.Owner);
        }
    } catch (...) {
        // nothing to let go of
    }
}

} // namespace

void FileQXO::AddMesh(const Mesh8& MeshOb, const std::string& SaveName)
{
    QuillmarenGlobal::WriteLog("QXO FILE : Add mesh to QXO " + SaveName);
    if (!writer_) return;
    MeshQXO::writeMeshRun(*writer_, MeshOb.record(), MeshQXO::NameForm::Fixed32, SaveName, nullptr,
        "FileQXO.AddMesh");
}

Mesh8 FileQXO::LoadMesh(const std::string& MeshName)
{
    const char* method = "FileQXO.LoadMesh";
    rt::LoadBudget budget("object container", bytes_.size(), MeshQXO::kLoadBound);
    Mesh8 mesh = createMeshInTable(MeshName);
    try {
        fillMesh(mesh, MeshName, method);
    } catch (...) {
        dropFromTable(mesh, method);
        LoadRefusal::rethrowAsError(method, fileName_);
    }
    return mesh;
}

void FileQXO::fillMesh(const Mesh8& mesh, const std::string& MeshName, const char* method) const
{
    MeshChunkReader reader(mesh.record().Geometry, method);
    const std::string wanted = rt::upperCase(MeshName);
    std::string name = mesh.record().Name;
    bool found = false;
    for (int32_t i = 1; i < directory_.chunkNumber(); ++i) {
        const int16_t type = directory_.entries()[size_t(i)].ChunkType;
        const std::span<const uint8_t> data = directory_.chunkData(i);
        // Only a mesh's own name chunks are names: not a group's chunk 25, not a particle or user-data name.
        if ((type == CHUNK_MESHNAME || type == CHUNK_NAME) && reader.atMeshLevel()) {
            const std::string stored(reinterpret_cast<const char*>(data.data()), std::min(data.size(), kNameBytes));
            if (rt::upperCase(stored).find(wanted) != std::string::npos) {
                found = true;
                name = stored;
            }
            continue;
        }
        const bool apply = found && reader.inMesh();
        reader.step(type, data, apply);
        if (apply && type == CHUNK_ENDMESH) break;
    }
    if (found) {
        reader.commitTo(mesh);
        mesh.record().Name = name;
    }
}

} // namespace qx
