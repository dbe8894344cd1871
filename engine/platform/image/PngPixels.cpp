// PngPixels: the libpng read from memory, its transforms to BGRA bytes and its allocations in the budget.
#include "engine/platform/image/PngPixels.h"

#include "engine/core/LargeBlocks.h"
#include "engine/platform/image/DecodeLimits.h"

#include <png.h>

#include <bit>
#include <csetjmp>
#include <cstdint>
#include <cstring>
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

// The header, and the transforms that make every row width x 4 bytes of B, G, R, A. Nothing before the
// setjmp may need destroying: a failure comes back through it.
bool readHeader(png_structp png, png_infop info)
{
    if (setjmp(png_jmpbuf(png))) return false;
    // Files whose sums are wrong loaded before (the earlier decoder never checked them); they still do.
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    // Every chunk but the header, palette, transparency, data and end ones is passed over by its length:
    // text and profiles would be inflated for nothing (none of them changes the pixels made here).
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return png_get_rowbytes(png, info) == size_t(png_get_image_width(png, info)) * 4;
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
    const auto be32 = [&](size_t at) {
        return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
    };
    const uint32_t w = be32(16), h = be32(20);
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
    if (!readHeader(read.png(), read.info())) return std::nullopt;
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
    return img;
}

} // namespace qx::image
