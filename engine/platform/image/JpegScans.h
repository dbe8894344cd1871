// JpegScans: the work a JPEG file asks of its decoder, found by a walk over its markers before decoding.
#pragma once

#include <cstdint>
#include <span>

namespace qx::image {

// Every scan makes the decoder visit each block of the components it covers, even a scan with no data:
// a file of a few kilobytes can hold thousands of scans over a large picture. Real files visit each block
// at most six times, and at most twice in scans that walk every coefficient of every block (the scans of a
// sequential file, the refinements of AC coefficients in a progressive one; the others cost the decoder
// little per block). Twice as many are taken; more are refused before decoding.
inline constexpr uint64_t kMaxJpegPasses = 12;
inline constexpr uint64_t kMaxJpegFullPasses = 4;

struct JpegWork {
    uint64_t pictureBlocks = 0; // the 8 x 8 blocks of every component, padded to whole units as decoded
    uint64_t scanBlocks = 0;    // blocks visited by all the scans together
    uint64_t fullBlocks = 0;    // of those, the ones visited by scans that walk every coefficient
    uint32_t scans = 0;
};

// Counts over the marker walk (walkJpegMarkers) the blocks of the file's first frame and of each of its
// scans. A walk that finds no frame gives no blocks: the decoder refuses the file.
JpegWork jpegWork(std::span<const uint8_t> bytes);

// Whether the scans of a JPEG file stay within kMaxJpegPasses visits per block of its picture, and
// kMaxJpegFullPasses full ones; other files pass.
bool jpegWorkFits(std::span<const uint8_t> bytes);

} // namespace qx::image
