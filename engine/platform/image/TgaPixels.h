// TgaPixels: a TGA file's pixels read by our own reader into packed ARGB words.
#pragma once

#include "engine/platform/image/OwnPictures.h"

#include <cstdint>
#include <optional>
#include <span>

namespace qx::image {

// Whether an 18-byte TGA header holds fields this reader takes (TGA has no magic):
//   field (offset)           meaning
//   idLength (0)             bytes of identification after the header, passed over
//   colourMapType (1)        0, or 1: a colour map, which types 1 and 9 must have and the others pass over
//   type (2)                 1 colour-mapped, 2 true colour, 3 grey; 9, 10, 11 the same run-length packed
//   mapStart (3), mapLength (5), mapBits (7)
//                            the index of the map's first entry, its entries (8, 15, 16, 24 or 32 bits
//                            each), stored right after the identification: index i names entry i - mapStart
//   width (12), height (14)  at least 1 each
//   bits (16)                8, 15, 16, 24 or 32; 8 or 16 (an index) with a colour map
//   descriptor (17)          bit 5 set: rows stored from the top, else from the bottom (right-to-left
//                            storage, bit 4, is not looked at)
bool isTga(std::span<const uint8_t> bytes);

// Pixels as the engine always made them: 8 bits grey, 16 bits of type 3 or 11 grey and alpha, 15 and 16
// bits otherwise 5-5-5 widened as v * 255 / 31 and opaque, 24 bits BGR, 32 bits BGRA; a colour map's
// entries are read the same way. Run-length packets may run from one row into the next.
// A colour index below the map's first index or past its last entry is refused (no pixel comes from
// anywhere but the file), as is a file whose bytes end before its last pixel.
// What the bytes can make: a pixel per pixel's bytes, or 128 per packet of a packet byte and a pixel.
std::optional<PictureSize> tgaSize(std::span<const uint8_t> bytes);
std::optional<Image> decodeTga(std::span<const uint8_t> bytes);

} // namespace qx::image
