// Fuzzes the object container reader: the directory, every load, and writing back what was loaded.
#include "engine/core/Error.h"
#include "engine/formats/FileQXO.h"
#include "engine/formats/MeshQXO.h"
#include "engine/formats/QxoDirectory.h"
#include "engine/mesh/MeshRecord.h"
#include "engine/mesh/MeshTable.h"
#include "engine/mesh/MeshTypes.h"
#include "FuzzInputFile.h"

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
    const size_t stored = g.VertexType == qx::QX_COLOR_VERTEX ? g.ColorVertices.size() : g.Vertices.size();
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!input().write(data, size)) return 0;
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
    try {
        const qx::Mesh8 target = qx::createMeshInTable("target");
        qx::MeshQXO::ReadMeshQXO(input().path, target);
        checkMesh(target);
    } catch (const qx::Error&) {
    }
    return 0;
}
