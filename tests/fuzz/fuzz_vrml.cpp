// Fuzzes the VRML reader: any text builds its objects or fails with an engine error, and a file that
// loads has made one mesh per object line. The file lies in the texture folder beside TEX.BMP, the image
// its seeds' urls name.
#include "engine/core/Error.h"
#include "engine/core/EngineState.h"
#include "engine/formats/VRMLLoader.h"
#include "engine/mesh/MeshTable.h"
#include "engine/scene/MaterialFactory8.h"
#include "FuzzInputFile.h"
#include "FuzzModelTables.h"
#include "FuzzTextureFolder.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

const qxfuzz::InputFile& input()
{
    static const qxfuzz::InputFile file(qxfuzz::textureFolder(), "input.wrl");
    return file;
}

int meshesInUse()
{
    const qx::MeshState& ms = qx::engineState().mesh;
    int n = 0;
    for (int16_t slot = 1; slot <= ms.MeshCount && size_t(slot) < ms.MeshTable.size(); ++slot)
        n += ms.MeshTable[size_t(slot)].InUse != 0;
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!input().write(data, size)) return 0;
    const qxfuzz::InTextureFolder here;
    const qxfuzz::CleanInput clean;
    {
        qx::VRMLLoader loader;
        try {
            loader.LoadVRMLMesh(input().path);
            if (meshesInUse() != loader.objectCount()) __builtin_trap();
            qxfuzz::countTextures(qxfuzz::texturesInTable());
        } catch (const qx::Error&) {
            // The reader stops at the first failure.
        }
    }
    return 0;
}
