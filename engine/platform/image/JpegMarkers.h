// JpegMarkers: a walk over a JPEG file's marker segments, for what the decoder takes on trust.
#pragma once

#include <cstdint>
#include <span>

namespace qx::image {

// False when a Huffman table of the file lists more than 256 codes: stb_image (2.27) writes every listed
// code into its tables of 256 and 257 entries. Files that are no JPEG pass. The walk follows the segments
// as the decoder reads them, the entropy-coded data of each scan included (tables may come between scans).
bool jpegHuffmanTablesFit(std::span<const uint8_t> bytes);

} // namespace qx::image
