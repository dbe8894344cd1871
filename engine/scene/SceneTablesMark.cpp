// SceneTablesMark: the material and texture slots in use when a load starts, so that a refused load gives back
// the slots it took.
#include "engine/scene/SceneTablesMark.h"

#include "engine/core/EngineState.h"
#include "engine/scene/MaterialFactory8.h"
#include "engine/scene/TextureFactory8.h"

#include <algorithm>

namespace qx {

namespace {

// Whether each slot 0..count of the table is in use.
template <typename Record>
std::vector<bool> slotsInUse(const std::vector<Record>& table, int16_t count)
{
    const size_t slots = std::min(table.size(), size_t(std::max<int16_t>(count, 0)) + 1);
    std::vector<bool> used(slots, false);
    for (size_t i = 0; i < slots; ++i) used[i] = table[i].InUse != 0;
    return used;
}

// Whether slot i was taken since the mark.
bool taken(const std::vector<bool>& before, int16_t inUse, size_t i)
{
    return inUse != 0 && (i >= before.size() || !before[i]);
}

} // namespace

SceneTablesMark::SceneTablesMark()
{
    const SceneState& s = engineState().scene;
    materials_ = slotsInUse(s.MaterialTable, s.MaterialCount);
    textures_ = slotsInUse(s.TextureTable, s.TextureCount);
}

void SceneTablesMark::giveBack() const
{
    SceneState& s = engineState().scene;
    // Slot 0 (the default material, the texture slot never handed out) is never taken by a load.
    MaterialFactory8 materials;
    const size_t materialSlots = std::min(s.MaterialTable.size(), size_t(std::max<int16_t>(s.MaterialCount, 0)) + 1);
    for (size_t i = 1; i < materialSlots; ++i)
        if (taken(materials_, s.MaterialTable[i].InUse, i)) materials.DeleteMaterial(int16_t(i));
    TextureFactory8 textures;
    const size_t textureSlots = std::min(s.TextureTable.size(), size_t(std::max<int16_t>(s.TextureCount, 0)) + 1);
    for (size_t i = 1; i < textureSlots; ++i) {
        if (!taken(textures_, s.TextureTable[i].InUse, i)) continue;
        Texture8 t{int16_t(i)};
        textures.DeleteTexture(t);
    }
}

} // namespace qx
