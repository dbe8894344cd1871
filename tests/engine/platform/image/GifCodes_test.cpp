// The work a GIF asks of its decoder: the strings its codes write counted before decoding, a file whose
// codes keep naming their longest strings refused, a file written by a real encoder decoded.
#include "engine/platform/image/DecodeLimits.h"
#include "engine/platform/image/GifCodes.h"
#include "engine/platform/image/Image.h"
#include "tests/support/GifBytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace qx::image;

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kPalette[4] = {0x000000, 0xFF0000, 0x00FF00, 0x3050F0};

// Codes as the decoder reads them: least significant bit first, at the code size the decoder is at,
// which grows as its table fills (a minimum code size of 2: clear is 4, the end 5).
class CodeWriter {
public:
    void clear()
    {
        put(4);
        size_ = 3;
        avail_ = 6;
        sinceClear_ = 0;
    }
    void code(uint32_t c)
    {
        put(c);
        if (++sinceClear_ >= 2) ++avail_;
        if ((avail_ & ((1u << size_) - 1)) == 0 && avail_ <= 0x0FFF) ++size_;
    }
    uint32_t avail() const { return avail_; }
    // The codes in sub-blocks, the end code last.
    Bytes finish()
    {
        put(5);
        if (used_ > 0) data_.push_back(uint8_t(acc_));
        Bytes out = {2};
        qxtest::gifbytes::putSubBlocks(out, data_);
        return out;
    }

private:
    void put(uint32_t c)
    {
        acc_ |= c << used_;
        used_ += int(size_);
        while (used_ >= 8) {
            data_.push_back(uint8_t(acc_));
            acc_ >>= 8;
            used_ -= 8;
        }
    }
    Bytes data_;
    uint32_t acc_ = 0;
    int used_ = 0;
    uint32_t size_ = 3, avail_ = 6, sinceClear_ = 0;
};

// A w x h GIF of the four-colour palette with the image data given (code size, sub-blocks, the empty one),
// the bytes of `extensions` before its image.
Bytes gif(int w, int h, const Bytes& data, const Bytes& extensions = {})
{
    Bytes b = {'G', 'I', 'F', '8', '9', 'a', uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), 0x81, 0, 0};
    for (uint32_t c : kPalette) b.insert(b.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
    b.insert(b.end(), extensions.begin(), extensions.end());
    b.insert(b.end(), {0x2C, 0, 0, 0, 0, uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), 0});
    b.insert(b.end(), data.begin(), data.end());
    b.push_back(0x3B);
    return b;
}

// The image data the writer made.
Bytes written(const std::function<void(CodeWriter&)>& codes)
{
    CodeWriter writer;
    codes(writer);
    return writer.finish();
}

// A real encoder's image data of the pixels (a code size of 2).
Bytes encoded(const std::vector<uint32_t>& pixels)
{
    Bytes out = {2};
    qxtest::gifbytes::putSubBlocks(out, qxtest::lzwCodes(2, std::vector<uint8_t>(pixels.begin(), pixels.end())));
    return out;
}

TEST(GifCodes, AnEncodersCodesWriteThePictureOnceAndDecode)
{
    // 37 x 23 of diagonal bands: strings of every length the table grows to.
    const int w = 37, h = 23;
    std::vector<uint32_t> pixels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pixels.push_back(uint32_t((x + 2 * y) / 3 % 4));
    const Bytes file = gif(w, h, encoded(pixels));
    const GifWork work = gifWork(file);
    EXPECT_EQ(work.picturePixels, uint64_t(w * h));
    EXPECT_EQ(work.codePixels, uint64_t(w * h));
    const auto img = decodeImage(file);
    ASSERT_TRUE(img);
    ASSERT_EQ(img->width, w);
    ASSERT_EQ(img->height, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(img->at(x, y), 0xFF000000u | kPalette[pixels[size_t(y * w + x)]]) << x << ", " << y;
}

TEST(GifCodes, CodesUpToTheBoundDecodeAndOnePastItIsRefused)
{
    // A 3 x 2 picture, then literal codes of one pixel each past its end, which the decoder still follows.
    const uint64_t most = kMaxGifPasses * 6 + kGifSlack;
    const auto literals = [](uint64_t n) {
        return gif(3, 2, written([n](CodeWriter& c) {
            c.clear();
            for (uint64_t k = 0; k < n; ++k) c.code(uint32_t(k % 4));
        }));
    };
    EXPECT_EQ(gifWork(literals(most)).codePixels, most);
    const auto img = decodeImage(literals(most));
    ASSERT_TRUE(img);
    EXPECT_EQ(img->at(2, 1), 0xFF000000u | kPalette[1]);
    std::string error;
    EXPECT_FALSE(decodeImage(literals(most + 1), &error));
    EXPECT_EQ(error, "too many codes for its picture");
}

// Codes that each name the entry made just before (a string one longer each time), then the longest one
// again and again, table after table: 35 KB that write 68 million pixels.
void longestStrings(CodeWriter& c)
{
    for (int table = 0; table < 3; ++table) {
        c.clear();
        c.code(0);
        while (c.avail() < 4095) c.code(c.avail());
        while (c.avail() < 8000) c.code(4094);
    }
}

TEST(GifCodes, CodesThatKeepNamingTheLongestStringsAreRefusedBeforeDecoding)
{
    const Bytes file = gif(1, 1, written(longestStrings));
    ASSERT_LT(file.size(), 40u << 10);
    EXPECT_GT(gifWork(file).codePixels, uint64_t(60) << 20);
    std::string error;
    EXPECT_FALSE(decodeImage(file, &error));
    EXPECT_EQ(error, "too many codes for its picture");
}

// The extensions the decoder takes before an image, each skipped as it skips them.
struct Extension {
    const char* layout;
    Bytes bytes;
};

Bytes concat(Bytes a, const Bytes& b, const Bytes& c)
{
    a.insert(a.end(), b.begin(), b.end());
    a.insert(a.end(), c.begin(), c.end());
    return a;
}

const Extension kExtensions[] = {
    {"graphic control of length 4, its fields, an empty sub-block", {0x21, 0xF9, 0x04, 0x00, 0x0A, 0x00, 0x07, 0x00}},
    {"graphic control of length 4, then sub-blocks", {0x21, 0xF9, 0x04, 0x00, 0x0A, 0x00, 0x07, 0x02, 0x2C, 0x3B, 0x00}},
    {"graphic control of length 5, then its empty sub-block", {0x21, 0xF9, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {"graphic control of length 3, then sub-blocks", {0x21, 0xF9, 0x03, 0x01, 0x2C, 0x00, 0x01, 0x3B, 0x00}},
    {"graphic control of length 0", {0x21, 0xF9, 0x00}},
    {"comment in sub-blocks", {0x21, 0xFE, 0x03, 'a', 0x2C, 'c', 0x02, 0x21, 0xF9, 0x00}},
    {"application in sub-blocks", concat({0x21, 0xFF, 0x0B}, Bytes(11, 'N'), {0x03, 0x01, 0x00, 0x00, 0x00})},
    {"plain text in sub-blocks", concat({0x21, 0x01, 0x0C}, Bytes(12, 0x2C), {0x02, 'h', 'i', 0x00})},
    {"an unknown label in sub-blocks", {0x21, 0x77, 0x02, 0xF9, 0x05, 0x00}},
    {"a comment with no sub-blocks", {0x21, 0xFE, 0x00}},
};

TEST(GifCodes, TheWalkSkipsEachExtensionAsTheDecoderDoes)
{
    // An encoder's 5 x 3 picture behind each: the walk finds its codes, and the decoder its pixels.
    std::vector<uint32_t> pixels;
    for (uint32_t i = 0; i < 15; ++i) pixels.push_back(i * 7 % 4);
    for (const Extension& e : kExtensions) {
        SCOPED_TRACE(e.layout);
        const Bytes file = gif(5, 3, encoded(pixels), e.bytes);
        EXPECT_EQ(gifWork(file).codePixels, 15u);
        const auto img = decodeImage(file);
        ASSERT_TRUE(img);
        EXPECT_EQ(img->at(4, 2), 0xFF000000u | kPalette[pixels[14]]);
    }
}

TEST(GifCodes, AnImageBehindAnyExtensionWhoseCodesAskTooMuchIsRefusedBeforeDecoding)
{
    for (const Extension& e : kExtensions) {
        SCOPED_TRACE(e.layout);
        const Bytes file = gif(1, 1, written(longestStrings), e.bytes);
        EXPECT_GT(gifWork(file).codePixels, uint64_t(60) << 20);
        const uint64_t decodes = DecodeBudget::started();
        std::string error;
        EXPECT_FALSE(decodeImage(file, &error));
        EXPECT_EQ(error, "too many codes for its picture");
        EXPECT_EQ(DecodeBudget::started(), decodes);
    }
}

} // namespace
