// What a decode may cost: a declared size the file's bytes cannot hold is refused before decoding, every
// decode is held to the bound of its file, and a picture refused after its charge gives it back.
#include "engine/platform/gfx/BmpImage.h"
#include "engine/platform/image/DecodeLimits.h"
#include "engine/platform/image/Image.h"
#include "runtime/LoadBudget.h"
#include "tests/support/OneColourPng.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace qx;
using namespace qx::image;

constexpr const char* kTooShort = "file too short for its declared image size";

void le16(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

void be32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        b[at + size_t(k)] = uint8_t(v >> (24 - 8 * k));
}

// An uncompressed true-colour TGA header declaring w x h pixels of 24 bits, followed by extra bytes.
std::vector<uint8_t> tga(uint32_t w, uint32_t h, size_t extra, uint8_t type = 2)
{
    std::vector<uint8_t> b(18 + extra, 0x40);
    std::fill(b.begin(), b.begin() + 18, uint8_t{0});
    b[2] = type;
    le16(b, 12, w);
    le16(b, 14, h);
    b[16] = 24;
    return b;
}

// A 24-bit BMP file of w x h grey pixels, as the engine writes it.
std::vector<uint8_t> bmp(int32_t w, int32_t h)
{
    gfx::SurfaceData s;
    s.width = w;
    s.height = h;
    s.format = gfx::FMT_X8R8G8B8;
    s.pitch = w * 4;
    s.bytes.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0x80);
    return gfx::BmpImage::encode(s);
}

// A PNG signature and header chunk declaring w x h RGBA pixels, with no image data.
std::vector<uint8_t> pngHeader(uint32_t w, uint32_t h)
{
    std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    b.resize(8 + 25, 0);
    be32(b, 8, 13);
    b[12] = 'I', b[13] = 'H', b[14] = 'D', b[15] = 'R';
    be32(b, 16, w);
    be32(b, 20, h);
    b[24] = 8; // bit depth
    b[25] = 6; // RGBA
    return b;
}

TEST(DecodeLimits, ADeclaredSizeTheBytesCannotHoldIsRefusedBeforeDecoding)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> halfBmp = bmp(64, 64);
    halfBmp.resize(halfBmp.size() / 2);
    const Case cases[] = {
        {"a 20-byte TGA of 2816 x 15359", tga(2816, 15359, 2)},
        {"a TGA one byte short", tga(4, 4, 4 * 4 * 3 - 1)},
        {"a TGA with a palette it does not hold", [] {
             auto b = tga(2, 2, 12, 1);
             b[1] = 1;
             le16(b, 5, 256); // 256 palette entries of 24 bits
             b[7] = 24;
             b[16] = 8;
             return b;
         }()},
        {"a BMP cut in half", halfBmp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(declaredSizeFits(c.bytes));
        std::string error;
        EXPECT_FALSE(decodeImage(c.bytes, &error));
        EXPECT_EQ(error, kTooShort);
    }
}

TEST(DecodeLimits, FilesThatHoldTheirPixelsStillDecode)
{
    const std::vector<uint8_t> whole = bmp(64, 48);
    EXPECT_TRUE(declaredSizeFits(whole));
    const auto img = decodeImage(whole);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width, 64);
    EXPECT_EQ(img->height, 48);
    const std::vector<uint8_t> small = tga(4, 3, 4 * 3 * 3);
    EXPECT_TRUE(declaredSizeFits(small));
    const auto t = decodeImage(small);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->width, 4);
    EXPECT_EQ(t->height, 3);
    // Run-length TGA data and compressed formats can be smaller than their picture: the size test
    // leaves them to the decoder.
    EXPECT_TRUE(declaredSizeFits(tga(2816, 15359, 2, 10)));
    EXPECT_TRUE(declaredSizeFits(pngHeader(4000, 4000)));
}

// A chunk of a PNG file: its length, type and data (the decoder does not check the sum that follows).
std::vector<uint8_t> pngChunk(const char* type, size_t bytes)
{
    std::vector<uint8_t> c(12 + bytes, 0x55);
    be32(c, 0, uint32_t(bytes));
    std::copy(type, type + 4, c.begin() + 4);
    return c;
}

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The fewest image data bytes that could inflate to the rows of w x h RGBA pixels (1032 bytes a byte).
std::vector<uint8_t> pngDataChunk(uint32_t w, uint32_t h)
{
    const uint64_t rows = uint64_t(h) * (1 + 4 * uint64_t(w));
    return pngChunk("IDAT", size_t((rows + 1031) / 1032));
}

TEST(DecodeLimits, AnImageAboveTheMemoryCapIsRefused)
{
    // 9000 x 9000 RGBA pixels are 324 MB of output alone, and as much again for their copy; image data that
    // could make them does not pay for that.
    std::string error;
    const uint64_t decodes = DecodeBudget::started();
    EXPECT_FALSE(decodeImage(pngHeader(9000, 9000) + pngDataChunk(9000, 9000), &error));
    EXPECT_EQ(error, kTooLargeForItsFile);
    EXPECT_EQ(DecodeBudget::started(), decodes);
}

TEST(DecodeLimits, TheBoundFollowsTheBytesThatCarryThePicture)
{
    // A header with the least image data that could make its rows may declare one texture of the largest
    // size the engine takes, 4096 x 4096, but not 8000 x 7000, whose decode a file of image data a few
    // megabytes long may hold; a private chunk as long buys nothing, and is refused before decoding. A
    // header alone makes nothing.
    const uint64_t decode = uint64_t(8000) * 7000 * (4 + kDecoderBytesPerPixel);
    ASSERT_GT(decode, kImageBound.allowance);
    // The least image data whose bytes, with the signature, the header and the chunk's own, pay for it.
    const uint64_t pictureBytes = (decode - kImageBound.allowance + kImageBound.factor - 1) / kImageBound.factor;
    const size_t enough = size_t(pictureBytes) - pngHeader(8000, 7000).size() - pngChunk("IDAT", 0).size();
    constexpr const char* kDecoded = "unrecognised or broken image";
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        const char* error;
    };
    const Case cases[] = {
        {"a 4096 x 4096 header", pngHeader(4096, 4096) + pngDataChunk(4096, 4096), kDecoded},
        {"a 4096 x 4096 header alone", pngHeader(4096, 4096), kTooLargeForItsFile},
        {"an 8000 x 7000 header", pngHeader(8000, 7000) + pngDataChunk(8000, 7000), kTooLargeForItsFile},
        {"with image data that pays for it", pngHeader(8000, 7000) + pngChunk("IDAT", enough), kDecoded},
        {"with image data a byte short", pngHeader(8000, 7000) + pngChunk("IDAT", enough - 1), kTooLargeForItsFile},
        {"with a private chunk as long", pngHeader(8000, 7000) + pngChunk("prIv", enough), kTooLargeForItsFile},
        {"with a text chunk as long", pngHeader(8000, 7000) + pngChunk("tEXt", enough), kTooLargeForItsFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint64_t decodes = DecodeBudget::started();
        std::string error;
        EXPECT_FALSE(decodeImage(c.file, &error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(DecodeBudget::started() - decodes, c.error == kDecoded ? 1u : 0u);
    }
}

TEST(DecodeLimits, TheBudgetRefusesWhatWouldExceedItAndTakesBackWhatIsFreed)
{
    void* outside = budgetMalloc(4096);
    ASSERT_NE(outside, nullptr) << "no budget, no limit";
    {
        // A file of 100 bytes may build 1,200; 300 were charged for the decode, and something else took 200:
        // the decode may hold its 300 and the 700 left.
        rt::LoadBudget load("image", 100, {2, 1000});
        load.charge(200, 1);
        load.charge(300, 1);
        const DecodeBudget budget(load, 300);
        void* a = budgetMalloc(600);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(budgetMalloc(600), nullptr);
        void* grown = budgetRealloc(a, 900);
        EXPECT_EQ(grown, nullptr) << "600 held and 900 more do not fit";
        budgetFree(a);
        void* b = budgetMalloc(900);
        ASSERT_NE(b, nullptr) << "the freed bytes came back";
        static_cast<unsigned char*>(b)[0] = 7;
        void* c = budgetRealloc(b, 50);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(static_cast<unsigned char*>(c)[0], 7) << "a shrinking block keeps its bytes";
        budgetFree(c);
    }
    budgetFree(outside);
    void* after = budgetMalloc(size_t(1) << 20);
    EXPECT_NE(after, nullptr) << "the budget ends with its scope";
    budgetFree(after);
}

TEST(DecodeLimits, LoadingAFileSaysWhyItWasRefused)
{
    char folder[] = "/tmp/qxdecode-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/tiny.tga";
    const std::vector<uint8_t> bytes = tga(2816, 15359, 2);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
    std::string error;
    EXPECT_FALSE(loadImageFile(path, &error));
    EXPECT_EQ(error, kTooShort);
    std::remove(path.c_str());
    ::rmdir(folder);
}

// What its load holds after a decode: a decoded picture keeps its charge (its caller holds it), a picture its
// decoder refuses after the charge, or whose caller refuses what it would make of it, gives the charge back.
TEST(DecodeLimits, APictureRefusedAfterItsDecodeWasChargedGivesTheChargeBack)
{
    const uint64_t decode = uint64_t(96) * 40 * (4 + kDecoderBytesPerPixel);
    const auto refuseAll = [](int32_t, int32_t) { throw std::runtime_error("the caller's charge is refused"); };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        BeforeDecode beforeDecode;
        bool decoded;
        uint64_t held;
    };
    const Case cases[] = {
        {"decoded", qxtest::oneColourPng(96, 40, 0x21), {}, true, decode},
        // The last row names filter 5: libpng finds it only there, after the decode began.
        {"damaged body", qxtest::oneColourPng(96, 40, 0x21, 5), {}, false, 0},
        {"caller refuses", qxtest::oneColourPng(96, 40, 0x21), refuseAll, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rt::LoadBudget model("model", 0, {0, 1000});
        model.charge(1, 700);
        std::string error;
        std::optional<Image> img;
        try {
            img = decodeImage(c.bytes, &error, c.beforeDecode);
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(img.has_value(), c.decoded) << error;
        EXPECT_EQ(model.used(), 700 + c.held);
    }
}

} // namespace
