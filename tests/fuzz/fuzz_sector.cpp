// Fuzzes the sector builder's data file: any bytes give a record or a refusal, an accepted record writes
// back the bytes it was read from, and the builder's operations and meshes stay inside its lists. The
// build runs in the texture folder, where the seeds' texture names lead.
#include "engine/core/Error.h"
#include "engine/formats/Data3DGFile.h"
#include "engine/formats/Mesh3DG.h"
#include "engine/mesh/MeshTable.h"
#include "FuzzInputFile.h"
#include "FuzzModelTables.h"
#include "FuzzTextureFolder.h"
#include "runtime/LoadBudget.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <unistd.h>

namespace {

const qxfuzz::InputFile& input()
{
    static const qxfuzz::InputFile file(qxfuzz::textureFolder(), "input.3dg");
    return file;
}

// Texture names are paths: the build runs only on records whose names stay inside the texture folder, so
// no input reads the machine's other files.
bool namesStayInFolder(const qx::Data3DG& d)
{
    bool inside = true;
    const auto check = [&](const auto& list) {
        for (const auto& e : list.Items)
            inside = inside && (e.Texture.empty() || (e.Texture[0] != '/' && e.Texture[0] != '\\' &&
                                                      e.Texture.find("..") == std::string::npos));
    };
    check(d.Walls), check(d.Floors), check(d.Ceilings), check(d.Triangles), check(d.Obliques), check(d.Sectors);
    return inside;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qx::Data3DG record;
    try {
        // The builder's own load opens this budget around the read.
        const rt::LoadBudget budget("sector file", size, rt::ExpansionBound{48, 8u << 20});
        record = qx::Data3DGFile::read(std::span<const uint8_t>(data, size), "fuzz");
    } catch (const qx::Error&) {
        return 0;
    }
    const std::vector<uint8_t> written = qx::Data3DGFile::write(record);
    if (written.size() > size || std::memcmp(written.data(), data, written.size()) != 0) __builtin_trap();

    if (!input().write(data, size)) return 0;
    const qxfuzz::InTextureFolder here;
    const qxfuzz::CleanInput clean;
    {
        qx::Mesh3DG builder;
        builder.OpenFromFile(input().path);
        builder.MoveSector(0, qx::QX_VECTOR3{1, 2, 3});
        for (int32_t kind = 0; kind <= 4; ++kind) {
            try {
                builder.DeleteFace(1, static_cast<qx::G3DGEnum>(kind));
            } catch (const qx::Error&) {
                // An empty list refuses the delete.
            }
        }
        builder.AddWall(0, 1, 1, 1, 0, 0, 1, 1, 0, "", 0, 0, 0);
        if (namesStayInFolder(builder.data())) {
            builder.Make3DMesh();
            qxfuzz::countTextures(qxfuzz::texturesInTable());
            if (builder.sectorMeshes().size() != size_t(builder.data().SectorCount) + 1) __builtin_trap();
            builder.ComputeSphere();
        }
    }
    return 0;
}
