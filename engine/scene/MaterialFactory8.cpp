// MaterialFactory8: creates, names and edits the materials of the engine-wide material table.
#include "engine/scene/MaterialFactory8.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/mesh/MeshRender.h"

#include <algorithm>

namespace qx {

namespace {

MaterialRecord& materialSlot(int64_t slot, const char* method)
{
    auto& table = engineState().scene.MaterialTable;
    // Bounds are checked against the table size, not MaterialCount. A negative slot is refused
    // before the unsigned cast, so it cannot wrap to a huge index.
    if (slot < 0 || static_cast<uint64_t>(slot) >= table.size())
        throw Error(QX_ERR_SUBSCRIPT, method, "material slot " + std::to_string(slot) + " outside the table");
    return table[static_cast<size_t>(slot)];
}

auto materialEntry()
{
    return inUseOf(engineState().scene.MaterialTable);
}

int32_t indexedMaterials()
{
    const SceneState& s = engineState().scene;
    return coveredSlots(s.MaterialCount, s.MaterialTable);
}

// The first free slot from 1, or a new slot at the end. Fails with the table unchanged when all 32767 slots
// are in use.
int16_t takeMaterialSlot()
{
    SceneState& s = engineState().scene;
    return static_cast<int16_t>(s.MaterialSlots.lowestFreeOrAppend(
        indexedMaterials(), INT16_MAX, materialEntry(),
        [&s] {
            s.MaterialCount = static_cast<int16_t>(s.MaterialCount + 1);
            // Growth only: after resetMaterialTable with MaterialCount 0 the table already has 2
            // records, so the first append raises the count to 1 and leaves the size at 2.
            if (s.MaterialTable.size() < static_cast<size_t>(s.MaterialCount) + 1)
                s.MaterialTable.resize(static_cast<size_t>(s.MaterialCount) + 1);
        },
        [] { throw Error(QX_ERR_OVERFLOW, "MaterialFactory8.CreateMaterial", "material table full"); }));
}

void indexMaterialSlot(int16_t slot)
{
    engineState().scene.MaterialSlots.refresh(indexedMaterials(), materialEntry(), slot);
}

} // namespace

int16_t MaterialFactory8::Item(const std::string& Name) const
{
    return QuillmarenGlobalTypes::MaterialIndexByName(Name);
}

int16_t MaterialFactory8::CreateMaterial(const std::string& Name)
{
    SceneState& s = engineState().scene;
    // Makes sure slot 0 exists before a slot is taken, so the default material is kept and the new
    // material goes to slot 1 or later.
    createDefaultMaterial();
    const int16_t slot = takeMaterialSlot();
    MaterialRecord& r = s.MaterialTable[static_cast<size_t>(slot)];
    // Marked in use before indexMaterialSlot, so the refresh sees the slot as taken.
    r.InUse = -1;
    // Names are not checked for duplicates; an empty name at slot 3 becomes "Material3".
    r.Name = Name.empty() ? "Material" + std::to_string(slot) : Name;
    const gfx::ColorValue white{1, 1, 1, 1};
    // Starts all white with power 1; the default material in slot 0 has power 0.
    r.Material = gfx::Material{white, white, white, white, 1.0f};
    indexMaterialSlot(slot);
    return slot;
}

int16_t MaterialFactory8::CreateMaterialQuick(float r, float g, float b, float a, const std::string& MaterialName)
{
    // Ambient, diffuse and emissive take the given colour; specular stays white and power stays 1.
    const int16_t slot = CreateMaterial(MaterialName);
    SetAmbient(slot, r, g, b, a);
    SetDiffuse(slot, r, g, b, a);
    SetEmissive(slot, r, g, b, a);
    return slot;
}

void MaterialFactory8::DeleteMaterial(int16_t MaterialIndex)
{
    // Only the flag is cleared: the name and colours stay in the record, and MaterialCount is not
    // lowered.
    materialSlot(MaterialIndex, "MaterialFactory8.DeleteMaterial").InUse = 0;
    indexMaterialSlot(MaterialIndex);
}

void MaterialFactory8::SetAmbient(int16_t i, float r, float g, float b, float a)
{
    materialSlot(i, "MaterialFactory8.SetAmbient").Material.Ambient = gfx::ColorValue{r, g, b, a};
}

void MaterialFactory8::SetDiffuse(int16_t i, float r, float g, float b, float a)
{
    materialSlot(i, "MaterialFactory8.SetDiffuse").Material.Diffuse = gfx::ColorValue{r, g, b, a};
}

void MaterialFactory8::SetSpecular(int16_t i, float r, float g, float b, float a)
{
    materialSlot(i, "MaterialFactory8.SetSpecular").Material.Specular = gfx::ColorValue{r, g, b, a};
}

void MaterialFactory8::SetEmissive(int16_t i, float r, float g, float b, float a)
{
    materialSlot(i, "MaterialFactory8.SetEmissive").Material.Emissive = gfx::ColorValue{r, g, b, a};
}

void MaterialFactory8::SetPower(int16_t i, float power)
{
    materialSlot(i, "MaterialFactory8.SetPower").Material.Power = power;
}

void MaterialFactory8::GetMaterialData(int16_t slot, gfx::Material& destination)
{
    destination = materialSlot(slot, "MaterialFactory8.GetMaterialData").Material;
}

void resetMaterialTable()
{
    SceneState& s = engineState().scene;
    // Size ends as max(2, MaterialCount + 1): a count of 5 gives records 0 to 5, all blank except
    // slot 0.
    s.MaterialTable.assign(2, MaterialRecord{});
    const gfx::ColorValue white{1, 1, 1, 1};
    s.MaterialTable[0].Name = "Blank";
    s.MaterialTable[0].Material = gfx::Material{white, white, white, white, 0.0f};
    if (s.MaterialCount > 1) s.MaterialTable.resize(static_cast<size_t>(s.MaterialCount) + 1);
    s.MaterialSlots.clear(); // every slot of the count is free again
}

void createDefaultMaterial()
{
    // Meshes, levels and fonts name the client's materials by slot: a table that has its default material
    // stays as it is.
    if (engineState().scene.MaterialTable.empty()) resetMaterialTable();
}

void releaseMaterialTable()
{
    SceneState& s = engineState().scene;
    // The table, the count and the slot index are cleared together so they agree; a later
    // createDefaultMaterial rebuilds the table with 2 records.
    s.MaterialTable.clear();
    s.MaterialCount = 0;
    s.MaterialSlots.clear();
}

} // namespace qx
