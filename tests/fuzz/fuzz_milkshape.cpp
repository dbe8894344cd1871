// Fuzzes the MilkShape 3D ASCII reader with arbitrary text: it never fails, whatever it reads.
#include "engine/core/Error.h"
#include "engine/formats/MilkshapeText.h"
#include "FuzzInputFile.h"
#include "FuzzModelTables.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const qxfuzz::InputFile input("txt");
    if (!input.write(data, size)) return 0;
    const qxfuzz::CleanInput clean;
    qx::Mesh8 mesh = qx::createMeshInTable("ms3d");
    std::string name = input.path;
    qx::MilkshapeText::LoadMilkshape3DAsciiFile(name, mesh);
    qxfuzz::checkGroups(mesh, true);
    return 0;
}
