// PngPixels: a PNG file's pixels decoded through libpng straight into packed ARGB words.
#pragma once

#include "engine/platform/image/Image.h"

#include <cstdint>
#include <optional>
#include <span>

namespace qx::image {

// Whether the bytes start with the PNG signature.
bool isPng(std::span<const uint8_t> bytes);

// The pixels of a PNG file, 8 bits a channel: palettes and grey levels expanded, the transparency chunk as
// alpha, 16-bit channels cut to their high byte, opaque alpha where the file has none. libpng allocates
// through the decode budget (DecodeLimits.h). Nothing when the file is broken or truncated, or a chunk's
// sum is wrong.
std::optional<Image> decodePng(std::span<const uint8_t> bytes);

} // namespace qx::image
