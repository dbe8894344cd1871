// GifPixels: the walk to a GIF's first image that bounds its codes, and its decode through giflib.
#include "engine/platform/image/GifPixels.h"

#include "engine/platform/image/ByteOrder.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace qx::image {

namespace gifreader {

size_t colourTableBytes(uint8_t flags)
{
    return (flags & 0x80) != 0 ? size_t(3) << ((flags & 7) + 1) : 0;
}

// From a chain of data sub-blocks at `at`: where it ends (after its empty block, or at the end of the
// file) and the data bytes it holds.
size_t subBlocks(std::span<const uint8_t> b, size_t at, uint64_t* data = nullptr)
{
    while (at < b.size()) {
        const size_t n = b[at];
        at += 1 + n;
        if (n == 0) break;
        if (data != nullptr) *data += std::min(n, b.size() - std::min(b.size(), at - n));
    }
    return std::min(at, b.size());
}

// The first image's descriptor at `at`, its frame's pixels and the most its codes can write, or nothing
// when the file has no image before its end, its trailer or a block no decoder knows.
struct FirstImage {
    uint64_t framePixels = 0, codesMost = 0;
};

std::optional<FirstImage> firstImage(std::span<const uint8_t> b)
{
    size_t at = 13 + colourTableBytes(b[10]);
    while (at < b.size()) {
        if (b[at] == 0x21) {
            at = subBlocks(b, at + 2);
            continue;
        }
        if (b[at] != 0x2C || at + 11 > b.size()) return std::nullopt;
        FirstImage image;
        image.framePixels = uint64_t(le16(b, at + 5)) * le16(b, at + 7);
        const size_t codeSize = at + 10 + colourTableBytes(b[at + 9]);
        // No colour table holds more than 8 bits of index, and giflib refuses larger code sizes.
        if (codeSize >= b.size() || b[codeSize] > kGifLargestCodeSize) return std::nullopt;
        uint64_t data = 0;
        subBlocks(b, codeSize + 1, &data);
        image.codesMost = lzwPixelsMost(data * 8, b[codeSize]);
        return image;
    }
    return std::nullopt;
}

struct Source {
    std::span<const uint8_t> bytes;
    size_t at = 0;
};

int readBytes(GifFileType* gif, GifByteType* out, int count)
{
    auto* source = static_cast<Source*>(gif->UserData);
    const size_t n = std::min(size_t(std::max(count, 0)), source->bytes.size() - source->at);
    std::memcpy(out, source->bytes.data() + source->at, n);
    source->at += n;
    return int(n);
}

struct CloseGif {
    void operator()(GifFileType* gif) const
    {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using GifFile = std::unique_ptr<GifFileType, CloseGif>;

// Reads an extension's sub-blocks; a graphic control extension's first, of 4 bytes, sets the transparent
// index (or none). False when the file breaks.
bool readExtension(GifFileType* gif, int& transparent)
{
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
    if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] == 4)
        transparent = (block[1] & 1) != 0 ? int(block[4]) : -1;
    while (block != nullptr)
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
    return true;
}

uint32_t opaque(const GifColorType& c)
{
    return 0xFF000000u | (uint32_t(c.Red) << 16) | (uint32_t(c.Green) << 8) | uint32_t(c.Blue);
}

// What the screen holds where the image draws nothing.
uint32_t background(const GifFileType* gif)
{
    const int index = gif->SBackGroundColor;
    if (index <= 0) return 0;
    const ColorMapObject* global = gif->SColorMap;
    if (global == nullptr || index >= global->ColorCount) return 0xFF000000u;
    return opaque(global->Colors[index]);
}

// The rows of the image in the order the file stores them: interlaced files in four passes.
std::vector<int> rowOrder(int height, bool interlaced)
{
    std::vector<int> rows;
    rows.reserve(size_t(height));
    if (!interlaced) {
        for (int y = 0; y < height; ++y) rows.push_back(y);
        return rows;
    }
    constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = kStart[pass]; y < height; y += kStep[pass]) rows.push_back(y);
    return rows;
}

// Draws the image just described on the screen; rows after a break in the codes keep the background.
std::optional<Image> drawImage(GifFileType* gif, const PictureSize& size, int transparent)
{
    const GifImageDesc& d = gif->Image;
    if (d.Left < 0 || d.Top < 0 || d.Width < 0 || d.Height < 0 || d.Left + d.Width > size.width ||
        d.Top + d.Height > size.height)
        return std::nullopt;
    const ColorMapObject* map = d.ColorMap != nullptr ? d.ColorMap : gif->SColorMap;
    if (map == nullptr) return std::nullopt;
    Image img{size.width, size.height, picturePixels(size)};
    std::fill(img.argb.begin(), img.argb.end(), background(gif));
    std::vector<GifPixelType> line(size_t(std::max(d.Width, 1)));
    for (const int y : rowOrder(d.Width > 0 ? d.Height : 0, d.Interlace)) {
        if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR) break;
        uint32_t* out = img.argb.data() + size_t(d.Top + y) * size_t(size.width) + size_t(d.Left);
        for (int x = 0; x < d.Width; ++x) {
            const int index = line[size_t(x)];
            if (index == transparent) {
                out[x] = 0;
            } else if (index < map->ColorCount) {
                out[x] = opaque(map->Colors[index]);
            } else {
                return std::nullopt;
            }
        }
    }
    return img;
}

} // namespace gifreader

bool isGif(std::span<const uint8_t> bytes)
{
    return bytes.size() >= 6 && (std::memcmp(bytes.data(), "GIF87a", 6) == 0 || std::memcmp(bytes.data(), "GIF89a", 6) == 0);
}

uint64_t lzwPixelsMost(uint64_t codeBits, uint32_t codeSize)
{
    // No string is longer than the table's 4096 entries.
    constexpr uint64_t kLongest = 4096, kWidest = 12, kLastCount = 4097;
    // Codes that never clear write the most; a clear and a few narrow codes after it, in bits a wider code
    // would need, write at most 6 pixels more (found for every budget up to 15 KB of codes; past that a
    // 12-bit code writes thousands).
    constexpr uint64_t kAfterClear = 8;
    if (codeSize > kGifLargestCodeSize) return 0;
    // The decoder's count of codes starts past the clear and end codes; each code read moves it on, and the
    // width grows by a bit once it passes what the width holds.
    uint64_t width = codeSize + 1, count = (uint64_t(1) << codeSize) + 2, pixels = 0, codes = 0;
    while (width < kWidest || codes < kLongest) {
        if (codeBits < width) return pixels + kAfterClear;
        codeBits -= width;
        pixels += std::min(++codes, kLongest);
        if (count < kLastCount && ++count > (uint64_t(1) << width) && width < kWidest) ++width;
    }
    return pixels + codeBits / kWidest * kLongest + kAfterClear;
}

std::optional<PictureSize> gifSize(std::span<const uint8_t> bytes)
{
    if (!isGif(bytes) || bytes.size() < 13) return std::nullopt;
    const auto image = gifreader::firstImage(bytes);
    if (!image) return std::nullopt;
    PictureSize size{int32_t(le16(bytes, 6)), int32_t(le16(bytes, 8)), 0};
    const uint64_t around = size.pixels() - std::min(size.pixels(), image->framePixels);
    size.canMake = image->codesMost + std::min(around, kGifScreenSlack);
    return size;
}

std::optional<Image> decodeGif(std::span<const uint8_t> bytes)
{
    const auto size = gifSize(bytes);
    if (!size || !size->decodable()) return std::nullopt;
    gifreader::Source source{bytes};
    int error = 0;
    const gifreader::GifFile gif(DGifOpen(&source, gifreader::readBytes, &error));
    if (!gif) return std::nullopt;
    int transparent = -1;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return std::nullopt;
        if (type == EXTENSION_RECORD_TYPE) {
            if (!gifreader::readExtension(gif.get(), transparent)) return std::nullopt;
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(gif.get()) == GIF_ERROR) return std::nullopt;
        return gifreader::drawImage(gif.get(), *size, transparent);
    }
}

} // namespace qx::image
