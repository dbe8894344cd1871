// Fuzzes the native mesh file's reader: the tag and the name, for names shorter and longer than the file's.
#include "FuzzInputFile.h"
#include "FuzzModelTables.h"
#include "engine/core/Error.h"
#include "engine/formats/MeshFileQX.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const qxfuzz::InputFile input("qxmesh");
    if (!input.write(data, size)) return 0;
    const qxfuzz::CleanInput clean;
    for (const char* name : {"", "Mesh3", "A much longer mesh name than most"}) {
        qx::Mesh8 mesh = qx::createMeshInTable(name);
        const size_t before = mesh.record().Name.size();
        qx::MeshFileQX::LoadMesh(input.path, mesh);
        // The name keeps its length, or shrinks where the file ends.
        if (mesh.record().Name.size() > before) __builtin_trap();
    }
    return 0;
}
