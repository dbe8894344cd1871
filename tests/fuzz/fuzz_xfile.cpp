// Fuzzes the X file parser and the decoding of what the readers take from it (meshes and key tracks), then
// the whole load of the file as a mesh in the texture folder, where its materials' texture names lead.
#include "engine/core/Error.h"
#include "engine/formats/MeshX.h"
#include "engine/formats/XAnimationKeys.h"
#include "engine/formats/XMeshData.h"
#include "engine/mesh/MeshTable.h"
#include "engine/platform/xfile/XFile.h"
#include "FuzzInputFile.h"
#include "FuzzModelTables.h"
#include "FuzzTextureFolder.h"
#include "runtime/Errors.h"
#include "runtime/LoadBudget.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace {

void visit(const qx::xfile::XDataObject& object, int depth)
{
    if (depth > 1000) __builtin_trap(); // the parser refuses deeper nesting
    const std::string& t = object.templateName();
    try {
        if (t == "TID_D3DRMMesh") {
            const qx::XMeshGeometry g = qx::readXMesh(object);
            for (const auto& face : g.Faces)
                for (uint32_t c : face)
                    if (c >= g.Positions.size()) __builtin_trap();
            if (!g.Materials.empty() && g.FaceMaterials.size() != g.Faces.size()) __builtin_trap();
        } else if (t == "TID_D3DRMAnimationKey") {
            qx::KeyFrames keys;
            qx::readAnimationKeys(object, keys);
            if (keys.PositionKeyCount != 0 && keys.PositionKeys.size() != size_t(keys.PositionKeyCount) + 1)
                __builtin_trap();
        }
    } catch (const rt::FormatError&) {
        // A malformed object is refused as a whole.
    }
    for (const qx::xfile::XChild& c : object.children()) {
        if (c.reference) {
            if (c.object && c.object->name() != c.referenceName) __builtin_trap();
            continue;
        }
        if (!c.object) __builtin_trap();
        visit(*c.object, depth + 1);
    }
}

// The file loaded as one static mesh, with its materials' textures.
void loadMesh(const uint8_t* data, size_t size)
{
    static const qxfuzz::InputFile input(qxfuzz::textureFolder(), "input.x");
    if (!input.write(data, size)) return;
    const qxfuzz::InTextureFolder here;
    const qxfuzz::CleanInput clean;
    const qx::Mesh8 mesh = qx::createMeshInTable("x");
    std::string name = input.path;
    try {
        qx::MeshX::LoadXFile(name, mesh);
    } catch (const qx::Error&) {
        // A file that cannot be parsed or built is refused.
    }
    qxfuzz::countTextures(qxfuzz::texturesInTable());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    bool parsed = false;
    {
        // One budget for the parse and what is decoded from it, as the loaders open for their file.
        rt::LoadBudget budget(qx::xfile::XFile::kBudgetName, size, qx::xfile::XFile::expansionBound(bytes));
        try {
            const qx::xfile::XFile file = qx::xfile::XFile::parse(bytes);
            for (const auto& object : file.objects()) visit(*object, 0);
            parsed = true;
        } catch (const rt::FormatError&) {
        }
    }
    if (parsed) loadMesh(data, size);
    return 0;
}
