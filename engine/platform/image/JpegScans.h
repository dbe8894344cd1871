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
    uint32_t components = 0;          // of the frame; none when the walk found no frame it reads
    uint32_t componentsWithoutDc = 0; // components no scan gives the DC coefficients of
    uint32_t shortScans = 0;          // first DC scans whose coded bytes cannot code the blocks they cover
};

// Counts over the marker walk (walkJpegMarkers) the blocks of the file's first frame and of each of its
// scans. A walk that finds no frame gives no blocks: the decoder refuses the file.
JpegWork jpegWork(std::span<const uint8_t> bytes);

// Whether the scans of a JPEG file stay within kMaxJpegPasses visits per block of its picture, and
// kMaxJpegFullPasses full ones; other files pass.
bool jpegWorkFits(const JpegWork& work);
bool jpegWorkFits(std::span<const uint8_t> bytes);

// Whether the file's bytes can make the picture its frame declares: every component gets its DC
// coefficients from a scan, and each scan that first gives some component its DC coefficients holds in
// its coded bytes the fewest bits its blocks can be coded in (a Huffman code is at least one bit: a block
// of a sequential scan needs its DC difference and at least one AC symbol, two bits; of a progressive first
// DC scan one bit). Later scans are bounded by their work alone: a progressive AC scan can pass over
// 32,767 blocks with one code. A picture its bytes cannot fill is refused before anything of
// its size is allocated. Only Huffman-coded frames (baseline, extended, progressive) are taken: an
// arithmetic-coded one can code a block in less than a bit.
bool jpegBytesFillPicture(const JpegWork& work);

} // namespace qx::image
