// PngData: the rows a PNG's header declares, from its fields, and the image data chunks that carry them.
#include "engine/platform/image/PngData.h"

#include "engine/platform/image/ByteOrder.h"
#include "engine/platform/image/PngPixels.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace qx::image {

namespace pngdata {

// The header chunk's data follows the signature and the chunk's length and type.
constexpr size_t kHeaderAt = 16;
constexpr size_t kHeaderEnd = kHeaderAt + 13;

// Samples a pixel of each colour type: grey, -, RGB, palette index, grey and alpha, -, RGBA.
uint64_t samplesOf(uint8_t colourType)
{
    constexpr std::array<uint64_t, 7> kSamples = {1, 1, 3, 1, 2, 1, 4};
    return colourType < kSamples.size() ? kSamples[colourType] : 1;
}

constexpr uint64_t kMost = std::numeric_limits<uint64_t>::max();

// Rows of `width` pixels of `bits` bits, each with its filter byte; none when either side is empty. The
// sides are those of a header (32 bits each), so only the product of the two can pass 64 bits.
uint64_t rowsBytes(uint64_t width, uint64_t height, uint64_t bits)
{
    if (width == 0 || height == 0) return 0;
    const uint64_t row = 1 + (width * bits + 7) / 8;
    return row > kMost / height ? kMost : row * height;
}

struct Pass {
    uint64_t x, y, dx, dy;
};

// Each Adam7 pass takes the pixels from (x, y) every dx columns and dy rows.
constexpr std::array<Pass, 7> kAdam7 = {{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4},
                                         {1, 0, 2, 2}, {0, 1, 1, 2}}};

uint64_t neededBytes(std::span<const uint8_t> b)
{
    const uint64_t width = be32(b, kHeaderAt), height = be32(b, kHeaderAt + 4);
    const uint64_t bits = uint64_t(b[kHeaderAt + 8]) * samplesOf(b[kHeaderAt + 9]);
    if (b[kHeaderAt + 12] != 1) return rowsBytes(width, height, bits);
    uint64_t total = 0;
    for (const Pass& p : kAdam7) {
        const uint64_t w = width > p.x ? (width - p.x + p.dx - 1) / p.dx : 0;
        const uint64_t h = height > p.y ? (height - p.y + p.dy - 1) / p.dy : 0;
        total += std::min(rowsBytes(w, h, bits), kMost - total);
    }
    return total;
}

// The data bytes of the first run of image data chunks, cut at the end of the bytes.
uint64_t dataBytes(std::span<const uint8_t> b)
{
    uint64_t total = 0;
    bool inRun = false;
    for (size_t at = 8; at + 8 <= b.size();) {
        const uint64_t length = be32(b, at), left = b.size() - at - 8;
        const uint8_t* type = b.data() + at + 4;
        if (std::memcmp(type, "IDAT", 4) == 0) {
            inRun = true;
            total += std::min(length, left);
        } else if (inRun || std::memcmp(type, "IEND", 4) == 0) {
            break;
        }
        if (length + 4 > left) break;
        at += size_t(12 + length);
    }
    return total;
}

} // namespace pngdata

PngData pngData(std::span<const uint8_t> bytes)
{
    if (!isPng(bytes) || bytes.size() < pngdata::kHeaderEnd || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0)
        return {};
    return {pngdata::neededBytes(bytes), pngdata::dataBytes(bytes) * kDeflateMostPerByte};
}

bool pngDataFits(std::span<const uint8_t> bytes)
{
    const PngData data = pngData(bytes);
    return data.needed <= data.canMake;
}

} // namespace qx::image
