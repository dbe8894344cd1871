// The background image: an image file decoded and stretched to the back buffer's size and format.
#pragma once

#include "engine/platform/gfx/GfxTypes.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qx::BackgroundImage {

// The image file (any format stb reads), stretched with linear filtering to width x height and stored
// in the colour format given; nothing when the file cannot be read or decoded.
std::optional<gfx::SurfaceData> load(const std::string& path, int32_t width, int32_t height, int32_t format);

// Pixels of 8-bit RGBA rows (width x height) in a device colour format.
gfx::SurfaceData fromRgba(const uint8_t* rgba, int32_t width, int32_t height, int32_t format);

} // namespace qx::BackgroundImage
