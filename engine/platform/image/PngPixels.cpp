// PngPixels: the libpng read from memory, its transforms to BGRA bytes and its allocations in the budget.
#include "engine/platform/image/PngPixels.h"

#include "engine/core/LargeBlocks.h"
#include "engine/platform/image/ByteOrder.h"
#include "engine/platform/image/DecodeLimits.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <bit>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace qx::image {

namespace {

static_assert(std::endian::native == std::endian::little, "BGRA bytes are the packed ARGB word");

struct Source {
    std::span<const uint8_t> bytes;
    size_t at = 0;
};

void readBytes(png_structp png, png_bytep out, size_t count)
{
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    if (count > source->bytes.size() - source->at) png_error(png, "truncated");
    std::memcpy(out, source->bytes.data() + source->at, count);
    source->at += count;
}

png_voidp allocate(png_structp, png_alloc_size_t size)
{
    return budgetMalloc(size);
}

void release(png_structp, png_voidp block)
{
    budgetFree(block);
}

// The refusal is the caller's; libpng's own text would only go to the standard error.
void fail(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void ignore(png_structp, png_const_charp) {}

// The header, and the transforms that make every row width x 4 bytes of B, G, R, A; a palette image's rows
// stay width bytes of indices, a byte each, for the palette to be looked up here. Nothing before the setjmp
// may need destroying: a failure comes back through it.
bool readHeader(png_structp png, png_infop info, bool& indexed)
{
    if (setjmp(png_jmpbuf(png))) return false;
    // Files whose sums are wrong loaded before (the earlier decoder never checked them); they still do.
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    // Every chunk but the header, palette, transparency, data and end ones is passed over by its length:
    // text and profiles would be inflated for nothing (none of them changes the pixels made here).
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_read_info(png, info);
    indexed = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE;
    if (indexed) {
        // libpng's own expansion gives black for an index past the palette's entries.
        png_set_packing(png);
    } else {
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        png_set_bgr(png);
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return png_get_rowbytes(png, info) == size_t(png_get_image_width(png, info)) * (indexed ? 1 : 4);
}

// The palette's entries as ARGB words, the transparency chunk's alpha for its first ones; nothing when the
// file has no palette.
struct Palette {
    std::array<uint32_t, 256> argb{};
    size_t entries = 0;
};

std::optional<Palette> paletteOf(png_structp png, png_infop info)
{
    png_colorp colours = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &colours, &count) == 0 || count <= 0) return std::nullopt;
    png_bytep alpha = nullptr;
    int alphas = 0;
    if (png_get_tRNS(png, info, &alpha, &alphas, nullptr) == 0) alphas = 0;
    Palette p;
    p.entries = std::min<size_t>(size_t(count), p.argb.size());
    for (size_t i = 0; i < p.entries; ++i) {
        const uint32_t a = int(i) < alphas ? alpha[i] : 0xFF;
        p.argb[i] = a << 24 | uint32_t(colours[i].red) << 16 | uint32_t(colours[i].green) << 8 | colours[i].blue;
    }
    return p;
}

// Each row's indices, its first width bytes, become its words in place, from the row's end (a word never
// overwrites an index not yet read); false when an index is past the palette's entries.
bool lookUp(Image& img, const Palette& palette)
{
    const auto w = size_t(img.width);
    for (size_t y = 0; y < size_t(img.height); ++y) {
        uint32_t* row = img.argb.data() + y * w;
        const auto* indices = reinterpret_cast<const uint8_t*>(row);
        for (size_t x = w; x-- > 0;) {
            const uint8_t index = indices[x];
            if (index >= palette.entries) return false;
            row[x] = palette.argb[index];
        }
    }
    return true;
}

bool readRows(png_structp png, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    return true;
}

// The read's two libpng structures, destroyed with it.
class PngRead {
public:
    PngRead()
        : png_(png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, fail, ignore, nullptr, allocate, release))
    {
        if (png_ != nullptr) info_ = png_create_info_struct(png_);
    }
    ~PngRead() { png_destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr, nullptr); }
    PngRead(const PngRead&) = delete;
    PngRead& operator=(const PngRead&) = delete;

    bool ready() const { return info_ != nullptr; }
    png_structp png() const { return png_; }
    png_infop info() const { return info_; }

private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

} // namespace

bool isPng(std::span<const uint8_t> bytes)
{
    return bytes.size() >= 8 && png_sig_cmp(bytes.data(), 0, 8) == 0;
}

bool pngSize(std::span<const uint8_t> bytes, int32_t& width, int32_t& height)
{
    if (!isPng(bytes) || bytes.size() < 24 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) return false;
    const uint32_t w = be32(bytes, 16), h = be32(bytes, 20);
    if (w > uint32_t(INT32_MAX) || h > uint32_t(INT32_MAX)) return false;
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    return true;
}

std::optional<Image> decodePng(std::span<const uint8_t> bytes)
{
    PngRead read;
    if (!read.ready()) return std::nullopt;
    Source source{bytes};
    png_set_read_fn(read.png(), &source, readBytes);
    bool indexed = false;
    if (!readHeader(read.png(), read.info(), indexed)) return std::nullopt;
    std::optional<Palette> palette;
    if (indexed) {
        palette = paletteOf(read.png(), read.info());
        if (!palette) return std::nullopt;
    }
    const auto width = static_cast<int32_t>(png_get_image_width(read.png(), read.info()));
    const auto height = static_cast<int32_t>(png_get_image_height(read.png(), read.info()));
    if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) return std::nullopt;
    Image img{width, height, {}};
    const size_t count = size_t(width) * size_t(height);
    reserveLarge(img.argb, count);
    img.argb.resize(count);
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (size_t y = 0; y < rows.size(); ++y)
        rows[y] = reinterpret_cast<png_bytep>(img.argb.data() + y * size_t(width));
    if (!readRows(read.png(), rows.data())) return std::nullopt;
    if (palette && !lookUp(img, *palette)) return std::nullopt;
    return img;
}

} // namespace qx::image
