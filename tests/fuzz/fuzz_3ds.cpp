// Fuzzes the 3D Studio reader with arbitrary chunk files, with and without the axis conversion, in the
// texture folder so that the map names it reads load.
#include "engine/core/Error.h"
#include "engine/formats/Mesh3DS.h"
#include "FuzzInputFile.h"
#include "FuzzModelTables.h"
#include "FuzzTextureFolder.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const qxfuzz::InputFile input(qxfuzz::textureFolder(), "input.3ds");
    if (!input.write(data, size)) return 0;
    const qxfuzz::InTextureFolder here;
    const qxfuzz::CleanInput clean;
    for (bool convert : {true, false}) {
        qx::Mesh8 mesh = qx::createMeshInTable("3ds");
        std::string name = input.path;
        try {
            qx::Mesh3DS::Load3DsMesh(name, mesh, convert);
        } catch (const qx::Error&) {
            // A malformed file ends the load; what was added stays, and must still be sound.
        }
        qxfuzz::checkGroups(mesh, true);
    }
    qxfuzz::countTextures(qxfuzz::texturesInTable());
    return 0;
}
