// The TGA reader: each type and depth gives the pixels it gave, rows either way up and packets across
// rows; a colour index past the map, a file cut short, and a header its bytes cannot fill are refused.
#include "engine/platform/image/DecodeLimits.h"
#include "engine/platform/image/Image.h"
#include "engine/platform/image/TgaPixels.h"
#include "tests/support/PictureFiles.h"

#include <gtest/gtest.h>

#include <string>

namespace tgapixels {
namespace {

using namespace qx::image;
using qxtest::Bytes;
using qxtest::TgaSpec;

// The stored bytes of (x, y): distinct per pixel, with a run across the middle row's end and the next
// row's start so that packets cross rows.
Bytes stored(int bits, int x, int y)
{
    Bytes p;
    for (int k = 0; k < (bits + 7) / 8; ++k) p.push_back(uint8_t(0x17 * x + 0x29 * y + 0x40 * k + 1));
    if ((y == 1 && x > 1) || (y == 2 && x < 2)) p.assign(p.size(), 0x5A);
    return p;
}

uint32_t widen5(uint32_t v)
{
    return (v & 31) * 255 / 31;
}

uint32_t expected(int type, int bits, const Bytes& p)
{
    const bool grey = type == 3 || type == 11;
    if (bits == 8) return 0xFF000000u | p[0] * 0x010101u;
    if (bits == 16 && grey) return uint32_t(p[1]) << 24 | p[0] * 0x010101u;
    if (bits <= 16) {
        const uint32_t v = p[0] | uint32_t(p[1]) << 8;
        return 0xFF000000u | widen5(v >> 10) << 16 | widen5(v >> 5) << 8 | widen5(v);
    }
    const uint32_t a = bits == 32 ? p[3] : 0xFF;
    return a << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

TEST(TgaPixels, EachTypeAndDepthGivesThePixelsItAlwaysGave)
{
    for (const uint8_t type : {2, 3, 10, 11})
        for (const uint8_t bits : {8, 15, 16, 24, 32})
            for (const bool topDown : {false, true}) {
                SCOPED_TRACE("type " + std::to_string(type) + ", " + std::to_string(bits) + " bits" +
                             (topDown ? ", top-down" : ", bottom-up"));
                TgaSpec s;
                s.w = 5, s.h = 3, s.type = type, s.bits = bits, s.topDown = topDown, s.idLength = 3;
                s.pixel = [bits](int x, int y) { return stored(bits, x, y); };
                std::string error;
                const auto img = decodeImage(qxtest::tgaFile(s), &error);
                ASSERT_TRUE(img) << error;
                ASSERT_EQ(img->width, 5);
                ASSERT_EQ(img->height, 3);
                for (int y = 0; y < 3; ++y)
                    for (int x = 0; x < 5; ++x)
                        EXPECT_EQ(img->at(x, y), expected(type, bits, stored(bits, x, y))) << x << ", " << y;
            }
}

// A colour map of 6 entries of each depth, indices of 8 or 16 bits, packed or not.
TEST(TgaPixels, ColourMappedPixelsTakeTheirEntries)
{
    for (const uint8_t type : {1, 9})
        for (const uint8_t bits : {8, 16})
            for (const uint8_t mapBits : {8, 15, 16, 24, 32}) {
                SCOPED_TRACE("type " + std::to_string(type) + ", index " + std::to_string(bits) + ", map " +
                             std::to_string(mapBits));
                TgaSpec s;
                s.w = 4, s.h = 3, s.type = type, s.bits = bits, s.mapEntries = 6, s.mapBits = mapBits;
                for (int i = 0; i < 6; ++i) {
                    const Bytes entry = stored(mapBits, i, 0);
                    s.map.insert(s.map.end(), entry.begin(), entry.end());
                }
                auto index = [](int x, int y) { return y == 2 ? 5 : (x * y + x) % 6; };
                s.pixel = [&](int x, int y) {
                    Bytes p = {uint8_t(index(x, y))};
                    if (bits == 16) p.push_back(0);
                    return p;
                };
                const auto img = decodeImage(qxtest::tgaFile(s));
                ASSERT_TRUE(img);
                for (int y = 0; y < 3; ++y)
                    for (int x = 0; x < 4; ++x)
                        EXPECT_EQ(img->at(x, y), expected(2, mapBits, stored(mapBits, index(x, y), 0))) << x << ", " << y;
            }
}

// An index past the map's 3 entries names no colour of the file: refused, packed or not.
TEST(TgaPixels, AnIndexPastTheColourMapIsRefused)
{
    for (const uint8_t type : {1, 9}) {
        TgaSpec s;
        s.w = 3, s.h = 2, s.type = type, s.bits = 8, s.mapEntries = 3, s.mapBits = 24;
        s.map = {1, 2, 3, 4, 5, 6, 7, 8, 9};
        s.pixel = [](int x, int y) { return Bytes{uint8_t(x == 1 && y == 1 ? 3 : x)}; };
        std::string error;
        EXPECT_FALSE(decodeImage(qxtest::tgaFile(s), &error)) << int(type);
        EXPECT_EQ(error, "unrecognised or broken image");
        s.pixel = [](int x, int) { return Bytes{uint8_t(x)}; };
        const auto fine = decodeImage(qxtest::tgaFile(s));
        ASSERT_TRUE(fine);
        EXPECT_EQ(fine->at(2, 0), 0xFF090807u);
    }
}

TEST(TgaPixels, MalformedFilesAreRefused)
{
    TgaSpec s;
    s.w = 5, s.h = 3, s.type = 10, s.bits = 24;
    s.pixel = [](int x, int y) { return stored(24, x, y); };
    const Bytes packed = qxtest::tgaFile(s);
    s.type = 1, s.bits = 8, s.mapEntries = 2, s.mapBits = 24, s.map = {1, 2, 3, 4, 5, 6};
    s.pixel = [](int x, int) { return Bytes{uint8_t(x & 1)}; };
    const Bytes mapped = qxtest::tgaFile(s);
    ASSERT_TRUE(decodeTga(packed));
    ASSERT_TRUE(decodeTga(mapped));
    auto with = [](Bytes b, size_t at, uint8_t v) { return b[at] = v, b; };
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"the last packet cut", Bytes(packed.begin(), packed.end() - 1)},
        {"the packets cut", Bytes(packed.begin(), packed.begin() + 20)},
        {"the map cut", Bytes(mapped.begin(), mapped.begin() + 20)},
        {"the pixels cut", Bytes(mapped.begin(), mapped.end() - 1)},
        {"a map of no entries", with(with(mapped, 5, 0), 6, 0)},
        {"an unknown type", with(packed, 2, 4)},
        {"a map with a true-colour type", with(mapped, 2, 2)},
        {"12 bits a pixel", with(packed, 16, 12)},
        {"no width", with(with(packed, 12, 0), 13, 0)},
        {"the header cut", Bytes(packed.begin(), packed.begin() + 17)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(decodeTga(c.file));
        EXPECT_FALSE(decodeImage(c.file));
    }
}

// Run-length packets of a byte and a pixel make at most 128 pixels each: a header declaring more than
// the packets can make is refused before its picture is allocated or decoded.
Bytes packedHeader(uint32_t w, uint32_t h, size_t packets)
{
    Bytes b(18, 0);
    b[2] = 10, b[12] = uint8_t(w), b[13] = uint8_t(w >> 8), b[14] = uint8_t(h), b[15] = uint8_t(h >> 8), b[16] = 24;
    for (size_t i = 0; i < packets; ++i) b.insert(b.end(), {0xFF, uint8_t(i), 0x40, 0x80});
    return b;
}

TEST(TgaPixels, PacketsThatCannotFillTheDeclaredPictureAreRefusedBeforeAllocating)
{
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"2 KB declaring 1,152 x 13,746", packedHeader(1152, 13746, 500)},
        {"a few hundred bytes declaring 4096 x 4096", packedHeader(4096, 4096, 80)},
        {"a pixel more than its packets make", packedHeader(129, 16, 16)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const uint64_t pixels = picturePixelsAllocated(), decodes = DecodeBudget::started();
        std::string error;
        EXPECT_FALSE(decodeImage(c.file, &error));
        EXPECT_EQ(error, kTooLargeForItsFile);
        EXPECT_FALSE(decodeTga(c.file));
        EXPECT_EQ(picturePixelsAllocated(), pixels);
        EXPECT_EQ(DecodeBudget::started(), decodes);
    }
    // At the bound: 16 packets of 128 pixels make 128 x 16.
    const Bytes full = packedHeader(128, 16, 16);
    EXPECT_EQ(tgaSize(full)->canMake, 128u * 16);
    const auto img = decodeImage(full);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->at(5, 0), 0xFF80400Fu); // the last packet is the top row
}

} // namespace
} // namespace tgapixels
