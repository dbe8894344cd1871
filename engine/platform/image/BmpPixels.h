// BmpPixels: a BMP file's pixels read by our own reader into packed ARGB words.
#pragma once

#include "engine/platform/image/OwnPictures.h"

#include <cstdint>
#include <optional>
#include <span>

namespace qx::image {

// Whether the bytes start with "BM".
bool isBmp(std::span<const uint8_t> bytes);

// The BMPs the engine reads, as it read them before:
//   field (offset)          meaning
//   magic (0)               "BM"
//   offBits (10)            where the pixel rows start
//   infoSize (14)           12 (OS/2: 16-bit sizes, 3-byte palette entries), 40, 56, 108 or 124
//   width, height           a negative height stores the rows from the top, a positive one from the bottom
//   planes, bits            1 plane; 1, 4 or 8 bits through the palette, 16, 24 or 32 bits direct; any
//                           other bit count is refused before a palette entry or pixel is read
//   compression             0 (none) or 3 (bit masks, 16 and 32 bits); run-length and embedded
//                           JPEG or PNG data are refused
//   clrUsed (46)            the palette's entries, 0 for 2 to the bits (OS/2 headers have no count);
//                           more than 256 is refused; passed over at 16, 24 and 32 bits
//   masks                   after a 40-byte header with compression 3; inside the larger headers; each
//                           one run of bits inside the pixel (red, green and blue not all the same)
// The palette follows the headers: its declared entries, or as many of them as lie before offBits; bytes
// between its last entry and offBits are a gap, never colours. 16 bits are 5-5-5 unless masked;
// a masked field of up to 8 bits is widened to 8 by repeating its bits, a wider one (10-10-10-2) scaled to
// 8 and rounded. 32-bit pixels without masks take their fourth byte as alpha, all opaque when every one of
// them is 0; other pixels are opaque.
// An index past the palette's entries is refused (no pixel comes from anywhere but the file), as is a
// file whose bytes end before its last row.
std::optional<PictureSize> bmpSize(std::span<const uint8_t> bytes);
std::optional<Image> decodeBmp(std::span<const uint8_t> bytes);

} // namespace qx::image
