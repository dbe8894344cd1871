// The GIF reader over giflib: the first image on its screen as the engine always drew it (interlaced,
// transparent, own or global table, smaller than the screen), an index past the table refused, and a file
// whose codes cannot fill its picture refused before its picture is allocated.
#include "engine/platform/image/DecodeLimits.h"
#include "engine/platform/image/GifCodes.h"
#include "engine/platform/image/GifPixels.h"
#include "engine/platform/image/Image.h"
#include "tests/support/GifWrite.h"
#include "tests/support/PictureFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>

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

// A GIF89a of a screen of w x h and an image as large, a global table of 2^tableBits colours (colourOf(i)),
// the code size byte and the codes in sub-blocks.
uint32_t colourOf(uint32_t i)
{
    return (i * 0x3F1D5Bu + 0x102030u) & 0xFFFFFF;
}

Bytes gifOfCodes(uint32_t w, uint32_t h, uint32_t tableBits, uint8_t codeSize, const Bytes& codes)
{
    Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
    qxtest::putLe(b, w, 2), qxtest::putLe(b, h, 2);
    b.insert(b.end(), {uint8_t(0x80 | (tableBits - 1)), 0, 0});
    for (uint32_t i = 0; i < (1u << tableBits); ++i) {
        const uint32_t c = colourOf(i);
        b.insert(b.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
    }
    b.push_back(0x2C);
    qxtest::putLe(b, 0, 4), qxtest::putLe(b, w, 2), qxtest::putLe(b, h, 2);
    b.insert(b.end(), {0, codeSize});
    qxtest::gifbytes::putSubBlocks(b, codes);
    b.push_back(0x3B);
    return b;
}

// Every code size a byte can hold up to 12: 0 to 8 decode with their pixels (below 2, as the format's rule
// reads them: their widths grow at once), and the bound is what their bits can write at their widths;
// past 8 no colour table's index fits and the file is refused before a picture is made.
TEST(GifPixels, EachCodeSizeIsReadAtItsWidths)
{
    constexpr uint32_t w = 23, h = 11;
    for (uint32_t codeSize = 0; codeSize <= 12; ++codeSize) {
        SCOPED_TRACE("code size " + std::to_string(codeSize));
        const uint32_t tableBits = std::clamp(codeSize, 1u, 8u), values = 1u << std::min(codeSize, 8u);
        std::vector<uint8_t> indices;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) indices.push_back(uint8_t((x * 5 + y * 3 + x * y / 4) % values));
        const Bytes codes = qxtest::lzwCodes(codeSize, indices);
        const Bytes file = gifOfCodes(w, h, tableBits, uint8_t(codeSize), codes);
        const uint64_t allocated = picturePixelsAllocated();
        std::string error;
        const auto img = decodeImage(file, &error);
        if (codeSize > 8) {
            EXPECT_FALSE(img);
            EXPECT_EQ(error, "unrecognised or broken image");
            EXPECT_EQ(picturePixelsAllocated(), allocated);
            continue;
        }
        ASSERT_TRUE(img) << error;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                EXPECT_EQ(img->at(int(x), int(y)), 0xFF000000u | colourOf(indices[y * w + x])) << x << ", " << y;
        const auto size = gifSize(file);
        ASSERT_TRUE(size);
        EXPECT_EQ(size->canMake, lzwPixelsMost(codes.size() * 8, codeSize));
    }
}

// The widths by hand, from the code size and a bit. Code size 2: codes 1 to 3 of 3 bits, 4 to 11 of 4, then
// 16 of 5 ... 1,024 of 11, and 12 from the 2,044th; code size 0: 1 bit, 2, then four of 3 bits, then 4.
// The k-th code writes at most k pixels, none more than 4096; 8 pixels more may come after a clear.
TEST(GifPixels, TheCodesBoundIsWhatTheirBitsCanWriteAtTheirWidths)
{
    constexpr uint64_t kAfterClear = 8;
    EXPECT_EQ(lzwPixelsMost(0, 2), kAfterClear);
    EXPECT_EQ(lzwPixelsMost(9, 2), 1 + 2 + 3 + kAfterClear);
    EXPECT_EQ(lzwPixelsMost(12, 2), 1 + 2 + 3 + kAfterClear);
    EXPECT_EQ(lzwPixelsMost(13, 2), 1 + 2 + 3 + 4 + kAfterClear);
    EXPECT_EQ(lzwPixelsMost(9 + 8 * 4, 2), 11 * 12 / 2 + kAfterClear);
    EXPECT_EQ(lzwPixelsMost(9 + 8 * 4 + 5, 2), 12 * 13 / 2 + kAfterClear);
    EXPECT_EQ(lzwPixelsMost(1, 0), 1 + kAfterClear);
    EXPECT_EQ(lzwPixelsMost(1 + 2, 0), 1 + 2 + kAfterClear);
    EXPECT_EQ(lzwPixelsMost(1 + 2 + 4 * 3, 0), 6 * 7 / 2 + kAfterClear);
    EXPECT_EQ(lzwPixelsMost(1 + 2 + 4 * 3 + 3, 0), 6 * 7 / 2 + kAfterClear);
    EXPECT_EQ(lzwPixelsMost(1 + 2 + 4 * 3 + 4, 0), 7 * 8 / 2 + kAfterClear);
    EXPECT_EQ(lzwPixelsMost(17, 8), 1 + kAfterClear);
    EXPECT_EQ(lzwPixelsMost(18, 8), 1 + 2 + kAfterClear);
    // A full table of code size 2: 4,096 codes in 45,109 bits; then 4,096 pixels a 12-bit code.
    const uint64_t full = 3 * 3 + 8 * 4 + 16 * 5 + 32 * 6 + 64 * 7 + 128 * 8 + 256 * 9 + 512 * 10 + 1024 * 11 + 2053 * 12;
    EXPECT_EQ(full, 45109u);
    EXPECT_EQ(lzwPixelsMost(full - 1, 2), 4095u * 4096 / 2 + kAfterClear);
    EXPECT_EQ(lzwPixelsMost(full, 2), 4096u * 4097 / 2 + kAfterClear);
    EXPECT_EQ(lzwPixelsMost(full + 12 * 10 + 11, 2), 4096u * 4097 / 2 + 10 * 4096 + kAfterClear);
    EXPECT_EQ(lzwPixelsMost(1000, 9), 0u);
    // An encoder's longest runs, as a one-colour picture's codes name them, stay within the bound.
    for (const auto& [w, h] : {std::pair{300u, 200u}, std::pair{1024u, 768u}}) {
        const Bytes file = qxtest::gifOfOneColour(w, h, kColours);
        const auto size = gifSize(file);
        ASSERT_TRUE(size);
        EXPECT_GE(size->canMake, uint64_t(w) * h) << file.size() << " bytes";
        EXPECT_TRUE(decodeGif(file));
    }
}

// At the bound: a screen as large as the image, of as many pixels as the codes' bits can write, decodes
// (its codes end early: the rest is background); a pixel more is refused before its picture is allocated.
TEST(GifPixels, APictureAtTheCodesBoundDecodesAndOnePixelMoreIsRefused)
{
    const Bytes codes(40, 0xFF); // a first code that names no entry: the decoder stops there
    const uint64_t most = lzwPixelsMost(codes.size() * 8, 2);
    // 320 bits: codes 1-3 (9 bits), 4-11 (32), 12-27 (80), 28-59 (192) and the 60th of 7 bits.
    EXPECT_EQ(most, 60u * 61 / 2 + 8);
    const uint32_t w = uint32_t(most / 2);
    ASSERT_EQ(uint64_t(w) * 2, most);
    const uint64_t allocated = picturePixelsAllocated();
    EXPECT_TRUE(decodeImage(gifOfCodes(w, 2, 2, 2, codes)));
    EXPECT_EQ(picturePixelsAllocated(), allocated + most);
    std::string error;
    EXPECT_FALSE(decodeImage(gifOfCodes(w + 1, 2, 2, 2, codes), &error));
    EXPECT_EQ(error, kTooLargeForItsFile);
    EXPECT_EQ(picturePixelsAllocated(), allocated + most);
}

// Codes that each name the entry they make (a string one pixel longer each time), cut to `bytes` bytes.
Bytes longestStrings(size_t bytes)
{
    qxtest::gifbytes::LzwWriter out(2);
    out.clear();
    out.put(1);
    for (uint32_t code = 6; code < 4096; ++code) out.put(code);
    Bytes codes = out.finish();
    codes.resize(bytes);
    return codes;
}

// Files of the shapes that loaded as pictures ten times what their codes can draw: a few hundred bytes of
// clear codes at one bit on a screen of 3982 x 3982, codes that draw 1.27 million pixels on a picture of
// 12.8 million, and 4 KB of them declaring 4096 x 4096. Each is refused before its picture is allocated.
TEST(GifPixels, PicturesFarLargerThanTheirCodesCanDrawAreRefused)
{
    const struct {
        const char* what;
        Bytes file;
        size_t size;
        uint64_t most;
    } cases[] = {
        {"clear codes of one bit on 3982 x 3982", gifOfCodes(3982, 3982, 1, 0, Bytes(746, 0xFF)), 781, 300'000},
        {"1.27 million pixels' codes on 3578 x 3578", gifOfCodes(3578, 3578, 2, 2, longestStrings(1940)), 1986, 1'400'000},
        {"4 KB of codes on 4096 x 4096", gifOfCodes(4096, 4096, 2, 2, longestStrings(3940)), 3994, 5'000'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.file.size(), c.size);
        const auto size = gifSize(c.file);
        ASSERT_TRUE(size);
        EXPECT_LT(size->canMake, c.most);
        const uint64_t pixels = picturePixelsAllocated(), decodes = DecodeBudget::started();
        std::string error;
        EXPECT_FALSE(decodeImage(c.file, &error));
        EXPECT_EQ(error, kTooLargeForItsFile);
        EXPECT_EQ(picturePixelsAllocated(), pixels);
        EXPECT_EQ(DecodeBudget::started(), decodes);
    }
    // What the second file's codes draw, counted by the walk over them.
    EXPECT_NEAR(double(gifWork(cases[1].file).codePixels), 1.27e6, 0.02e6);
}

// Large pictures written by giflib's own encoder load whole: noise, whose codes are many and short, and a
// flat colour, whose codes are few and long.
TEST(GifPixels, LargeRealPicturesLoad)
{
    std::vector<uint32_t> colours;
    for (uint32_t i = 0; i < 256; ++i) colours.push_back(colourOf(i));
    const struct {
        const char* what;
        int w, h;
        std::function<uint8_t(uint32_t)> index;
    } cases[] = {
        {"noise of 2000 x 1500", 2000, 1500, [](uint32_t i) { return uint8_t((i * 2654435761u) >> 24); }},
        {"one colour of 4096 x 4096", 4096, 4096, [](uint32_t) { return uint8_t(77); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> indices(size_t(c.w) * size_t(c.h));
        for (size_t i = 0; i < indices.size(); ++i) indices[i] = c.index(uint32_t(i));
        const Bytes file = qxtest::writeGif(c.w, c.h, colours, indices);
        ASSERT_FALSE(file.empty());
        std::string error;
        const auto img = decodeImage(file, &error);
        ASSERT_TRUE(img) << error << ", " << file.size() << " bytes";
        ASSERT_EQ(img->width, c.w);
        ASSERT_EQ(img->height, c.h);
        size_t wrong = 0;
        for (size_t i = 0; i < indices.size(); ++i) wrong += img->argb[i] != (0xFF000000u | colours[indices[i]]) ? 1 : 0;
        EXPECT_EQ(wrong, 0u);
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
