// PngData: what a PNG's compressed image data can inflate to, against the rows its header declares.
#pragma once

#include <cstdint>
#include <span>

namespace qx::image {

// The most bytes a byte of deflate data inflates to: a copy of 258 bytes takes at least two bits (one for
// its length, one for its distance), and nothing makes more.
inline constexpr uint64_t kDeflateMostPerByte = 1032;

// In bytes of filtered rows: what the header's picture needs (each row a filter byte and its pixels' bytes,
// Adam7's passes with rows of their own; the fewest any colour type takes when the header names none) and
// the most its first run of image data chunks can make, as far as the bytes hold them. The decoder reads
// no data chunk past another chunk or the end chunk.
struct PngData {
    uint64_t needed = 0;
    uint64_t canMake = 0;
};
PngData pngData(std::span<const uint8_t> bytes);

// Whether a PNG's image data can make the rows its header declares; other files pass, and so does a PNG
// too short to hold its header (the decoder refuses it).
bool pngDataFits(std::span<const uint8_t> bytes);

} // namespace qx::image
