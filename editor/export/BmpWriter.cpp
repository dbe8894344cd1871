// Our own writer of uncompressed Windows bitmaps: a grey image as a 24-bit BMP with R = G = B.
#include "editor/export/BmpWriter.h"

#include "runtime/BinaryRecord.h"
#include "runtime/Errors.h"

namespace BmpWriter {

namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr int32_t kPixelsPerMetre = 2835; // 72 dots per inch

} // namespace

std::vector<uint8_t> GreyImage(int32_t width, int32_t height, const std::vector<uint8_t>& grey)
{
    // The 32767 limit keeps every size below in 32 bits: a row is at most 98,304 bytes, and 98,304
    // × 32,767 + 54 is under 2^32.
    if (width < 1 || height < 1 || width > 32767 || height > 32767 ||
        grey.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
        throw rt::RangeError("a grey image needs width * height values");
    }
    // Rounds 3 bytes a pixel up to a multiple of 4: width 5 gives 15, then (15 + 3) & ~3 = 16.
    const uint32_t rowBytes = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
    const uint32_t imageBytes = rowBytes * static_cast<uint32_t>(height);
    const uint32_t offset = kFileHeaderSize + kInfoHeaderSize;
    rt::BinaryWriter out;
    out.reserve(offset + imageBytes);
    out.writeU8('B');
    out.writeU8('M');
    // The file size field: both headers plus the pixel rows.
    out.writeU32(offset + imageBytes);
    // Two reserved 16-bit fields, written as one zero.
    out.writeU32(0);
    out.writeU32(offset);
    out.writeU32(kInfoHeaderSize);
    out.writeI32(width);
    out.writeI32(height); // positive: the last row of the image comes first
    // One plane and 24 bits a pixel.
    out.writeU16(1);
    out.writeU16(24);
    out.writeU32(0); // uncompressed
    out.writeU32(imageBytes);
    out.writeI32(kPixelsPerMetre);
    out.writeI32(kPixelsPerMetre);
    // No palette colours and no count of important ones.
    out.writeU32(0);
    out.writeU32(0);
    // Walks the input rows from the last to the first, as the positive height requires.
    for (int32_t y = height - 1; y >= 0; --y) {
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t g = grey[row + static_cast<size_t>(x)];
            out.writeU8(g);
            out.writeU8(g);
            out.writeU8(g);
        }
        for (uint32_t pad = static_cast<uint32_t>(width) * 3; pad < rowBytes; ++pad) out.writeU8(0);
    }
    return std::move(out.bytes());
}

} // namespace BmpWriter
