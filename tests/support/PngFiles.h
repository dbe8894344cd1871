// PNG files made chunk by chunk for the readers' tests and benches: any header, any chunks, and the three
// files whose headers declare far more than their data can make.
#pragma once

#include "tests/support/OneColourPng.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qxtest {

struct PngHeader {
    uint32_t width = 0, height = 0;
    uint8_t depth = 8, colourType = 0, interlace = 0;
};

// A chunk as it stands in the file: its type and data (its length and sum are written for it).
struct PngChunk {
    const char* type;
    std::vector<uint8_t> data;
};

inline std::vector<uint8_t> pngFile(const PngHeader& h, const std::vector<PngChunk>& chunks)
{
    using onecolour::be32;
    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    be32(header, h.width);
    be32(header, h.height);
    header.insert(header.end(), {h.depth, h.colourType, 0, 0, h.interlace});
    onecolour::chunk(file, "IHDR", header);
    for (const PngChunk& c : chunks) onecolour::chunk(file, c.type, c.data);
    return file;
}

// `n` bytes that start a zlib stream's one stored block (header, block header, its length twice), then
// bytes of the first row: a real picture's data, cut short.
inline std::vector<uint8_t> storedStart(size_t n)
{
    std::vector<uint8_t> z = {0x78, 0x01, 0x00, 0xFF, 0xFF, 0x00, 0x00};
    for (size_t i = 0; z.size() < n; ++i) z.push_back(uint8_t(i == 0 ? 0 : 0x20 + 7 * i));
    z.resize(n);
    return z;
}

struct NamedPng {
    std::string what;
    std::vector<uint8_t> file;
};

// A tester's three files: 143 bytes declaring 4096 x 4096 RGBA, 128 bytes declaring 8192 x 4096 grey and 88
// bytes declaring 16384 x 2047 palette indices of 4 bits, each with a few dozen bytes of image data.
inline std::vector<NamedPng> shortDataPngs()
{
    const std::vector<uint8_t> twoColours = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
    return {
        {"4096 x 4096 RGBA", pngFile({4096, 4096, 8, 6, 0}, {{"IDAT", storedStart(86)}, {"IEND", {}}})},
        {"8192 x 4096 grey", pngFile({8192, 4096, 8, 0, 0}, {{"IDAT", storedStart(71)}, {"IEND", {}}})},
        {"16384 x 2047 palette of 4 bits",
         pngFile({16384, 2047, 4, 3, 0}, {{"PLTE", twoColours}, {"IDAT", storedStart(13)}, {"IEND", {}}})},
    };
}

} // namespace qxtest
