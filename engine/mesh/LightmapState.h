// Engine-wide state of one area: the light-map textures that mesh groups name by slot.
#pragma once

#include "engine/core/SlotIndex.h"
#include "engine/platform/gfx/Device.h"

#include <cstdint>
#include <vector>

namespace qx {

struct LightmapState {
    // Slots 0..LightmapCount; slot 0 is never filled. Slots are handed out by GenerateLightMap and never given
    // back; an empty slot holds no texture.
    std::vector<gfx::TexturePtr> LightmapTextures = std::vector<gfx::TexturePtr>(1);
    int16_t LightmapCount = 0;
    SlotIndex EmptySlots; // the slots of 1..LightmapCount that hold no texture
};

} // namespace qx
