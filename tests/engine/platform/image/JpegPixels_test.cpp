// JPEG files through libjpeg-turbo: baseline, progressive, grey and CMYK pictures give their pixels, and
// damaged files (no scan, no quantisation table, overflowing coefficients, a scan cut inside a code) give a
// refusal or a defined picture, never what memory held before.
#include "engine/platform/image/DecodeLimits.h"
#include "engine/platform/image/Image.h"
#include "engine/platform/image/JpegPixels.h"
#include "tests/support/JpegWrite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace qx::image;
using Bytes = std::vector<uint8_t>;

constexpr const char* kBroken = "unrecognised or broken image";

// A smooth w x h picture of `components` bytes a pixel, each channel its own slope, so rows and columns and
// channels cannot be swapped unseen.
Bytes smooth(int w, int h, int components)
{
    Bytes out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < components; ++c)
                out.push_back(uint8_t(std::clamp(40 + c * 50 + x * (3 - c) + y * (c + 1), 0, 255)));
    return out;
}

// w x h pixels of noise: every block codes many coefficients.
Bytes noise(int w, int h, unsigned seed)
{
    Bytes out(size_t(w) * size_t(h) * 3);
    for (uint8_t& v : out) {
        seed = seed * 1103515245u + 12345u;
        v = uint8_t(seed >> 16);
    }
    return out;
}

uint32_t channel(uint32_t argb, int shift)
{
    return (argb >> shift) & 255;
}

// The largest difference of a channel between the picture and RGB samples.
int largestDifference(const Image& img, const Bytes& rgb)
{
    int most = 0;
    for (size_t i = 0; i < img.argb.size(); ++i)
        for (int c = 0; c < 3; ++c)
            most = std::max(most, std::abs(int(channel(img.argb[i], 16 - 8 * c)) - int(rgb[i * 3 + size_t(c)])));
    return most;
}

size_t find(const Bytes& b, std::initializer_list<uint8_t> marker, size_t from = 0)
{
    const Bytes m(marker);
    return size_t(std::search(b.begin() + std::ptrdiff_t(from), b.end(), m.begin(), m.end()) - b.begin());
}

// The file without every segment of one marker.
Bytes without(Bytes b, uint8_t marker)
{
    for (size_t at = find(b, {0xFF, marker}); at < b.size(); at = find(b, {0xFF, marker}, at)) {
        const size_t length = size_t(b[at + 2]) << 8 | b[at + 3];
        b.erase(b.begin() + std::ptrdiff_t(at), b.begin() + std::ptrdiff_t(at + 2 + length));
    }
    return b;
}

TEST(JpegPixels, BaselineProgressiveGreyAndInkPicturesGiveTheirPixels)
{
    // 37 x 21: neither side a whole block, so the edges' padding shows.
    const int w = 37, h = 21;
    const Bytes rgb = smooth(w, h, 3), grey = smooth(w, h, 1), cmyk = smooth(w, h, 4);
    const auto decode = [](const Bytes& file) {
        std::string error;
        auto img = decodeImage(file, &error);
        EXPECT_TRUE(img) << error;
        return img.value_or(Image{});
    };
    const Image baseline = decode(qxtest::writeJpeg({w, h, 3, 100}, rgb));
    ASSERT_EQ(baseline.width, w);
    ASSERT_EQ(baseline.height, h);
    EXPECT_LE(largestDifference(baseline, rgb), 3);
    for (uint32_t p : baseline.argb)
        ASSERT_EQ(p >> 24, 255u);
    // The same coefficients sent in ten scans give the same pixels.
    EXPECT_EQ(decode(qxtest::writeJpeg({w, h, 3, 100, true}, rgb)).argb, baseline.argb);
    const Image subsampled = decode(qxtest::writeJpeg({w, h, 3, 100, true, true}, rgb));
    EXPECT_LE(largestDifference(subsampled, rgb), 6);
    EXPECT_EQ(decode(qxtest::writeJpeg({w, h, 3, 100, false, true, 1}, rgb)).argb,
              decode(qxtest::writeJpeg({w, h, 3, 100, false, true}, rgb)).argb)
        << "restart markers change nothing";

    const Image greyImg = decode(qxtest::writeJpeg({w, h, 1, 100, true}, grey));
    ASSERT_EQ(greyImg.argb.size(), grey.size());
    for (size_t i = 0; i < grey.size(); ++i) {
        const uint32_t p = greyImg.argb[i];
        ASSERT_EQ(p, 0xFF000000u | channel(p, 0) * 0x010101u) << i;
        ASSERT_LE(std::abs(int(channel(p, 0)) - int(grey[i])), 1) << i;
    }

    // Adobe's inverted inks: each colour its ink scaled by the black one.
    const Image inks = decode(qxtest::writeJpeg({w, h, 4, 100}, cmyk));
    ASSERT_EQ(inks.argb.size(), size_t(w * h));
    for (size_t i = 0; i < inks.argb.size(); ++i)
        for (int c = 0; c < 3; ++c) {
            const int k = cmyk[i * 4 + 3], expected = (cmyk[i * 4 + size_t(c)] * k + 127) / 255;
            ASSERT_LE(std::abs(int(channel(inks.argb[i], 16 - 8 * c)) - expected), 3) << i << " " << c;
        }
}

TEST(JpegPixels, AJpegWithoutAScanAfterAPictureOfItsShapeIsRefused)
{
    const int w = 64, h = 48;
    const Bytes first = qxtest::writeJpeg({w, h, 3, 90}, noise(w, h, 7));
    const auto picture = decodeImage(first);
    ASSERT_TRUE(picture);
    // The same headers, the scan and all after it gone: 600-odd bytes of frame and tables.
    Bytes scanless(first.begin(), first.begin() + std::ptrdiff_t(find(first, {0xFF, 0xDA})));
    scanless.insert(scanless.end(), {0xFF, 0xD9});
    for (const Bytes& file : {scanless, Bytes(scanless.begin(), scanless.end() - 2)}) {
        std::string error;
        EXPECT_FALSE(decodeImage(file, &error));
        EXPECT_EQ(error, kBroken);
    }
    // Nor do scans of AC coefficients alone make a picture.
    const Bytes oneScan = qxtest::writeJpeg({w, h, 3, 90, true}, noise(w, h, 7));
    Bytes lumaOnly = oneScan;
    const size_t firstScan = find(lumaOnly, {0xFF, 0xDA});
    ASSERT_EQ(lumaOnly[firstScan + 4], 3) << "the first scan of the progression gives every component's DC";
    // The scan and its coded data, up to the next scan's tables.
    const size_t next = find(lumaOnly, {0xFF, 0xC4}, firstScan + 2);
    ASSERT_LT(next, find(lumaOnly, {0xFF, 0xDA}, firstScan + 2));
    lumaOnly.erase(lumaOnly.begin() + std::ptrdiff_t(firstScan), lumaOnly.begin() + std::ptrdiff_t(next));
    std::string error;
    EXPECT_FALSE(decodeImage(lumaOnly, &error)) << "the later scans give AC coefficients or refine DC";
    EXPECT_EQ(error, "file too short for its declared image size");
}

// A baseline 16 x 8 grey JPEG coded by hand: its quantisation table (16-bit values), one DC table whose one
// code of `dcBits` zero bits stands for a difference of `dcSize` bits, one AC table of a 1-bit end of block,
// and the scan's bytes.
Bytes handMade(uint16_t quantisation, int dcBits, int dcSize, const Bytes& scan, bool progressive = false,
               int approximationLow = 0)
{
    Bytes b = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x83, 0x10};
    for (int i = 0; i < 64; ++i)
        b.insert(b.end(), {uint8_t(quantisation >> 8), uint8_t(quantisation)});
    b.insert(b.end(), {0xFF, uint8_t(progressive ? 0xC2 : 0xC0), 0x00, 0x0B, 8, 0, 8, 0, 16, 1, 1, 0x11, 0});
    Bytes dc = {0xFF, 0xC4, 0x00, 0x14, 0x00};
    for (int k = 1; k <= 16; ++k)
        dc.push_back(k == dcBits ? 1 : 0);
    dc.push_back(uint8_t(dcSize));
    b.insert(b.end(), dc.begin(), dc.end());
    b.insert(b.end(), {0xFF, 0xC4, 0x00, 0x14, 0x10, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00});
    b.insert(b.end(), {0xFF, 0xDA, 0x00, 0x08, 1, 1, 0x00, 0, uint8_t(progressive ? 0 : 63), uint8_t(approximationLow)});
    b.insert(b.end(), scan.begin(), scan.end());
    b.insert(b.end(), {0xFF, 0xD9});
    return b;
}

// Coded data of these bits ('0' and '1'), padded with ones, a zero byte stuffed after each 0xFF.
Bytes coded(const std::string& bits)
{
    Bytes out;
    for (size_t at = 0; at < bits.size(); at += 8) {
        std::string byte = bits.substr(at, 8);
        byte.resize(8, '1');
        out.push_back(uint8_t(std::stoi(byte, nullptr, 2)));
        if (out.back() == 0xFF) out.push_back(0x00);
    }
    return out;
}

TEST(JpegPixels, DamagedFilesGiveARefusalOrADefinedPicture)
{
    // The largest difference of 11 bits in both blocks: a DC coefficient of 4094 at the end (a 1-bit DC code,
    // the bits, and in a sequential scan a 1-bit end of block).
    const std::string difference = "0" + std::string(11, '1');
    const Bytes largest = coded(difference + "0" + difference + "0"), largestDc = coded(difference + difference);
    Bytes realFile = qxtest::writeJpeg({24, 16, 3, 80}, noise(24, 16, 3));
    struct Case {
        const char* what;
        Bytes file;
        bool refused;
    };
    const Case cases[] = {
        {"no quantisation table", without(realFile, 0xDB), true},
        {"a quantisation value of 65535 over the largest DC", handMade(65535, 1, 11, largest), false},
        {"a first DC scan shifting large values by 13", handMade(1, 1, 11, largestDc, true, 13), false},
        {"a first DC scan shifting by 14", handMade(1, 1, 11, largestDc, true, 14), true},
        // A 16-bit DC code for a 15-bit difference, and the scan ends after the code.
        {"a DC code leaving the bit buffer short", handMade(1, 16, 15, {0x00, 0x00}), false},
        {"a DC table of a 16-bit difference", handMade(1, 1, 16, {0x00, 0x00}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        const auto img = decodeImage(c.file, &error);
        EXPECT_EQ(!img, c.refused) << error;
        if (img) {
            EXPECT_EQ(img->argb.size(), 16u * 8u);
        } else {
            EXPECT_EQ(error, kBroken);
        }
    }
}

TEST(JpegPixels, AScanDecodingWithATableNoSegmentDefinedIsRefused)
{
    const Bytes good = qxtest::writeJpeg({24, 16, 3, 80}, noise(24, 16, 5));
    ASSERT_TRUE(decodeImage(good));
    std::string error;
    // libjpeg would decode it with the standard tables in place of the file's.
    EXPECT_FALSE(decodeImage(without(good, 0xC4), &error));
    EXPECT_EQ(error, kBroken);
}

TEST(JpegPixels, TheHeaderIsReadBeforeThePixelsAndABrokenOneGivesNoSize)
{
    const Bytes file = qxtest::writeJpeg({40, 24, 3, 80}, noise(40, 24, 9));
    JpegPixels jpeg(file);
    ASSERT_TRUE(jpeg.headerRead());
    EXPECT_EQ(jpeg.width(), 40);
    EXPECT_EQ(jpeg.height(), 24);
    EXPECT_FALSE(jpeg.pixels(0, uint64_t(1) << 30)) << "a file of one scan is refused when no scan is allowed";
    for (const Bytes& broken : {Bytes{0xFF, 0xD8, 0xFF}, Bytes(file.begin(), file.begin() + 40), Bytes{}}) {
        JpegPixels cut(broken);
        EXPECT_FALSE(cut.headerRead());
        EXPECT_EQ(cut.width(), 0);
        EXPECT_FALSE(cut.pixels(1, uint64_t(1) << 30));
    }
}

TEST(JpegPixels, AProgressiveFileIsRefusedWhenItsCoefficientsPassWhatTheDecodeMayHold)
{
    // 320 x 240, three components at full resolution: 460,800 bytes of coefficients.
    const Bytes file = qxtest::writeJpeg({320, 240, 3, 80, true}, noise(320, 240, 11));
    for (const uint64_t memory : {uint64_t(300) << 10, uint64_t(1) << 20}) {
        JpegPixels jpeg(file);
        ASSERT_TRUE(jpeg.headerRead());
        EXPECT_EQ(jpeg.pixels(20, memory).has_value(), memory > (uint64_t(1) << 19)) << memory;
    }
}

} // namespace
