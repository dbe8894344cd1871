// Fuzzes the MilkShape 3D ASCII reader with arbitrary text: it never fails, whatever it reads. It runs in
// the texture folder, so the maps it names load.
#include "engine/core/Error.h"
#include "engine/formats/MilkshapeText.h"
#include "FuzzInputFile.h"
#include "FuzzModelTables.h"
#include "FuzzTextureFolder.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const qxfuzz::InputFile input(qxfuzz::textureFolder(), "input.txt");
    if (!input.write(data, size)) return 0;
    const qxfuzz::InTextureFolder here;
    const qxfuzz::CleanInput clean;
    qx::Mesh8 mesh = qx::createMeshInTable("ms3d");
    std::string name = input.path;
    qx::MilkshapeText::LoadMilkshape3DAsciiFile(name, mesh);
    qxfuzz::checkGroups(mesh, true);
    qxfuzz::countTextures(qxfuzz::texturesInTable());
    return 0;
}
