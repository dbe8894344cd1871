// Engine-wide state of one area: the mesh table.
#pragma once

#include "engine/core/SlotIndex.h"
#include "engine/mesh/MeshRecord.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <memory>
#include <vector>

namespace qx {

struct MeshState {
    MeshState();
    ~MeshState();
    MeshState(const MeshState&) = delete;
    MeshState& operator=(const MeshState&) = delete;

    // Slots 0..MeshCount; slot 0 always exists and is never handed out by the mesh builder. A deque: growing
    // by one slot moves no record, so a record held by reference stays valid while meshes are made.
    std::deque<MeshRecord> MeshTable;
    int16_t MeshCount = 0;
    // Greatest distance of an exact triangle hit; a new scene sets it to 30.
    float CollisionPrecision = 30.0f;
    uint64_t NextGeneration = 1;
    // The free slots of 1..MeshCount: a new mesh takes the lowest without a walk of the table.
    SlotIndex FreeSlots;
    // Handles watch it: once it has expired (the state is gone, or the table was reset) their teardown
    // leaves the table alone.
    std::shared_ptr<int> Life = std::make_shared<int>(0);
    // The skinned-mesh code of the formats area, reached through slots that linkAreas fills: drawing a skinned
    // mesh at its world matrix, and changing the texture of one of its subsets.
    std::function<void(int16_t slot)> RenderSkinned;
    std::function<void(int16_t slot, int16_t subset, int16_t texture)> SetSubsetTexture;
    // Posing the hierarchy from frame 0 at a time, and reading another X file's frames, meshes and
    // animation sets into the skin part.
    std::function<void(int16_t slot, float time)> AnimateSkinned;
    std::function<void(int16_t slot, std::string& fileName)> LoadSkinAnimations;
    // &MeshTable[s] for every slot s, grown and reset with it: the bulk moves find records without the deque's
    // arithmetic.
    std::vector<MeshRecord*> RecordOfSlot;
};

// Marks a slot free (InUse 0), as an actor does for the mesh it made; the slot is then found again.
void markMeshSlotFree(int16_t slot);

} // namespace qx
