// Fuzzes the object container reader: the directory, every load, and writing back what was loaded.
#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/formats/FileQXO.h"
#include "engine/formats/MeshQXO.h"
#include "engine/formats/QxoDirectory.h"
#include "engine/landscape/Landscape8.h"
#include "engine/mesh/DxMesh.h"
#include "engine/mesh/MeshRecord.h"
#include "engine/mesh/MeshTable.h"
#include "engine/mesh/MeshTypes.h"
#include "engine/platform/gfx/RecordingDevice.h"
#include "FuzzInputFile.h"
#include "FuzzModelTables.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

const qxfuzz::InputFile& input()
{
    static const qxfuzz::InputFile file("qxo");
    return file;
}

// A loaded mesh holds the vertices its count claims, and its groups lie inside them.
void checkMesh(const qx::Mesh8& mesh)
{
    const qx::MeshGeometry& g = mesh.record().Geometry;
    const size_t stored = g.VertexType == qx::QX_COLOR_VERTEX ? g.colorVertices().size() : g.Vertices.size();
    if (g.VertexCount < 0 || (g.VertexCount > 0 && stored < size_t(g.VertexCount))) __builtin_trap();
    for (int32_t n = 1; n <= g.GroupCount; ++n) {
        const qx::FaceGroup& fg = g.Groups.at(size_t(n));
        if (int64_t(fg.First) + fg.Count > g.VertexCount) __builtin_trap();
    }
}

// What was loaded writes a run that reads back as a well-formed container.
void rewrite(const qx::Mesh8& mesh)
{
    qx::QxoWriter w;
    qx::MeshQXO::writeMeshRun(w, mesh.record(), qx::MeshQXO::NameForm::Fixed32, "", nullptr, "fuzz");
    const std::vector<uint8_t> bytes = w.finish(true);
    qx::QxoDirectory dir;
    std::string reason;
    if (dir.read(bytes, reason) != qx::QxoDirectory::Status::Ok) __builtin_trap();
}

// A loaded landscape is current and each chunk's vertices, strip and mesh indices fit its grid; a failed load
// leaves the current landscape as it was.
void loadLandscape(qx::FileQXO& qxo)
{
    auto& current = qx::engineState().core.CurrentLandscape;
    const std::shared_ptr<qx::Landscape8> before = current;
    std::shared_ptr<qx::Landscape8> land;
    try {
        land = qxo.LoadLandscape();
    } catch (const qx::Error&) {
        if (current != before) __builtin_trap();
        return;
    }
    if (!land || current != land) __builtin_trap();
    const qx::LandscapeState& s = land->state();
    if (s.ChunkCount < 0 || size_t(s.ChunkCount) + 1 != s.Chunks.size()) __builtin_trap();
    for (int32_t i = 1; i <= s.ChunkCount; ++i) {
        const qx::LandscapeChunk& c = s.Chunks[size_t(i)];
        if (c.VertsX < 2 || c.VertsX > 256 || c.VertexCount != c.VertsX * c.VertsZ) __builtin_trap();
        if (c.Vertices.size() != size_t(c.VertexCount) + 1 || !c.VertexBuffer || !c.Mesh) __builtin_trap();
        if (!s.Strips.count(c.VertsX)) __builtin_trap();
        const std::span<uint8_t> raw = c.Mesh->LockIndexBuffer();
        for (size_t k = 0; k + 2 <= raw.size(); k += 2) {
            if (size_t(raw[k] | (raw[k + 1] << 8)) >= size_t(c.VertexCount)) __builtin_trap();
        }
        c.Mesh->UnlockIndexBuffer();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const auto device = [] {
        auto d = std::make_shared<qx::gfx::RecordingDevice>();
        qx::engineState().device.Device3D = d;
        return d;
    }();
    if (!input().write(data, size)) return 0;
    // Every input starts on an empty mesh table: meshes kept from earlier inputs would fill it.
    const qxfuzz::CleanInput clean;
    qx::FileQXO qxo;
    qxo.OpenQXO(input().path);
    int32_t previous = 0;
    for (int16_t i = 1; i < qxo.GetChunkNumber(); ++i) {
        int16_t type = 0;
        int32_t length = 0, offset = 0;
        qxo.GetChunkDesc(i, type, length, offset);
        if (offset < previous + 2) __builtin_trap();
        previous = offset;
    }
    for (const char* name : {"", "B"}) {
        try {
            const qx::Mesh8 mesh = qxo.LoadMesh(name);
            checkMesh(mesh);
            rewrite(mesh);
        } catch (const qx::Error&) {
            // A malformed chunk ends the load with an error.
        }
    }
    (void)qxo.LoadParticleSystem("");
    loadLandscape(qxo);
    qx::engineState().core.CurrentLandscape.reset();
    try {
        const qx::Mesh8 target = qx::createMeshInTable("target");
        qx::MeshQXO::ReadMeshQXO(input().path, target);
        checkMesh(target);
    } catch (const qx::Error&) {
    }
    return 0;
}
