// JpegPixels: libjpeg-turbo's decode from memory, its error manager and limits, rows written as BGRA.
#include "engine/platform/image/JpegPixels.h"

#include "engine/core/LargeBlocks.h"

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <limits>
#include <vector>

// jpeglib.h uses size_t and FILE without including their headers.
#include <jpeglib.h>

namespace qx::image {

static_assert(std::endian::native == std::endian::little, "BGRA bytes are the packed ARGB word");

struct JpegPixels::State {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    jpeg_progress_mgr progress{};
    std::jmp_buf failed{};
    uint32_t scansMost = 0;
    bool created = false;
};

namespace {

JpegPixels::State& stateOf(j_common_ptr cinfo)
{
    return *static_cast<JpegPixels::State*>(cinfo->client_data);
}

// An error leaves libjpeg's state for jpeg_destroy alone: back to the call that started the step.
[[noreturn]] void fail(j_common_ptr cinfo)
{
    std::longjmp(stateOf(cinfo).failed, 1);
}

// The refusal is the caller's; libjpeg's own text would only go to the standard error.
void quiet(j_common_ptr, int) {}

// Called before each piece of input is taken: a scan past those the marker walk counted ends the decode,
// so the decoder's work is what was bounded before it started.
void watchScans(j_common_ptr cinfo)
{
    auto* decompress = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (uint32_t(decompress->input_scan_number) > stateOf(cinfo).scansMost) fail(cinfo);
}

bool readHeader(JpegPixels::State& s, std::span<const uint8_t> bytes)
{
    if (setjmp(s.failed)) return false;
    s.created = true; // a structure half made is destroyed as well
    jpeg_create_decompress(&s.cinfo);
    jpeg_mem_src(&s.cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    // Application segments and comments are passed over by their length; none is kept.
    return jpeg_read_header(&s.cinfo, TRUE) == JPEG_HEADER_OK;
}

bool inks(J_COLOR_SPACE space)
{
    return space == JCS_CMYK || space == JCS_YCCK;
}

bool start(JpegPixels::State& s, long memoryMost)
{
    if (setjmp(s.failed)) return false;
    s.cinfo.mem->max_memory_to_use = memoryMost;
    s.cinfo.out_color_space = inks(s.cinfo.jpeg_color_space) ? JCS_CMYK : JCS_EXT_BGRA;
    s.cinfo.dct_method = JDCT_ISLOW;
    s.cinfo.do_fancy_upsampling = TRUE;
    jpeg_start_decompress(&s.cinfo);
    return s.cinfo.output_components == 4;
}

bool readRows(JpegPixels::State& s, JSAMPARRAY rows)
{
    if (setjmp(s.failed)) return false;
    while (s.cinfo.output_scanline < s.cinfo.output_height) {
        const JDIMENSION at = s.cinfo.output_scanline;
        if (jpeg_read_scanlines(&s.cinfo, rows + at, s.cinfo.output_height - at) == 0) return false;
    }
    return true;
}

// Adobe's CMYK is stored inverted: each colour is its ink value scaled by the black one.
void multiplyInks(std::vector<uint32_t>& pixels)
{
    for (uint32_t& p : pixels) {
        const uint32_t c = p & 255, m = (p >> 8) & 255, y = (p >> 16) & 255, k = p >> 24;
        const auto scaled = [k](uint32_t v) { return (v * k + 127) / 255; };
        p = 0xFF000000u | (scaled(c) << 16) | (scaled(m) << 8) | scaled(y);
    }
}

} // namespace

bool isJpeg(std::span<const uint8_t> bytes)
{
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

JpegPixels::JpegPixels(std::span<const uint8_t> bytes)
    : state_(std::make_unique<State>())
{
    State& s = *state_;
    s.cinfo.err = jpeg_std_error(&s.errors);
    s.errors.error_exit = fail;
    s.errors.emit_message = quiet;
    s.cinfo.client_data = &s;
    s.progress.progress_monitor = watchScans;
    headerRead_ = isJpeg(bytes) && readHeader(s, bytes);
}

JpegPixels::~JpegPixels()
{
    if (state_->created) jpeg_destroy_decompress(&state_->cinfo);
}

int32_t JpegPixels::width() const
{
    return headerRead_ ? static_cast<int32_t>(state_->cinfo.image_width) : 0;
}

int32_t JpegPixels::height() const
{
    return headerRead_ ? static_cast<int32_t>(state_->cinfo.image_height) : 0;
}

std::optional<Image> JpegPixels::pixels(uint32_t scansMost, uint64_t memoryMost)
{
    if (!headerRead_ || width() <= 0 || height() <= 0 || width() > kMaxImageSide || height() > kMaxImageSide)
        return std::nullopt;
    State& s = *state_;
    s.scansMost = scansMost;
    s.cinfo.progress = &s.progress;
    // Zero is libjpeg's "no limit": a decode allowed nothing is allowed a byte.
    const auto memory = static_cast<long>(std::min<uint64_t>(std::max<uint64_t>(memoryMost, 1),
                                                             uint64_t(std::numeric_limits<long>::max())));
    if (!start(s, memory)) return std::nullopt;
    if (s.cinfo.output_width != JDIMENSION(width()) || s.cinfo.output_height != JDIMENSION(height())) return std::nullopt;
    Image img{width(), height(), {}};
    const size_t count = size_t(img.width) * size_t(img.height);
    reserveLarge(img.argb, count);
    img.argb.resize(count);
    std::vector<JSAMPROW> rows(static_cast<size_t>(img.height));
    for (size_t y = 0; y < rows.size(); ++y)
        rows[y] = reinterpret_cast<JSAMPROW>(img.argb.data() + y * size_t(img.width));
    if (!readRows(s, rows.data())) return std::nullopt;
    if (s.cinfo.out_color_space == JCS_CMYK) multiplyInks(img.argb);
    return img;
}

} // namespace qx::image
