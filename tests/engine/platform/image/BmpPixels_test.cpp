// The BMP reader: every kind the engine read gives the pixels it gave, rows either way up, and a file
// whose pixels name no palette entry, or whose bytes end early, is refused.
#include "engine/platform/image/BmpPixels.h"
#include "engine/platform/image/DecodeLimits.h"
#include "engine/platform/image/Image.h"
#include "tests/support/FileBytes.h"
#include "tests/support/PictureFiles.h"
#include "tests/support/SampleData.h"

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

// Where a 40-byte or larger header keeps its palette's count of entries (biClrUsed).
constexpr size_t kClrUsed = 46;

void put32(Bytes& b, size_t at, uint32_t v)
{
    for (int k = 0; k < 4; ++k) b[at + size_t(k)] = uint8_t(v >> (8 * k));
}

uint32_t get32(const Bytes& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The file with `gap` put between its palette and its pixels, their offset moved past it.
Bytes withGap(Bytes b, const Bytes& gap)
{
    const uint32_t offBits = get32(b, 10);
    b.insert(b.begin() + std::ptrdiff_t(offBits), gap.begin(), gap.end());
    put32(b, 10, offBits + uint32_t(gap.size()));
    return b;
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

// The tester's 70-byte file: 3 x 1 at 8 bits, a palette of 2 entries by its count, 4 bytes before the pixels
// (11 22 33 00) and the third pixel's index 2. Those bytes are no colour of the file: the picture is refused,
// not made 0x332211 there.
TEST(BmpPixels, BytesBetweenThePaletteAndThePixelsAreNoColours)
{
    BmpSpec s;
    s.w = 3, s.h = 1, s.bits = 8;
    s.palette = {0xA1B2C3, 0x0D1E2F};
    s.pixel = [](int x, int) { return uint32_t(x); };
    Bytes file = withGap(qxtest::bmpFile(s), {0x11, 0x22, 0x33, 0x00});
    put32(file, kClrUsed, 2);
    ASSERT_EQ(file.size(), 70u);
    std::string error;
    EXPECT_FALSE(decodeImage(file, &error));
    EXPECT_EQ(error, "unrecognised or broken image");
    // Pixels of the palette's two entries load as they are, the gap passed over.
    s.pixel = [](int x, int) { return uint32_t(x == 1); };
    file = withGap(qxtest::bmpFile(s), {0x11, 0x22, 0x33, 0x00});
    put32(file, kClrUsed, 2);
    const auto img = decodeImage(file, &error);
    ASSERT_TRUE(img) << error;
    EXPECT_EQ(img->argb, (std::vector<uint32_t>{0xFFA1B2C3u, 0xFF0D1E2Fu, 0xFFA1B2C3u}));
}

// A palette holds its count of entries (biClrUsed), or 2 to the bits when the count is 0, and never more
// than lie before the pixels: its last entry's index loads, the next one is refused.
TEST(BmpPixels, APaletteHoldsItsCountOfEntries)
{
    const struct {
        const char* what;
        int bits;
        uint32_t clrUsed;
        int written; // entries before the pixels
        size_t gap;  // bytes after them
        uint32_t last;
    } cases[] = {
        {"1 bit, a count of 1", 1, 1, 1, 0, 0},
        {"4 bits, a count of 3", 4, 3, 3, 0, 2},
        {"8 bits, a count of 5", 8, 5, 5, 0, 4},
        {"4 bits, a count of 3 and two entries' bytes after them", 4, 3, 3, 8, 2},
        {"8 bits, a count of 5 and 6 bytes after them", 8, 5, 5, 6, 4},
        {"8 bits, a count of 7 with 4 entries before the pixels", 8, 7, 4, 0, 3},
        {"1 bit, no count: 2", 1, 0, 2, 0, 1},
        {"4 bits, no count: 16", 4, 0, 16, 0, 15},
        {"8 bits, no count: 256", 8, 0, 256, 0, 255},
        {"4 bits, no count and 11 entries before the pixels", 4, 0, 11, 0, 10},
    };
    for (const auto& c : cases)
        for (const uint32_t past : {0u, 1u}) {
            const uint32_t index = c.last + past;
            if (index >= (1u << c.bits)) continue;
            SCOPED_TRACE(std::string(c.what) + ", index " + std::to_string(index));
            BmpSpec s;
            s.w = 5, s.h = 3, s.bits = c.bits;
            for (int i = 0; i < c.written; ++i) s.palette.push_back(0x102030u * uint32_t(i + 1) ^ 0x0A0B0Cu);
            // Entry 0 everywhere but the last row's fourth pixel.
            s.pixel = [index](int x, int y) { return x == 3 && y == 2 ? index : 0u; };
            Bytes file = withGap(qxtest::bmpFile(s), Bytes(c.gap, 0xEE));
            put32(file, kClrUsed, c.clrUsed);
            std::string error;
            const auto img = decodeImage(file, &error);
            if (past) {
                EXPECT_FALSE(img);
                EXPECT_EQ(error, "unrecognised or broken image");
                continue;
            }
            ASSERT_TRUE(img) << error;
            EXPECT_EQ(img->at(3, 2), 0xFF000000u | ((0x102030u * (index + 1) ^ 0x0A0B0Cu) & 0xFFFFFF));
            EXPECT_EQ(img->at(4, 2), 0xFF000000u | 0x1A2B3Cu);
        }
}

// Direct pixels take no palette: a count of entries and a palette before them change nothing, nor does a
// count past 256.
TEST(BmpPixels, DirectPixelsPassTheirPaletteOver)
{
    BmpSpec s;
    s.w = 5, s.h = 3, s.bits = 24;
    s.palette = {0x111111, 0x222222, 0x333333};
    s.pixel = colour;
    for (const uint32_t count : {3u, 0u, 300u}) {
        SCOPED_TRACE(count);
        Bytes file = qxtest::bmpFile(s);
        put32(file, kClrUsed, count);
        const auto img = decodeImage(file);
        ASSERT_TRUE(img);
        EXPECT_EQ(img->at(4, 1), 0xFF000000u | colour(4, 1));
    }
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

// Masks that name the same bits for each colour, or none, or bits in more than one run, or bits past the
// pixel, are refused.
TEST(BmpPixels, MasksTheReaderCannotTakeAreRefused)
{
    const std::vector<std::vector<uint32_t>> masks = {
        {0x00FF, 0x00FF, 0x00FF}, {0, 0x07E0, 0x001F}, {0xF0C0, 0x0030, 0x000F}, {0x1F0000, 0x07E0, 0x001F}};
    for (const auto& m : masks) {
        BmpSpec s;
        s.w = 2, s.h = 3, s.bits = 16, s.compression = 3, s.masks = m;
        s.pixel = [](int x, int y) { return uint32_t(x * 77 + y); };
        EXPECT_FALSE(decodeBmp(qxtest::bmpFile(s))) << m[0];
        s.masks[0] = 0xF800;
        EXPECT_TRUE(decodeBmp(qxtest::bmpFile(s))) << m[0];
    }
}

// A field of more than 8 bits scaled to 8, rounded: v * 255 / (2^bits - 1).
uint32_t scaled(uint32_t v, int bits)
{
    const uint64_t most = (uint64_t(1) << bits) - 1;
    return uint32_t((uint64_t(v) * 255 * 2 + most) / (2 * most));
}

// 10-10-10-2 pixels: each colour of 10 bits scaled to 8; the 2-bit alpha of the larger header repeated.
TEST(BmpPixels, TenBitFieldsAreScaledToEight)
{
    for (const uint32_t infoSize : {40u, 108u}) {
        SCOPED_TRACE(infoSize);
        BmpSpec s;
        s.w = 5, s.h = 3, s.bits = 32, s.compression = 3, s.infoSize = infoSize;
        s.masks = {0x3FF00000, 0x000FFC00, 0x000003FF};
        if (infoSize == 108) s.masks.push_back(0xC0000000);
        // Every field at 0, 1, 2 (the values rounding sends down, to 1 and up), 511, 512 and 1023 somewhere.
        const uint32_t values[] = {0, 1, 2, 3, 511, 512, 513, 1021, 1022, 1023};
        s.pixel = [&](int x, int y) {
            const int i = x + 5 * y;
            return uint32_t(i % 4) << 30 | values[i % 10] << 20 | values[(i + 3) % 10] << 10 | values[(i + 7) % 10];
        };
        const auto img = decodeImage(qxtest::bmpFile(s));
        ASSERT_TRUE(img);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                const uint32_t v = s.pixel(x, y);
                const uint32_t a = infoSize == 108 ? (v >> 30) * 0x55 : 0xFF;
                EXPECT_EQ(img->at(x, y), a << 24 | scaled(v >> 20 & 1023, 10) << 16 | scaled(v >> 10 & 1023, 10) << 8 |
                                             scaled(v & 1023, 10))
                    << x << ", " << y;
            }
    }
    // By hand: 1 and 2 of 1023 are 0.25 and 0.5 of 255's steps, 512 is 127.6.
    EXPECT_EQ(scaled(1, 10), 0u);
    EXPECT_EQ(scaled(2, 10), 0u);
    EXPECT_EQ(scaled(3, 10), 1u);
    EXPECT_EQ(scaled(512, 10), 128u);
    EXPECT_EQ(scaled(1023, 10), 255u);
}

// A palette of 256 entries is a full 8-bit palette; one more entry is no BMP's.
TEST(BmpPixels, APaletteOf256EntriesDecodesAnd257AreRefused)
{
    BmpSpec s;
    s.w = 7, s.h = 3, s.bits = 8;
    for (uint32_t i = 0; i < 256; ++i) s.palette.push_back(i * 0x010203u ^ 0x5A0000u);
    s.pixel = [](int x, int y) { return uint32_t(255 - x - 7 * y * 11) & 0xFF; };
    std::string error;
    const auto img = decodeImage(qxtest::bmpFile(s), &error);
    ASSERT_TRUE(img) << error;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(img->at(x, y), 0xFF000000u | ((s.pixel(x, y) * 0x010203u ^ 0x5A0000u) & 0xFFFFFF)) << x << ", " << y;
    EXPECT_EQ(img->at(0, 0), 0xFF000000u | ((255 * 0x010203u ^ 0x5A0000u) & 0xFFFFFF));
    s.palette.push_back(0x123456);
    Bytes more = qxtest::bmpFile(s);
    // Without a count of entries an 8-bit palette is 256 of them: the 257th is a gap before the pixels.
    const auto gapped = decodeImage(more);
    ASSERT_TRUE(gapped);
    EXPECT_EQ(gapped->argb, img->argb);
    put32(more, kClrUsed, 257);
    EXPECT_FALSE(decodeImage(more));
}

// The sample data's 256-colour skins: each pixel is its palette entry, read here from the file's bytes.
TEST(BmpPixels, TheSampleDatasFullPalettesDecode)
{
    for (const char* name : {"faerie2.bmp", "sydney.bmp"}) {
        SCOPED_TRACE(name);
        const std::string path = qxtest::sampleFile(std::string("assimp/models/MD2/") + name);
        if (path.empty()) continue;
        const std::string text = qxtest::fileBytes(path);
        const Bytes file(text.begin(), text.end());
        const auto img = decodeImage(file);
        ASSERT_TRUE(img);
        const auto le = [&](size_t at, int n) {
            uint32_t v = 0;
            for (int k = n - 1; k >= 0; --k) v = v << 8 | file[at + size_t(k)];
            return v;
        };
        const uint32_t width = le(18, 4), height = le(22, 4), offBits = le(10, 4);
        ASSERT_EQ(le(28, 2), 8u);
        ASSERT_EQ((offBits - 54) / 4, 256u);
        ASSERT_EQ(uint32_t(img->width), width);
        ASSERT_EQ(uint32_t(img->height), height);
        const uint32_t rowBytes = (width + 3) / 4 * 4;
        for (uint32_t y = 0; y < height; y += 7)
            for (uint32_t x = 0; x < width; x += 5) {
                const uint32_t index = file[offBits + (height - 1 - y) * rowBytes + x];
                ASSERT_EQ(img->at(int(x), int(y)), 0xFF000000u | (le(54 + 4 * index, 4) & 0xFFFFFF)) << x << ", " << y;
            }
    }
}

// A BMP of w x h with `bits` bits a pixel, with bit masks or without, whose file ends right after the last
// row's pixels (its padding left out, as a reader may read no further).
Bytes depthFile(int bits, bool masks, int w, int h)
{
    const uint64_t rowBytes = (uint64_t(w) * uint64_t(bits) + 31) / 32 * 4;
    const uint64_t lastRow = (uint64_t(w) * uint64_t(bits) + 7) / 8;
    const int entries = bits <= 8 ? 1 << bits : 0;
    Bytes b = {'B', 'M'};
    qxtest::putLe(b, 0, 8);
    qxtest::putLe(b, 14 + 40 + (masks ? 12 : 0) + 4 * uint64_t(entries), 4);
    qxtest::putLe(b, 40, 4);
    qxtest::putLe(b, uint32_t(w), 4), qxtest::putLe(b, uint32_t(h), 4);
    qxtest::putLe(b, 1, 2), qxtest::putLe(b, uint32_t(bits), 2), qxtest::putLe(b, masks ? 3 : 0, 4);
    b.resize(14 + 40, 0);
    if (masks) {
        if (bits >= 32) {
            qxtest::putLe(b, 0x3FF00000, 4), qxtest::putLe(b, 0x000FFC00, 4), qxtest::putLe(b, 0x000003FF, 4);
        } else {
            qxtest::putLe(b, 0x7C00, 4), qxtest::putLe(b, 0x03E0, 4), qxtest::putLe(b, 0x001F, 4);
        }
    }
    for (int i = 0; i < entries; ++i) qxtest::putLe(b, 0x00406080u + uint32_t(i), 4);
    for (uint64_t i = 0; i < rowBytes * uint64_t(h - 1) + lastRow; ++i) b.push_back(uint8_t(0x3B * i + 0x11));
    // A block of the file's size: a read past its end leaves the block.
    return Bytes(b.begin(), b.end());
}

// Every bit count from 0 to 64, with masks and without: the format's depths give their pixels, every other
// is refused before a pixel is read or a picture allocated, whatever the bytes its rows would take.
TEST(BmpPixels, OnlyTheFormatsDepthsDecode)
{
    for (const bool masks : {false, true})
        for (int bits = 0; bits <= 64; ++bits) {
            SCOPED_TRACE(std::to_string(bits) + (masks ? " bits with masks" : " bits"));
            const bool format = masks ? bits == 16 || bits == 32 : bits == 1 || bits == 4 || bits == 8 || bits == 16 ||
                                                                       bits == 24 || bits == 32;
            const Bytes file = depthFile(bits, masks, 5, 3);
            const uint64_t before = picturePixelsAllocated();
            const auto img = decodeImage(file);
            EXPECT_EQ(bool(img), format);
            if (!format || !img) {
                EXPECT_FALSE(bmpSize(file));
                EXPECT_FALSE(decodeBmp(file));
                EXPECT_EQ(picturePixelsAllocated(), before);
                continue;
            }
            // The pixels of the format's depths, worked out from the bytes the fixture wrote.
            const size_t rowBytes = (5 * size_t(bits) + 31) / 32 * 4;
            const size_t offBits = 14 + 40 + (masks ? 12 : 0) + (bits <= 8 ? 4u << bits : 0);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 5; ++x) {
                    const size_t at = offBits + size_t(2 - y) * rowBytes;
                    const auto byte = [&](size_t k) { return uint32_t(file[at + k]); };
                    uint32_t want = 0;
                    if (bits <= 8) {
                        const size_t per = 8 / size_t(bits);
                        const uint32_t index = byte(size_t(x) / per) >> (8 - size_t(bits) * (size_t(x) % per + 1)) &
                                               ((1u << bits) - 1);
                        want = 0xFF406080u + index;
                    } else if (bits == 16) {
                        const uint32_t v = byte(2 * size_t(x)) | byte(2 * size_t(x) + 1) << 8;
                        want = 0xFF000000u | widen(v >> 10 & 31, 5) << 16 | widen(v >> 5 & 31, 5) << 8 | widen(v & 31, 5);
                    } else if (bits == 24) {
                        want = 0xFF000000u | byte(3 * size_t(x) + 2) << 16 | byte(3 * size_t(x) + 1) << 8 | byte(3 * size_t(x));
                    } else {
                        const size_t p = 4 * size_t(x);
                        const uint32_t v = byte(p) | byte(p + 1) << 8 | byte(p + 2) << 16 | byte(p + 3) << 24;
                        want = masks ? 0xFF000000u | scaled(v >> 20 & 1023, 10) << 16 | scaled(v >> 10 & 1023, 10) << 8 |
                                           scaled(v & 1023, 10)
                                     : v;
                    }
                    EXPECT_EQ(img->at(x, y), want) << x << ", " << y;
                }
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
