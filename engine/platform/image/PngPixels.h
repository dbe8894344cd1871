// PngPixels: a PNG file's pixels decoded through libpng straight into packed ARGB words.
#pragma once

#include "engine/platform/image/Image.h"

#include <cstdint>
#include <optional>
#include <span>

namespace qx::image {

// Whether the bytes start with the PNG signature.
bool isPng(std::span<const uint8_t> bytes);

// The picture's size its header (the IHDR chunk, first after the signature) declares; false when the file is
// too short to hold it, starts with another chunk or declares a side past what an int holds.
bool pngSize(std::span<const uint8_t> bytes, int32_t& width, int32_t& height);

// The pixels of a PNG file, 8 bits a channel: palettes and grey levels expanded, the transparency chunk as
// alpha, 16-bit channels cut to their high byte, opaque alpha where the file has none. An index past the
// palette's entries is refused (no pixel comes from anywhere but the file). libpng allocates
// through the decode budget (DecodeLimits.h). Chunks other than the header, palette, transparency, data and
// end ones (text, profiles, gamma, private chunks) are passed over without being inflated. A chunk whose
// sum is wrong is used as it stands, as the earlier decoder used it. Nothing when the file is broken or
// truncated.
std::optional<Image> decodePng(std::span<const uint8_t> bytes);

} // namespace qx::image
