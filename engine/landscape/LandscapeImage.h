// LandscapeImage: image files read for the landscape (from a PAK archive too) as 24-bit surface bytes.
#pragma once

#include "engine/platform/image/Image.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qx::LandscapeImage {

// The image file, read through the engine's PAK archive when one is open; throws qx::Error (with
// method and what) when it cannot be read or has no pixels.
image::Image load(std::string fileName, const char* method, const std::string& what);

// Three bytes a pixel (blue, green, red), rows from the top, and `spare` zero bytes after them.
std::vector<uint8_t> bgrBytes(const image::Image& img, size_t spare = 0);

} // namespace qx::LandscapeImage
