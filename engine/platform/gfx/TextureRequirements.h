// What the device makes of a wanted texture: the nearest size, level count and format it supports.
#pragma once

#include "engine/platform/gfx/Platform.h"

namespace qx::gfx {

// Adjusts the arguments in place to what CreateTexture on this adapter will accept: sizes of 0 become 256
// and are clamped to the maximum texture size, levels 0 or past the full chain become the full chain,
// and an unsupported format becomes the nearest supported one (16-bit formats fall back to R5G6B5 or
// A4R4G4B4 by whether they carry alpha, then to A8R8G8B8). Throws qx::Error when no format is left.
void CheckTextureRequirements(Platform& platform, int32_t deviceType, int32_t& width, int32_t& height, int32_t& levels,
                              int32_t& format);

} // namespace qx::gfx
