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

// A colour map whose first entry is index 3, made by hand: 4 x 2 pixels of 8-bit indices stored from the
// bottom, the identification "id", then the map's 4 entries (B, G, R) and the indices. Index i is entry
// i - 3; the words were worked out by hand (ImageMagick 6.9 gives the same, oriented).
TEST(TgaPixels, TheMapsFirstIndexNamesItsFirstEntry)
{
    const Bytes file = {2, 1, 1, 3, 0, 4, 0, 24, 0, 0, 0, 0, 4, 0, 2, 0, 8, 0, 'i', 'd',
                        0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90, 0xA0, 0xB0, 0xC0,
                        3, 4, 5, 6, 6, 5, 4, 3};
    const auto img = decodeImage(file);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->argb, (std::vector<uint32_t>{0xFFC0B0A0, 0xFF908070, 0xFF605040, 0xFF302010,
                                                0xFF302010, 0xFF605040, 0xFF908070, 0xFFC0B0A0}));
    // Index 2 is below the map, 7 past its last entry: neither is a colour of the file.
    for (const uint8_t index : {2, 7}) {
        Bytes bad = file;
        bad.back() = index;
        EXPECT_FALSE(decodeImage(bad)) << int(index);
    }
}

// Each kind of index with a map starting at a later index: every entry, from the first to the last, gives
// its colour; the index before the first and the one after the last are refused, packed or not.
TEST(TgaPixels, IndicesAreOffsetByTheMapsFirstIndex)
{
    for (const uint8_t type : {1, 9})
        for (const uint8_t bits : {8, 16})
            for (const uint16_t first : {1, bits == 8 ? 200 : 300}) {
                SCOPED_TRACE("type " + std::to_string(type) + ", index " + std::to_string(bits) + ", first " + std::to_string(first));
                TgaSpec s;
                s.w = 5, s.h = 3, s.type = type, s.bits = bits, s.mapFirst = first, s.mapEntries = 7, s.mapBits = 24;
                for (int i = 0; i < 7; ++i) s.map.insert(s.map.end(), {uint8_t(0x11 * i), uint8_t(0x80 + i), uint8_t(0xF0 - i)});
                int odd = -1; // an index for pixel (4, 2) other than its own
                auto index = [&](int x, int y) { return x == 4 && y == 2 && odd >= 0 ? odd : first + (x + 2 * y) % 7; };
                s.pixel = [&](int x, int y) {
                    const int i = index(x, y);
                    return bits == 8 ? Bytes{uint8_t(i)} : Bytes{uint8_t(i), uint8_t(i >> 8)};
                };
                const auto img = decodeImage(qxtest::tgaFile(s));
                ASSERT_TRUE(img);
                for (int y = 0; y < 3; ++y)
                    for (int x = 0; x < 5; ++x) {
                        const uint32_t e = uint32_t(index(x, y) - first);
                        EXPECT_EQ(img->at(x, y), 0xFF000000u | (0xF0 - e) << 16 | (0x80 + e) << 8 | 0x11 * e) << x << ", " << y;
                    }
                for (const int bad : {first - 1, first + 7}) {
                    odd = bad;
                    EXPECT_FALSE(decodeImage(qxtest::tgaFile(s))) << bad;
                }
                odd = first + 6;
                EXPECT_TRUE(decodeImage(qxtest::tgaFile(s)));
            }
}

// A true-colour file carrying a colour map passes over it, made by hand: 3 x 2 pixels of 24 bits stored
// from the top after a map of 3 entries of 16 bits starting at index 2 (6 bytes). Worked out by hand.
TEST(TgaPixels, ATrueColourFilePassesOverItsColourMap)
{
    const Bytes file = {0, 1, 2, 2, 0, 3, 0, 16, 0, 0, 0, 0, 3, 0, 2, 0, 24, 0x20,
                        1, 2, 3, 4, 5, 6,
                        0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99,
                        0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x01, 0x02, 0x03};
    const auto img = decodeImage(file);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->argb, (std::vector<uint32_t>{0xFF332211, 0xFF665544, 0xFF998877, 0xFFCCBBAA, 0xFFFFEEDD, 0xFF030201}));
    // Every true-colour and grey type, packed or not: the same pixels as the file without its map.
    for (const uint8_t type : {2, 3, 10, 11})
        for (const uint8_t mapBits : {16, 24, 32}) {
            SCOPED_TRACE("type " + std::to_string(type) + ", map " + std::to_string(mapBits));
            TgaSpec s;
            s.w = 5, s.h = 3, s.type = type, s.bits = type == 3 || type == 11 ? 8 : 24, s.idLength = 2;
            s.pixel = [&](int x, int y) { return stored(s.bits, x, y); };
            const auto plain = decodeImage(qxtest::tgaFile(s));
            ASSERT_TRUE(plain);
            s.mapFirst = 5, s.mapEntries = 4, s.mapBits = mapBits, s.map.assign(size_t(4 * mapBits / 8), 0xE7);
            const auto withMap = decodeImage(qxtest::tgaFile(s));
            ASSERT_TRUE(withMap);
            EXPECT_EQ(withMap->argb, plain->argb);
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
        {"a map of 12-bit entries", with(mapped, 7, 12)},
        {"an unknown type", with(packed, 2, 4)},
        {"colour-mapped without a map", with(packed, 2, 1)},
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
