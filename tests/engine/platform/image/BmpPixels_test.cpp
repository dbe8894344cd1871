// The BMP reader: every kind the engine read gives the pixels it gave, rows either way up, and a file
// whose pixels name no palette entry, or whose bytes end early, is refused.
#include "engine/platform/image/BmpPixels.h"
#include "engine/platform/image/DecodeLimits.h"
#include "engine/platform/image/Image.h"
#include "tests/support/PictureFiles.h"

#include <gtest/gtest.h>

#include <string>

namespace bmppixels {
namespace {

using namespace qx::image;
using qxtest::BmpSpec;
using qxtest::Bytes;

uint32_t colour(int x, int y)
{
    return uint32_t(0x10 + 0x21 * x) << 16 | uint32_t(0x30 + 0x13 * y) << 8 | uint32_t(0x07 + 5 * x + 11 * y);
}

// A field of `bits` bits widened to 8 by repeating its bits.
uint32_t widen(uint32_t v, int bits)
{
    uint32_t out = 0;
    for (int have = 0; have < 8; have += bits) out |= (v << 8 >> bits) >> have;
    return out & 0xFF;
}

struct Kind {
    int bits;
    uint32_t infoSize;
    bool topDown;
};

// The stored value of (x, y) and the pixel it gives, for each kind of the table below.
uint32_t stored(const Kind& k, int x, int y)
{
    switch (k.bits) {
    case 1:
    case 4:
    case 8:
        return uint32_t(x + 5 * y) % (k.bits == 1 ? 2u : 11u);
    case 16:
        return uint32_t(0x1234 + 0x0F1 * x + 0x3C7 * y) & 0xFFFF;
    case 24:
        return colour(x, y);
    default:
        return colour(x, y) | uint32_t(0x11 * (x + 3 * y)) << 24;
    }
}

uint32_t expected(const Kind& k, int x, int y)
{
    const uint32_t v = stored(k, x, y);
    if (k.bits <= 8) return 0xFF000000u | colour(int(v), int(2 * v));
    if (k.bits == 16) return 0xFF000000u | widen(v >> 10 & 31, 5) << 16 | widen(v >> 5 & 31, 5) << 8 | widen(v & 31, 5);
    if (k.bits == 24) return 0xFF000000u | v;
    return v;
}

Bytes fileOf(const Kind& k, int w, int h)
{
    BmpSpec s;
    s.w = w, s.h = h, s.bits = k.bits, s.topDown = k.topDown, s.infoSize = k.infoSize;
    if (k.bits <= 8)
        for (int i = 0; i < (k.bits == 1 ? 2 : 11); ++i) s.palette.push_back(colour(i, 2 * i));
    s.pixel = [k](int x, int y) { return stored(k, x, y); };
    return qxtest::bmpFile(s);
}

// The pixels these files gave before the engine read them itself: each kind, each way up, each header.
TEST(BmpPixels, EachKindGivesThePixelsItAlwaysGave)
{
    std::vector<Kind> kinds;
    for (const int bits : {1, 4, 8, 16, 24, 32})
        for (const uint32_t infoSize : {12u, 40u, 108u})
            for (const bool topDown : {false, true}) {
                if (infoSize == 12 && (topDown || bits == 16 || bits == 32)) continue; // OS/2 sizes are unsigned
                kinds.push_back({bits, infoSize, topDown});
            }
    for (const Kind& k : kinds) {
        SCOPED_TRACE(std::to_string(k.bits) + " bits, header " + std::to_string(k.infoSize) +
                     (k.topDown ? ", top-down" : ", bottom-up"));
        std::string error;
        const auto img = decodeImage(fileOf(k, 5, 3), &error);
        ASSERT_TRUE(img) << error;
        ASSERT_EQ(img->width, 5);
        ASSERT_EQ(img->height, 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) EXPECT_EQ(img->at(x, y), expected(k, x, y)) << x << ", " << y;
    }
}

// 32 bits whose fourth bytes are all 0 kept no alpha there: opaque. Masks give each field widened.
TEST(BmpPixels, AlphaAndMasksGiveWhatTheyAlwaysGave)
{
    BmpSpec noAlpha;
    noAlpha.w = 4, noAlpha.h = 3, noAlpha.bits = 32;
    noAlpha.pixel = colour;
    const auto opaque = decodeImage(qxtest::bmpFile(noAlpha));
    ASSERT_TRUE(opaque);
    EXPECT_EQ(opaque->at(3, 1), 0xFF000000u | colour(3, 1));

    for (const uint32_t infoSize : {40u, 108u}) {
        SCOPED_TRACE(infoSize);
        BmpSpec s;
        s.w = 4, s.h = 3, s.bits = 16, s.compression = 3, s.infoSize = infoSize;
        s.masks = {0x0F00, 0x00F0, 0x000F};
        if (infoSize == 108) s.masks.push_back(0xF000); // the larger header carries an alpha mask
        s.pixel = [](int x, int y) { return uint32_t(0x8421 * (x + 1) + 0x1357 * y) & 0xFFFF; };
        const auto img = decodeImage(qxtest::bmpFile(s));
        ASSERT_TRUE(img);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) {
                const uint32_t v = s.pixel(x, y);
                const uint32_t a = infoSize == 108 ? widen(v >> 12, 4) : 0xFF;
                EXPECT_EQ(img->at(x, y), a << 24 | widen(v >> 8 & 15, 4) << 16 | widen(v >> 4 & 15, 4) << 8 | widen(v & 15, 4))
                    << x << ", " << y;
            }
        s.masks = {0xF800, 0x07E0, 0x001F};
        if (infoSize == 108) s.masks.push_back(0);
        const auto wide = decodeImage(qxtest::bmpFile(s));
        ASSERT_TRUE(wide);
        const uint32_t v = s.pixel(2, 1);
        EXPECT_EQ(wide->at(2, 1), 0xFF000000u | widen(v >> 11, 5) << 16 | widen(v >> 5 & 63, 6) << 8 | widen(v & 31, 5));
    }
}

// A palette of 2 entries whose pixels use index 200: the rest of a 256-entry palette was never in the
// file, so the picture is refused rather than made of whatever memory held.
TEST(BmpPixels, AnIndexPastThePaletteIsRefused)
{
    BmpSpec s;
    s.w = 3, s.h = 2, s.bits = 8;
    s.palette = {0x123456, 0x654321};
    s.pixel = [](int x, int y) { return x == 2 && y == 1 ? 200u : uint32_t(x & 1); };
    std::string error;
    EXPECT_FALSE(decodeImage(qxtest::bmpFile(s), &error));
    EXPECT_EQ(error, "unrecognised or broken image");
    s.pixel = [](int x, int) { return uint32_t(x & 1); };
    const auto fine = decodeImage(qxtest::bmpFile(s));
    ASSERT_TRUE(fine);
    EXPECT_EQ(fine->at(1, 1), 0xFF654321u);
    // One bit a pixel with a palette of one entry.
    s.bits = 1, s.palette = {0x123456};
    EXPECT_FALSE(decodeImage(qxtest::bmpFile(s)));
}

void put32(Bytes& b, size_t at, uint32_t v)
{
    for (int k = 0; k < 4; ++k) b[at + size_t(k)] = uint8_t(v >> (8 * k));
}

TEST(BmpPixels, MalformedFilesAreRefused)
{
    const Bytes good = fileOf({24, 40, false}, 5, 3);
    ASSERT_TRUE(decodeBmp(good));
    const Bytes palette = fileOf({8, 40, true}, 5, 3);
    ASSERT_TRUE(decodeBmp(palette));
    struct Case {
        const char* what;
        Bytes file;
    };
    std::vector<Case> cases;
    auto with = [](Bytes b, size_t at, uint32_t v) { return put32(b, at, v), b; };
    cases.push_back({"run-length 8 bits", with(palette, 30, 1)});
    cases.push_back({"run-length 4 bits", with(palette, 30, 2)});
    cases.push_back({"embedded JPEG", with(palette, 30, 4)});
    cases.push_back({"bit masks of 24 bits", with(good, 30, 3)});
    cases.push_back({"an unknown header size", with(good, 14, 64)});
    cases.push_back({"no plane", with(good, 26, 24u << 16)});
    cases.push_back({"2 bits a pixel", with(palette, 28, 2)});
    cases.push_back({"no width", with(good, 18, 0)});
    cases.push_back({"the lowest height", with(good, 22, 0x80000000u)});
    cases.push_back({"pixels inside the headers", with(good, 10, 40)});
    cases.push_back({"a palette of 300 entries", with(palette, 10, 54 + 300 * 4)});
    cases.push_back({"no palette", with(palette, 10, 54)});
    cases.push_back({"the last row cut", Bytes(good.begin(), good.end() - 1 - 3)});
    cases.push_back({"the headers cut", Bytes(good.begin(), good.begin() + 40)});
    cases.push_back({"the magic alone", Bytes{'B', 'M'}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(decodeBmp(c.file));
        EXPECT_FALSE(decodeImage(c.file));
    }
    // The last row's padding may be missing: its pixels are all there.
    EXPECT_TRUE(decodeBmp(Bytes(good.begin(), good.end() - 1)));
}

// Masks that name the same bits for each colour, or none, or more than 8 bits, are refused.
TEST(BmpPixels, MasksTheReaderCannotTakeAreRefused)
{
    const std::vector<std::vector<uint32_t>> masks = {
        {0x00FF, 0x00FF, 0x00FF}, {0, 0x07E0, 0x001F}, {0xFF80, 0x0070, 0x000F}};
    for (const auto& m : masks) {
        BmpSpec s;
        s.w = 2, s.h = 3, s.bits = 16, s.compression = 3, s.masks = m;
        s.pixel = [](int x, int y) { return uint32_t(x * 77 + y); };
        EXPECT_FALSE(decodeBmp(qxtest::bmpFile(s))) << m[0];
    }
}

// What the bytes can make is what they hold: a header declaring more rows than follow is refused before
// its picture is allocated.
TEST(BmpPixels, APictureItsBytesCannotHoldIsRefusedBeforeAllocating)
{
    Bytes b = fileOf({24, 40, false}, 5, 3);
    put32(b, 22, 4000);
    const auto size = bmpSize(b);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->pixels(), 5u * 4000);
    EXPECT_EQ(size->canMake, 3u * 16 * 8 / 24); // 3 rows of 16 bytes
    const uint64_t before = picturePixelsAllocated();
    EXPECT_FALSE(decodeBmp(b));
    EXPECT_EQ(picturePixelsAllocated(), before);
}

} // namespace
} // namespace bmppixels
