// Fuzzes the DXE reader with arbitrary text.
#include "engine/core/Error.h"
#include "engine/formats/MeshDXE.h"
#include "FuzzInputFile.h"
#include "FuzzModelTables.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const qxfuzz::InputFile input("dxe");
    if (!input.write(data, size)) return 0;
    const qxfuzz::CleanInput clean;
    qx::Mesh8 mesh = qx::createMeshInTable("dxe");
    try {
        qx::MeshDXE::LoadDXE(input.path, mesh);
    } catch (const qx::Error&) {
        // A short file or a value that is no number ends the load.
    }
    qxfuzz::checkGroups(mesh, false);
    return 0;
}
