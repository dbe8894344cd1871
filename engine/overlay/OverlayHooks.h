// The services the 2D layer takes from other engine areas, as replaceable functions (wired at start-up).
#pragma once

#include "engine/platform/gfx/Device.h"
#include "engine/scene/Texture8.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qx {

struct OverlayHooks {
    // The device texture of a texture-table slot; nullptr for slot 0 or an empty slot.
    std::function<gfx::TexturePtr(int16_t slot)> DeviceTexture;
    // Loads an image file into the texture table (own size, filtering on); slot 0 when it cannot.
    std::function<Texture8(const std::string& file, const std::string& name, int32_t colorKey)> LoadTexture;
    // Reserves a texture-table slot holding a device texture made by the engine (render surfaces).
    std::function<Texture8(gfx::TexturePtr texture)> AllocateTextureSlot;
    // Reserves a texture-table slot holding a device cube texture made by the engine (environment maps).
    std::function<Texture8(gfx::CubeTexturePtr cube)> AllocateCubeTextureSlot;
    // The scene's background colour (packed ARGB), the clear colour of new render surfaces.
    std::function<uint32_t()> BackgroundColor;
    // Draws text with the scene's default font at a pixel; unset: the 2D layer's own default font.
    std::function<void(const std::string& text, int32_t x, int32_t y, int32_t color)> SceneDrawText;
    // True between the frame's begin and end.
    std::function<bool()> InScene;
    // One pass of the client's message loop while the engine waits; unset: the engine's own events.
    std::function<void()> Pump;
};

} // namespace qx
