// The bytes of an image file that carry its picture: comments, private chunks, extensions and what follows
// the picture are left out, so padding a file gives it the same picture bytes, and each walk's boundary
// (a stretch that ends at the end of the file, one byte past it) is cut where the decoder stops reading.
#include "engine/platform/gfx/BmpImage.h"
#include "engine/platform/image/Image.h"
#include "engine/platform/image/PictureBytes.h"
#include "tests/support/OneColourPng.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace picturebytes {
namespace {

using namespace qx::image;
using Bytes = std::vector<uint8_t>;

Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes pictureOf(const Bytes& file)
{
    const PictureBytes picture(file);
    return Bytes(picture.bytes().begin(), picture.bytes().end());
}

Bytes pngChunk(const char* type, const Bytes& data)
{
    Bytes out;
    qxtest::onecolour::chunk(out, type, data);
    return out;
}

// A 37 x 21 grey PNG split after its signature and header chunk: the rest is its data and end chunks.
struct Png {
    Bytes head, rest;
};

Png png()
{
    const Bytes whole = qxtest::oneColourPng(37, 21, 0x6b);
    const auto cut = whole.begin() + 8 + 25;
    return {Bytes(whole.begin(), cut), Bytes(cut, whole.end())};
}

// A JPEG's parts as the marker walk meets them (not a decodable picture).
const Bytes kSoi{0xFF, 0xD8}, kEoi{0xFF, 0xD9};
const Bytes kQuant{0xFF, 0xDB, 0x00, 0x06, 0x00, 0x11, 0x22, 0x33};
const Bytes kFrame{0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x03, 0x00, 0x05, 0x01, 0x01, 0x11, 0x00};
// A DC table of one code.
const Bytes kTable = [] {
    Bytes t{0xFF, 0xC4, 0x00, 0x14, 0x00, 0x01};
    t.resize(t.size() + 15, 0);
    t.push_back(0x00);
    return t;
}();
// A scan header, then coded data holding a stuffed 0xFF and a restart marker.
const Bytes kScan{0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00, 0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD3, 0x56};

Bytes segment(uint8_t marker, size_t contents, uint8_t fill)
{
    Bytes s{0xFF, marker, uint8_t((contents + 2) >> 8), uint8_t(contents + 2)};
    s.insert(s.end(), contents, fill);
    return s;
}

// A GIF of a 3 x 2 picture in four colours, with `extensions` before its image and `after` after it.
Bytes gif(const Bytes& extensions, const Bytes& after = {})
{
    const Bytes header{'G', 'I', 'F', '8', '9', 'a', 3, 0, 2, 0, 0x81, 0, 0, 0, 0, 0, 255, 0, 0, 0, 255, 0, 9, 9, 9};
    const Bytes image{0x2C, 0, 0, 0, 0, 3, 0, 2, 0, 0, 2, 3, 0x84, 0x1D, 0x05, 0};
    return join({header, extensions, image, after, {0x3B}});
}

// A 24-bit TGA header of w x h (type 2, or 10 run-length packed) and its data bytes.
Bytes tga(uint8_t type, uint16_t w, uint16_t h, size_t data)
{
    Bytes b(18, 0);
    b[0] = 3; // an identification of three bytes
    b[2] = type;
    b[12] = uint8_t(w), b[13] = uint8_t(w >> 8), b[14] = uint8_t(h), b[15] = uint8_t(h >> 8);
    b[16] = 24;
    b.insert(b.end(), {'i', 'd', '!'});
    for (size_t i = 0; i < data; ++i) b.push_back(uint8_t(i * 7));
    return b;
}

Bytes bmp(int32_t w, int32_t h)
{
    qx::gfx::SurfaceData s;
    s.width = w;
    s.height = h;
    s.format = qx::gfx::FMT_X8R8G8B8;
    s.pitch = w * 4;
    for (int32_t i = 0; i < w * h * 4; ++i) s.bytes.push_back(uint8_t(i * 13));
    return qx::gfx::BmpImage::encode(s);
}

TEST(PictureBytes, PaddingAddsNoPictureBytes)
{
    struct Case {
        const char* what;
        Bytes plain, padded;
    };
    const Png p = png();
    const Bytes aside(300, 0x5a);
    const Bytes gce{0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x02, 0x00};
    const Case cases[] = {
        {"PNG: private, text and unknown ancillary chunks, bytes after the end",
         join({p.head, p.rest}),
         join({p.head, pngChunk("prIv", aside), pngChunk("tEXt", aside), p.rest, aside})},
        {"JPEG: application and comment segments, fill between segments, bytes after the end",
         join({kSoi, kQuant, kFrame, kTable, kScan, kEoi}),
         join({kSoi, segment(0xE0, 16, 'J'), segment(0xE1, 300, 'x'), kQuant, {0x00, 0x17}, kFrame,
               segment(0xFE, 300, 'c'), kTable, kScan, segment(0xED, 9, 'p'), kEoi, aside})},
        {"GIF: comment, application and plain text extensions, later frames",
         gif(gce),
         gif(join({{0x21, 0xFE, 3, 'a', 'b', 'c', 0}, gce, {0x21, 0xFF, 11}, Bytes(11, 'N'), {3, 1, 0, 0, 0},
                   {0x21, 0x01, 12}, Bytes(12, 1), {2, 'h', 'i', 0}}),
             join({gce, {0x2C, 0, 0, 0, 0, 3, 0, 2, 0, 0, 2, 2, 0x4C, 0x01, 0}}))},
        {"TGA: bytes after the pixels", tga(2, 5, 3, 45), join({tga(2, 5, 3, 45), aside})},
        {"BMP: bytes after the rows", bmp(5, 3), join({bmp(5, 3), aside})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes picture = pictureOf(c.plain);
        ASSERT_FALSE(picture.empty());
        EXPECT_EQ(pictureOf(c.padded), picture);
    }
}

TEST(PictureBytes, WhatEachFormatsPictureIsMadeOf)
{
    struct Case {
        const char* what;
        Bytes file, picture;
    };
    const Png p = png();
    const Bytes plainTga = tga(2, 5, 3, 45);
    const Bytes plainBmp = bmp(5, 3);
    const Bytes trns = pngChunk("tRNS", {0x00, 0x6b});
    const Case cases[] = {
        {"PNG: the signature, critical chunks and transparency", join({p.head, trns, p.rest}),
         join({p.head, trns, p.rest})},
        {"JPEG: what the decoder reads, the scan's coded data with it", join({kSoi, kQuant, kScan, kEoi}),
         join({kSoi, kQuant, kScan, kEoi})},
        {"JPEG with no end: the coded data runs to the end of the file", join({kSoi, kScan}), join({kSoi, kScan})},
        {"TGA: the pixels after the header and identification", plainTga, Bytes(plainTga.begin() + 21, plainTga.end())},
        {"BMP: the rows", plainBmp, Bytes(plainBmp.begin() + 54, plainBmp.end())},
        {"not an image", Bytes{1, 2, 3}, Bytes{}},
    };
    for (const Case& c : cases) EXPECT_EQ(pictureOf(c.file), c.picture) << c.what;
}

TEST(PictureBytes, AStretchEndingAtTheEndOfTheFileIsWholeAndOnePastItIsCut)
{
    struct Case {
        const char* what;
        Bytes file;
        size_t picture; // bytes
    };
    const Png p = png();
    const size_t pngWhole = p.head.size() + p.rest.size();
    Bytes chunkPastEnd = join({p.head, p.rest});
    chunkPastEnd.resize(chunkPastEnd.size() - 1); // the end chunk's last byte missing
    const size_t tgaPixels = 5 * 3 * 3, tgaPacked = 5 * 3 * 4;
    const size_t bmpRows = bmp(5, 3).size() - 54;
    const Case cases[] = {
        {"PNG whole", join({p.head, p.rest}), pngWhole},
        {"PNG one byte short", chunkPastEnd, pngWhole - 1},
        {"JPEG segment ending at the end of the file", join({kSoi, kQuant}), 2 + kQuant.size()},
        {"JPEG segment one byte past it", join({kSoi, Bytes(kQuant.begin(), kQuant.end() - 1)}), 2 + kQuant.size() - 1},
        {"TGA pixels to the end of the file", tga(2, 5, 3, tgaPixels), tgaPixels},
        {"TGA one byte past its pixels", tga(2, 5, 3, tgaPixels + 1), tgaPixels},
        {"run-length TGA at one byte more a pixel", tga(10, 5, 3, tgaPacked), tgaPacked},
        {"run-length TGA one byte past that", tga(10, 5, 3, tgaPacked + 1), tgaPacked},
        {"BMP rows to the end of the file", bmp(5, 3), bmpRows},
        {"BMP one byte past its rows", join({bmp(5, 3), {0}}), bmpRows},
    };
    for (const Case& c : cases) EXPECT_EQ(pictureOf(c.file).size(), c.picture) << c.what;
}

TEST(PictureBytes, APaddedPictureStillDecodesToTheSamePixels)
{
    const Png p = png();
    const auto plain = decodeImage(join({p.head, p.rest}));
    const auto padded = decodeImage(join({p.head, pngChunk("prIv", Bytes(300, 0x5a)), p.rest}));
    ASSERT_TRUE(plain && padded);
    EXPECT_EQ(padded->width, 37);
    EXPECT_EQ(padded->height, 21);
    EXPECT_EQ(padded->argb, plain->argb);
}

} // namespace
} // namespace picturebytes
