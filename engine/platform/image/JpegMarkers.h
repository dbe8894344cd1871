// JpegMarkers: a walk over a JPEG file's marker segments as the decoder reads them, for what it takes on trust.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace qx::image {

// Walks the segments of a JPEG file the way its decoder reads them: between segments, and through a scan's
// entropy-coded data, every byte up to a 0xFF that a marker follows is passed over; a Huffman table segment
// is read by its tables' counts (past the end of the file as zeros; the decoder refuses a segment whose
// length they do not fill). Each table read is given to `table` (its class and slot byte) and every other
// segment to `segment` (its marker and contents, cut at the end of the file; the end of image with no
// contents, where the walk ends); `segment` returns false to stop the walk. Each run of bytes passed over
// between segments (a scan's entropy-coded data among them) is given to `passedOver` as its offsets
// [from, to). Returns false when a table lists more than 256 codes (the walk stops there); files that are
// no JPEG give nothing and true.
bool walkJpegMarkers(std::span<const uint8_t> bytes, const std::function<void(uint8_t)>& table,
                     const std::function<bool(uint8_t, std::span<const uint8_t>)>& segment,
                     const std::function<void(size_t, size_t)>& passedOver = {});

// False when a scan decodes with a Huffman table no segment before it defined: libjpeg would put its
// standard tables in their place (as for Motion-JPEG frames), decoding pixels the file never coded. Files
// that are no JPEG pass.
bool jpegTablesDefined(std::span<const uint8_t> bytes);

} // namespace qx::image
