// The device textures of a studio model's skins, each in a texture-table slot of its own.
#pragma once

#include "engine/actors/StudioModelTypes.h"

#include <vector>

namespace qx::ActorSkins {

// Makes one R5G6B5 texture per image (sides raised to at least 8, the image stretched over it) and
// records its slot in TextureSlots. Without a device the slots stay 0. A failure ends the textures
// there and is logged; the ones made before it stay.
void createTextures(MDLBlock& block, const std::vector<MDLTextureImage>& images);

// The image stretched (nearest texel) over a surface of width x height.
std::vector<uint16_t> stretch(const std::vector<uint16_t>& pixels, int32_t w, int32_t h, int32_t width,
                              int32_t height);

} // namespace qx::ActorSkins
