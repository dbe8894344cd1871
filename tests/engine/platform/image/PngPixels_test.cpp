// PNG pixels: every colour type and depth comes out as 8-bit ARGB, and a broken file is refused.
#include "engine/platform/image/DecodeLimits.h"
#include "engine/platform/image/Image.h"
#include "tests/support/OneColourPng.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace qx::image;
using Bytes = std::vector<uint8_t>;

// The rows (each its filter byte and its bytes) in one stored deflate block, with their zlib header and sum.
Bytes stored(const Bytes& rows)
{
    Bytes z = {0x78, 0x01, 0x01};
    const auto n = static_cast<uint16_t>(rows.size());
    z.insert(z.end(), {uint8_t(n), uint8_t(n >> 8), uint8_t(~n), uint8_t(~n >> 8)});
    z.insert(z.end(), rows.begin(), rows.end());
    uint32_t a = 1, b = 0;
    for (uint8_t v : rows) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    qxtest::onecolour::be32(z, (b << 16) | a);
    return z;
}

struct PngParts {
    uint32_t width = 3, height = 2;
    uint8_t depth = 8, colourType = 0, interlace = 0;
    Bytes palette, transparency, rows;
};

Bytes png(const PngParts& p)
{
    using qxtest::onecolour::be32;
    using qxtest::onecolour::chunk;
    Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    be32(header, p.width);
    be32(header, p.height);
    header.insert(header.end(), {p.depth, p.colourType, 0, 0, p.interlace});
    chunk(file, "IHDR", header);
    if (!p.palette.empty()) chunk(file, "PLTE", p.palette);
    if (!p.transparency.empty()) chunk(file, "tRNS", p.transparency);
    chunk(file, "IDAT", stored(p.rows));
    chunk(file, "IEND", {});
    return file;
}

struct Case {
    const char* what;
    PngParts parts;
    std::vector<uint32_t> argb; // 3 x 2, row by row
};

TEST(PngPixels, EveryKindOfPixelBecomesEightBitArgb)
{
    const Case cases[] = {
        {"RGB",
         {3, 2, 8, 2, 0, {}, {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 10, 11, 12, 13, 14, 15, 16, 17, 18}},
         {0xFF010203, 0xFF040506, 0xFF070809, 0xFF0A0B0C, 0xFF0D0E0F, 0xFF101112}},
        {"RGBA",
         {3, 2, 8, 6, 0, {}, {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}},
         {0x04010203, 0x08050607, 0x0C090A0B, 0x100D0E0F, 0x14111213, 0x18151617}},
        {"RGB of 16 bits keeps the high bytes",
         {3, 2, 16, 2, 0, {}, {},
          {0, 0x11, 1, 0x22, 2, 0x33, 3, 0x44, 4, 0x55, 5, 0x66, 6, 0x77, 7, 0x88, 8, 0x99, 9,
           0, 0xA1, 1, 0xA2, 2, 0xA3, 3, 0xA4, 4, 0xA5, 5, 0xA6, 6, 0xA7, 7, 0xA8, 8, 0xA9, 9}},
         {0xFF112233, 0xFF445566, 0xFF778899, 0xFFA1A2A3, 0xFFA4A5A6, 0xFFA7A8A9}},
        {"grey with a transparent level",
         {3, 2, 8, 0, 0, {}, {0, 0x20}, {0, 0x10, 0x20, 0x30, 0, 0x40, 0x20, 0x50}},
         {0xFF101010, 0x00202020, 0xFF303030, 0xFF404040, 0x00202020, 0xFF505050}},
        {"grey and alpha",
         {3, 2, 8, 4, 0, {}, {}, {0, 0x10, 1, 0x20, 2, 0x30, 3, 0, 0x40, 4, 0x50, 5, 0x60, 6}},
         {0x01101010, 0x02202020, 0x03303030, 0x04404040, 0x05505050, 0x06606060}},
        {"grey of 16 bits keeps the high byte", {3, 2, 16, 0, 0, {}, {}, {0, 0x12, 0xAB, 0x34, 0xCD, 0x56, 0xEF, 0, 0x78, 1, 0x9A, 2, 0xBC, 3}},
         {0xFF121212, 0xFF343434, 0xFF565656, 0xFF787878, 0xFF9A9A9A, 0xFFBCBCBC}},
        {"grey of one bit spreads to the full range", {3, 2, 1, 0, 0, {}, {}, {0, 0xA0, 0, 0x40}},
         {0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0xFF000000}},
        {"palette of 4 bits with transparency for its first entries",
         {3, 2, 4, 3, 0, {0x11, 0x12, 0x13, 0x21, 0x22, 0x23, 0x31, 0x32, 0x33}, {0x00, 0x80},
          {0, 0x01, 0x20, 0, 0x21, 0x00}},
         {0x00111213, 0x80212223, 0xFF313233, 0xFF313233, 0x80212223, 0x00111213}},
        {"interlaced RGB",
         {3, 2, 8, 2, 1, {}, {},
          // The passes that hold pixels of 3 x 2: (0,0); (2,0); (1,0); row 1.
          {0, 1, 2, 3, 0, 7, 8, 9, 0, 4, 5, 6, 0, 10, 11, 12, 13, 14, 15, 16, 17, 18}},
         {0xFF010203, 0xFF040506, 0xFF070809, 0xFF0A0B0C, 0xFF0D0E0F, 0xFF101112}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        const auto img = decodeImage(png(c.parts), &error);
        ASSERT_TRUE(img) << error;
        EXPECT_EQ(img->width, 3);
        EXPECT_EQ(img->height, 2);
        EXPECT_EQ(img->argb, c.argb);
    }
}

TEST(PngPixels, ABrokenFileIsRefused)
{
    const PngParts rgb{3, 2, 8, 2, 0, {}, {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 10, 11, 12, 13, 14, 15, 16, 17, 18}};
    const Bytes good = png(rgb);
    ASSERT_TRUE(decodeImage(good));
    // A wrong sum is passed over, as it always was: files that loaded before still do.
    {
        Bytes badSum = good;
        badSum[good.size() - 12 - 4] ^= 0x01; // the image data chunk's sum, before the end chunk
        const auto img = decodeImage(badSum);
        ASSERT_TRUE(img);
        EXPECT_EQ(img->argb, decodeImage(good)->argb);
    }
    // Where the image data chunk's bytes are: after the signature and the header chunk.
    const size_t data = 8 + 25 + 8;
    Bytes cutInData(good.begin(), good.begin() + std::ptrdiff_t(data + 12));
    Bytes noEnd(good.begin(), good.end() - 12);
    Bytes shortRows = png({3, 2, 8, 2, 0, {}, {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}});
    Bytes longLength = good;
    longLength[data - 8] = 0x7F; // the image data chunk claims about 2 GB
    PngParts missingPalette = rgb;
    missingPalette.colourType = 3;
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"cut inside the image data", cutInData},
        {"no end chunk", noEnd},
        {"fewer rows than the header declares", shortRows},
        {"a chunk length past the end of the file", longLength},
        {"palette pixels with no palette", png(missingPalette)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(decodeImage(c.file, &error));
        EXPECT_EQ(error, "unrecognised or broken image");
    }
}

// Palette pixels of each depth (3 x 2, one row of packed indices each) whose last pixel takes the palette's
// last entry, then one past it: the first decodes, the second names no colour of the file and is refused,
// interlaced or not.
TEST(PngPixels, AnIndexPastThePaletteIsRefused)
{
    const Bytes palette = {0x11, 0x12, 0x13, 0x21, 0x22, 0x23, 0x31, 0x32, 0x33};
    const uint32_t words[] = {0xFF111213, 0xFF212223, 0xFF313233};
    for (const uint8_t depth : {1, 2, 4, 8})
        for (const uint8_t interlace : {0, 1})
            for (const uint8_t past : {0, 1}) {
                SCOPED_TRACE(std::to_string(depth) + " bits" + (interlace ? ", interlaced" : "") + (past ? ", past" : ""));
                // One bit holds two indices: a palette of one entry; the others have three.
                const size_t entries = depth == 1 ? 1 : 3;
                const uint8_t index[6] = {0, uint8_t(entries - 1), 0, uint8_t(entries > 1 ? 1 : 0), 0, uint8_t(entries - 1 + past)};
                std::vector<Bytes> rows(2);
                for (int y = 0; y < 2; ++y) {
                    Bytes row((3 * depth + 7) / 8, 0);
                    for (int x = 0; x < 3; ++x)
                        row[size_t(x * depth / 8)] |= uint8_t(index[3 * y + x] << (8 - depth - x * depth % 8));
                    rows[size_t(y)] = row;
                }
                PngParts parts{3, 2, depth, 3, interlace, Bytes(palette.begin(), palette.begin() + std::ptrdiff_t(3 * entries)), {}, {}};
                if (!interlace) {
                    for (const Bytes& row : rows) {
                        parts.rows.push_back(0);
                        parts.rows.insert(parts.rows.end(), row.begin(), row.end());
                    }
                } else {
                    // The passes that hold pixels of 3 x 2: (0,0); (2,0); (1,0); row 1.
                    const auto one = [&](int x, int y) { return uint8_t(index[3 * y + x] << (8 - depth)); };
                    parts.rows = {0, one(0, 0), 0, one(2, 0), 0, one(1, 0), 0};
                    parts.rows.insert(parts.rows.end(), rows[1].begin(), rows[1].end());
                }
                std::string error;
                const auto img = decodeImage(png(parts), &error);
                if (past) {
                    EXPECT_FALSE(img);
                    EXPECT_EQ(error, "unrecognised or broken image");
                    continue;
                }
                ASSERT_TRUE(img) << error;
                for (int i = 0; i < 6; ++i) EXPECT_EQ(img->argb[size_t(i)], words[index[i]]) << i;
            }
}

// A zlib stream of n copies of one byte: the byte, then copies of the byte before, 258 at a time.
Bytes manyOf(uint8_t byte, uint32_t n)
{
    using namespace qxtest::onecolour;
    BitWriter bits;
    bits.bits(1, 1); // the last block
    bits.bits(1, 2); // fixed codes
    symbol(bits, byte);
    for (uint32_t left = n - 1; left > 0;) {
        const uint32_t run = left > 258 ? (left - 258 >= 3 || left == 258 ? 258 : left - 3) : left;
        if (run >= 3) {
            repeatLast(bits, run);
        } else {
            for (uint32_t i = 0; i < run; ++i) symbol(bits, byte);
        }
        left -= run;
    }
    symbol(bits, 256);
    Bytes z = {0x78, 0x01};
    const Bytes deflated = bits.finish();
    z.insert(z.end(), deflated.begin(), deflated.end());
    uint64_t a = 1, b = 0;
    for (uint32_t i = 0; i < n; ++i) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    qxtest::onecolour::be32(z, uint32_t((b << 16) | a));
    return z;
}

// Text chunks are passed over: 64 compressed ones of a megabyte each in a file of a few hundred kilobytes
// would make libpng inflate 64 MB for a picture of one pixel.
TEST(PngPixels, CompressedTextIsNotInflated)
{
    const Bytes text = manyOf('a', 1u << 20);
    Bytes compressed = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
    compressed.insert(compressed.end(), text.begin(), text.end());
    Bytes international = {'T', 'i', 't', 'l', 'e', 0, 1, 0, 'e', 'n', 0, 0};
    international.insert(international.end(), text.begin(), text.end());
    PngParts onePixel{1, 1, 8, 2, 0, {}, {}, {0, 0x12, 0x34, 0x56}};
    // Half of them before the image data, half after it.
    const Bytes plain = png(onePixel);
    const auto data = plain.begin() + 8 + 25, end = plain.end() - 12;
    Bytes file(plain.begin(), data);
    for (int i = 0; i < 64; ++i) {
        if (i == 32) file.insert(file.end(), data, end);
        qxtest::onecolour::chunk(file, i % 2 == 0 ? "zTXt" : "iTXt", i % 2 == 0 ? compressed : international);
    }
    file.insert(file.end(), end, plain.end());
    ASSERT_LT(file.size(), 1u << 20);
    const uint64_t before = DecodeBudget::allocated();
    std::string error;
    const auto img = decodeImage(file, &error);
    const uint64_t allocated = DecodeBudget::allocated() - before;
    ASSERT_TRUE(img) << error;
    EXPECT_EQ(img->argb, std::vector<uint32_t>{0xFF123456u});
    EXPECT_LT(allocated, uint64_t(1) << 20) << "libpng allocated this much for a picture of one pixel";
}

} // namespace
