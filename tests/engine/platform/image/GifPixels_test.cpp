// The GIF reader over giflib: the first image on its screen as the engine always drew it (interlaced,
// transparent, own or global table, smaller than the screen), an index past the table refused, and a file
// whose codes cannot fill its picture refused before its picture is allocated.
#include "engine/platform/image/DecodeLimits.h"
#include "engine/platform/image/GifPixels.h"
#include "engine/platform/image/Image.h"
#include "tests/support/PictureFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace gifpixels {
namespace {

using namespace qx::image;
using qxtest::Bytes;
using qxtest::GifSpec;

constexpr std::array<uint32_t, 4> kColours = {0x102030, 0x405060, 0x708090, 0xA0B0C0};

uint32_t indexAt(int x, int y)
{
    return uint32_t(x * 3 + y * y) % 4;
}

TEST(GifPixels, TheFirstImageGivesThePixelsItAlwaysGave)
{
    for (const bool interlaced : {false, true})
        for (const bool local : {false, true})
            for (const int transparent : {-1, 2}) {
                SCOPED_TRACE(std::string(interlaced ? "interlaced" : "in order") + (local ? ", own table" : ", global table") +
                             ", transparent " + std::to_string(transparent));
                GifSpec s;
                s.sw = s.w = 7, s.sh = s.h = 11, s.colours = kColours;
                s.interlaced = interlaced, s.localTable = local, s.transparent = transparent;
                s.index = indexAt;
                std::string error;
                const auto img = decodeImage(qxtest::gifFile(s), &error);
                ASSERT_TRUE(img) << error;
                ASSERT_EQ(img->width, 7);
                ASSERT_EQ(img->height, 11);
                for (int y = 0; y < 11; ++y)
                    for (int x = 0; x < 7; ++x) {
                        const uint32_t i = indexAt(x, y);
                        EXPECT_EQ(img->at(x, y), int(i) == transparent ? 0u : 0xFF000000u | kColours[i]) << x << ", " << y;
                    }
            }
}

// An image of 3 x 2 at (1, 2) of a 6 x 5 screen: around it the background colour when its index is above
// 0, else nothing (0x00000000); its transparent pixels are 0x00000000 either way.
TEST(GifPixels, AnImageSmallerThanItsScreenLiesOnTheBackground)
{
    for (const uint8_t background : {0, 1, 3}) {
        SCOPED_TRACE(int(background));
        GifSpec s;
        s.sw = 6, s.sh = 5, s.x = 1, s.y = 2, s.w = 3, s.h = 2, s.colours = kColours;
        s.background = background, s.transparent = 0;
        s.index = [](int x, int y) { return uint32_t(x + 2 * y) % 4; };
        const auto img = decodeImage(qxtest::gifFile(s));
        ASSERT_TRUE(img);
        ASSERT_EQ(img->width, 6);
        ASSERT_EQ(img->height, 5);
        const uint32_t around = background == 0 ? 0u : 0xFF000000u | kColours[background];
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x) {
                const bool inside = x >= 1 && x < 4 && y >= 2 && y < 4;
                const uint32_t i = inside ? s.index(x - 1, y - 2) : 0;
                const uint32_t want = !inside ? around : i == 0 ? 0u : 0xFF000000u | kColours[i];
                EXPECT_EQ(img->at(x, y), want) << x << ", " << y;
            }
    }
}

// A table of 2 entries whose pixels use index 3: refused, in either table; the transparent index may lie
// past the table.
TEST(GifPixels, AnIndexPastTheColourTableIsRefused)
{
    for (const bool local : {false, true}) {
        GifSpec s;
        s.sw = s.w = 3, s.sh = s.h = 2, s.colours = kColours, s.tableEntries = 2, s.localTable = local;
        s.index = [](int x, int y) { return x == 2 && y == 1 ? 3u : uint32_t(x & 1); };
        std::string error;
        EXPECT_FALSE(decodeImage(qxtest::gifFile(s), &error)) << local;
        EXPECT_EQ(error, "unrecognised or broken image");
        s.transparent = 3;
        const auto img = decodeImage(qxtest::gifFile(s));
        ASSERT_TRUE(img) << local;
        EXPECT_EQ(img->at(2, 1), 0u);
        EXPECT_EQ(img->at(1, 1), 0xFF000000u | kColours[1]);
    }
}

TEST(GifPixels, MalformedFilesAreRefused)
{
    GifSpec s;
    s.sw = s.w = 5, s.sh = s.h = 4, s.colours = kColours, s.index = indexAt;
    const Bytes good = qxtest::gifFile(s);
    ASSERT_TRUE(decodeGif(good));
    auto with = [](Bytes b, size_t at, uint8_t v) { return b[at] = v, b; };
    const size_t image = 13 + 12;
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"no image", Bytes{'G', 'I', 'F', '8', '9', 'a', 5, 0, 4, 0, 0, 0, 0, 0x3B}},
        {"an unknown block", with(good, image, 0x2D)},
        {"an image past the screen's right", with(good, image + 1, 1)},
        {"an image past the screen's bottom", with(good, image + 3, 1)},
        {"no colour table", with(good, 10, 0)},
        {"a code size of 12", with(good, image + 10, 12)},
        {"a screen of no width", with(with(good, 6, 0), 7, 0)},
        {"the header cut", Bytes(good.begin(), good.begin() + 12)},
        {"the descriptor cut", Bytes(good.begin(), good.begin() + std::ptrdiff_t(image) + 6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(decodeGif(c.file));
        EXPECT_FALSE(decodeImage(c.file));
    }
}

TEST(GifPixels, TheCodesBoundIsTheLongestStringsTheyCanName)
{
    // n codes after a clear write at most 1 + 2 + ... + n pixels, no code more than 4096.
    EXPECT_EQ(lzwPixelsMost(0, 3), 0u);
    EXPECT_EQ(lzwPixelsMost(3 * 10, 3), 55u);
    EXPECT_EQ(lzwPixelsMost(3 * 10 + 2, 3), 55u);
    EXPECT_EQ(lzwPixelsMost(9 * 4096, 9), 4096u * 4097 / 2);
    EXPECT_EQ(lzwPixelsMost(9 * 4098, 9), 4096u * 4097 / 2 + 2 * 4096);
    // An encoder's longest runs, as a one-colour picture's codes name them, stay within the bound.
    for (const auto& [w, h] : {std::pair{300u, 200u}, std::pair{1024u, 768u}}) {
        const Bytes file = qxtest::gifOfOneColour(w, h, kColours);
        const auto size = gifSize(file);
        ASSERT_TRUE(size);
        EXPECT_GE(size->canMake, uint64_t(w) * h) << file.size() << " bytes";
        EXPECT_TRUE(decodeGif(file));
    }
}

// Codes that end before the image is whole: the rows decoded stand, the rest are the screen's background
// (here none: 0x00000000), as before; nothing else is made up.
TEST(GifPixels, CodesThatEndEarlyLeaveTheRestOfTheScreenBackground)
{
    GifSpec s;
    s.sw = s.w = 64, s.sh = s.h = 48, s.colours = kColours;
    s.index = [](int x, int y) { return uint32_t(x * 7 + y * 13 + x * y) % 4; };
    const Bytes whole = qxtest::gifFile(s);
    const auto full = decodeGif(whole);
    ASSERT_TRUE(full);
    Bytes cut(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() / 2));
    const auto half = decodeGif(cut);
    ASSERT_TRUE(half);
    EXPECT_EQ(half->at(5, 0), full->at(5, 0));
    EXPECT_EQ(half->at(63, 47), 0u);
    int rows = 0;
    for (int y = 0; y < 48; ++y) {
        const bool same = std::equal(full->argb.begin() + y * 64, full->argb.begin() + (y + 1) * 64, half->argb.begin() + y * 64);
        const bool empty = std::all_of(half->argb.begin() + y * 64, half->argb.begin() + (y + 1) * 64, [](uint32_t p) { return p == 0; });
        EXPECT_TRUE(same || empty) << y;
        rows += same ? 1 : 0;
    }
    EXPECT_GT(rows, 5);
    EXPECT_LT(rows, 48);
}

// A header declaring a screen and an image of the screen's size, and `data` bytes of codes.
Bytes tinyGif(uint32_t w, uint32_t h, size_t data)
{
    Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
    qxtest::putLe(b, w, 2), qxtest::putLe(b, h, 2);
    b.insert(b.end(), {0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x2C, 0, 0, 0, 0});
    qxtest::putLe(b, w, 2), qxtest::putLe(b, h, 2);
    b.insert(b.end(), {0, 2});
    for (size_t at = 0; at < data; at += 255) {
        const size_t n = std::min<size_t>(255, data - at);
        b.push_back(uint8_t(n));
        for (size_t i = 0; i < n; ++i) b.push_back(uint8_t(0x5A + i));
    }
    b.insert(b.end(), {0, 0x3B});
    return b;
}

TEST(GifPixels, CodesThatCannotFillTheDeclaredPictureAreRefusedBeforeAllocating)
{
    const struct {
        const char* what;
        Bytes file;
        size_t size;
    } cases[] = {
        {"34 bytes declaring 8684 x 3071", tinyGif(8684, 3071, 1), 34},
        {"151 bytes declaring 2052 x 15620", tinyGif(2052, 15620, 118), 151},
        {"a few hundred bytes declaring 4096 x 4096", tinyGif(4096, 4096, 400), 434},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.file.size(), c.size);
        const uint64_t pixels = picturePixelsAllocated(), decodes = DecodeBudget::started();
        std::string error;
        EXPECT_FALSE(decodeImage(c.file, &error));
        EXPECT_EQ(error, kTooLargeForItsFile);
        EXPECT_FALSE(decodeGif(c.file));
        EXPECT_EQ(picturePixelsAllocated(), pixels);
        EXPECT_EQ(DecodeBudget::started(), decodes);
    }
    // A small image on a large screen: the screen around it is more than its codes and the slack make.
    GifSpec s;
    s.sw = 600, s.sh = 600, s.w = 2, s.h = 3, s.colours = kColours, s.index = indexAt;
    EXPECT_FALSE(decodeGif(qxtest::gifFile(s)));
    s.sw = 200, s.sh = 200;
    EXPECT_TRUE(decodeGif(qxtest::gifFile(s)));
}

} // namespace
} // namespace gifpixels
