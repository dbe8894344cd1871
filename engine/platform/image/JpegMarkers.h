// JpegMarkers: a walk over a JPEG file's marker segments, for what the decoder takes on trust.
#pragma once

#include <cstdint>
#include <span>

namespace qx::image {

// False when a Huffman table of the file lists more than 256 codes (stb_image 2.27 writes every listed code
// into its tables of 256 and 257 entries), or when a scan decodes with a table no segment before it defined
// (the decoder would read whatever its tables' memory held as codes, and index past them). Files that are no
// JPEG pass. The walk follows the segments as the decoder reads them, the entropy-coded data of each scan
// included (tables may come between scans).
bool jpegHuffmanTablesSafe(std::span<const uint8_t> bytes);

} // namespace qx::image
