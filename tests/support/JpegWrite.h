// JPEG files made by libjpeg-turbo's own encoder for fixtures: baseline or progressive, colour, grey or CMYK,
// at a quality or with a table of one value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

// jpeglib.h uses size_t and FILE without including their headers.
#include <jpeglib.h>

namespace qxtest {

struct JpegOptions {
    int width = 0, height = 0;
    int components = 3; // 1 grey, 3 RGB, 4 CMYK (written with Adobe's marker)
    int quality = 90;
    bool progressive = false;
    bool subsample = false; // colour at half resolution both ways, as most photographs
    int restartRows = 0;    // a restart marker every this many rows of blocks
};

// `samples` holds width x height pixels of `components` bytes each, rows from the top.
inline std::vector<uint8_t> writeJpeg(const JpegOptions& o, const std::vector<uint8_t>& samples)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = JDIMENSION(o.width);
    cinfo.image_height = JDIMENSION(o.height);
    cinfo.input_components = o.components;
    cinfo.in_color_space = o.components == 1 ? JCS_GRAYSCALE : o.components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, o.quality, TRUE);
    if (o.components == 3) {
        const int factor = o.subsample ? 2 : 1;
        cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = factor;
        for (int c = 1; c < 3; ++c)
            cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    }
    if (o.progressive) jpeg_simple_progression(&cinfo);
    cinfo.restart_in_rows = o.restartRows;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        auto* row = const_cast<JSAMPROW>(samples.data() + size_t(cinfo.next_scanline) * size_t(o.width * o.components));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> file(out, out + size);
    std::free(out);
    return file;
}

// A side x side colour JPEG of smooth gradients, as a photograph's texture would be: red across, green
// down, blue along the diagonal, a step each `step` pixels; small for its size.
inline std::vector<uint8_t> smoothJpeg(int side, int step, int quality)
{
    std::vector<uint8_t> rgb(size_t(side) * size_t(side) * 3);
    for (size_t y = 0; y < size_t(side); ++y)
        for (size_t x = 0; x < size_t(side); ++x) {
            uint8_t* p = &rgb[(y * size_t(side) + x) * 3];
            p[0] = uint8_t(x / size_t(step));
            p[1] = uint8_t(y / size_t(step));
            p[2] = uint8_t((x + y) / size_t(2 * step));
        }
    return writeJpeg({side, side, 3, quality, false, true, 0}, rgb);
}

} // namespace qxtest
