// Our own writer of uncompressed Windows bitmaps: a grey image as a 24-bit BMP with R = G = B.
#pragma once

#include <cstdint>
#include <vector>

namespace BmpWriter {

// The file's bytes for a width by height image; grey holds the rows from the top, left to right.
// Rows are stored bottom-up, 3 bytes a pixel, each row padded to 4 bytes.
std::vector<uint8_t> GreyImage(int32_t width, int32_t height, const std::vector<uint8_t>& grey);

} // namespace BmpWriter
