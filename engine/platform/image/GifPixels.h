// GifPixels: the first picture of a GIF file decoded through giflib into packed ARGB words.
#pragma once

#include "engine/platform/image/OwnPictures.h"

#include <cstdint>
#include <optional>
#include <span>

namespace qx::image {

// Whether the bytes start with "GIF87a" or "GIF89a".
bool isGif(std::span<const uint8_t> bytes);

// The picture is the logical screen (the header's size) with the first image drawn on it, interlaced rows
// put in their places; the image must lie inside the screen. Its colours come from its own colour table,
// else the global one; the transparent index of the graphic control extension before it gives 0x00000000.
// Pixels the image does not cover (or that its codes end before) are the background colour of the global
// table, opaque, when the background index is above 0 (opaque black when that entry is not in the table),
// else 0x00000000, as the engine always made them.
// An index past the image's colour table (other than the transparent one) is refused: no pixel comes from
// anywhere but the file.
// What the bytes can make: after each clear code the k-th code writes at most k pixels (a new entry is one
// pixel longer than the last), and no code more than a table's 4096; the codes take the widths the decoder
// reads them at, from the code size and a bit, one more each time the table passes what a width holds, up
// to 12 (code sizes 0 and 1 as well, whose widths grow at once). A code size past 8 is refused. The screen
// around the image may take kGifScreenSlack pixels more.
inline constexpr uint64_t kGifScreenSlack = 256 * 256;
inline constexpr uint32_t kGifLargestCodeSize = 8;
std::optional<PictureSize> gifSize(std::span<const uint8_t> bytes);
std::optional<Image> decodeGif(std::span<const uint8_t> bytes);

// The most pixels `codeBits` bits of LZW codes can write from the code size `codeSize` (the byte before the
// image's data sub-blocks), the codes read at their widths; 0 for a code size past 8.
uint64_t lzwPixelsMost(uint64_t codeBits, uint32_t codeSize);

} // namespace qx::image
