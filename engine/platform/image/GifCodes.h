// GifCodes: the work a GIF's first picture asks of its decoder, found by a walk over its codes before decoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace qx::image {

// A real file's codes write each pixel once; a file that keeps naming its longest strings (thousands of
// pixels each) far past its picture is damaged, and is refused before decoding. Twice as many pixels as
// its picture holds, and a table's worth more, are taken.
inline constexpr uint64_t kMaxGifPasses = 2;
inline constexpr uint64_t kGifSlack = 4096;

struct GifWork {
    uint64_t picturePixels = 0; // of the first image
    uint64_t codePixels = 0;    // pixels its codes write, strings and all
    // Where the bytes that carry the picture lie: the header with its colour table ends at headerEnd; the
    // first image's descriptor, colour table and data sub-blocks run from imageStart to imageEnd.
    size_t headerEnd = 0;
    size_t imageStart = 0, imageEnd = 0;
};

// Walks a GIF's blocks to its first image, skipping each extension's sub-blocks as giflib does, and follows
// its codes, counting their strings' lengths. A file that is no GIF, or whose codes the decoder would refuse, stops the walk there.
GifWork gifWork(std::span<const uint8_t> bytes);

// Whether a GIF's first image writes no more than kMaxGifPasses times its pixels and kGifSlack; other
// files pass.
bool gifWorkFits(std::span<const uint8_t> bytes);

} // namespace qx::image
