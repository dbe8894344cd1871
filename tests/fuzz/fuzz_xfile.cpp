// Fuzzes the X file parser and the decoding of what the readers take from it: meshes and key tracks.
#include "engine/formats/XAnimationKeys.h"
#include "engine/formats/XMeshData.h"
#include "engine/platform/xfile/XFile.h"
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    // One budget for the parse and what is decoded from it, as the loaders open for their file.
    rt::LoadBudget budget(qx::xfile::XFile::kBudgetName, size, qx::xfile::XFile::expansionBound(bytes));
    try {
        const qx::xfile::XFile file = qx::xfile::XFile::parse(bytes);
        for (const auto& object : file.objects()) visit(*object, 0);
    } catch (const rt::FormatError&) {
    }
    return 0;
}
