// 24-bit BMP files from device pixels: header, row order and padding, and the conversion of each format.
#include "engine/platform/gfx/BmpImage.h"

#include "engine/core/Error.h"
#include "runtime/Paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace qx::gfx;

namespace {

// A 1 x 1 surface whose pitch is the format's byte count, so the stored bytes are exactly one
// pixel.
SurfaceData onePixel(int32_t format, std::vector<uint8_t> bytes)
{
    SurfaceData s;
    s.width = 1;
    s.height = 1;
    s.format = format;
    s.pitch = formatBytes(format);
    s.bytes = std::move(bytes);
    return s;
}

struct ConvertCase {
    int32_t format;
    std::vector<uint8_t> stored;
    uint8_t b, g, r;
};

class Convert : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(Convert, StoredPixelBecomesBlueGreenRed)
{
    const ConvertCase c = GetParam();
    const std::vector<uint8_t> rows = BmpImage::pixelRows(onePixel(c.format, c.stored));
    // A 24-bit BMP row is padded to a multiple of four bytes: one pixel is three bytes plus one
    // zero byte.
    ASSERT_EQ(rows.size(), 4u); // three bytes and one of padding
    EXPECT_EQ(rows[0], c.b);
    EXPECT_EQ(rows[1], c.g);
    EXPECT_EQ(rows[2], c.r);
    EXPECT_EQ(rows[3], 0);
}

// Fields are widened by shifting, not scaled: R5G6B5 0xFFFF gives 31 << 3 = 248 and 63 << 2 = 252.
// The bytes are little-endian, so {0x00, 0xF8} is 0xF800, all red. In A1R5G5B5, {0xE0, 0x83} is
// 0x83E0: the top bit is alpha, red is 0 and green is 31, which becomes 248. 32-bit pixels are
// stored blue, green, red, then a fourth byte that is dropped.
INSTANTIATE_TEST_SUITE_P(Formats, Convert,
                         ::testing::Values(ConvertCase{FMT_R5G6B5, {0xFF, 0xFF}, 248, 252, 248},
                                           ConvertCase{FMT_R5G6B5, {0x00, 0xF8}, 0, 0, 248}, // red
                                           ConvertCase{FMT_R5G6B5, {0xE0, 0x07}, 0, 252, 0}, // green
                                           ConvertCase{FMT_R5G6B5, {0x1F, 0x00}, 248, 0, 0}, // blue
                                           ConvertCase{FMT_X1R5G5B5, {0xFF, 0x7F}, 248, 248, 248},
                                           ConvertCase{FMT_X1R5G5B5, {0x00, 0x7C}, 0, 0, 248},
                                           ConvertCase{FMT_A1R5G5B5, {0xE0, 0x83}, 0, 248, 0}, // alpha bit dropped
                                           ConvertCase{FMT_A4R4G4B4, {0xFF, 0xFF}, 240, 240, 240},
                                           ConvertCase{FMT_A4R4G4B4, {0x0F, 0x0F}, 240, 0, 240},
                                           ConvertCase{FMT_X8R8G8B8, {1, 2, 3, 4}, 1, 2, 3},
                                           ConvertCase{FMT_A8R8G8B8, {10, 20, 30, 40}, 10, 20, 30},
                                           ConvertCase{FMT_R8G8B8, {7, 8, 9}, 7, 8, 9}));

TEST(BmpImage, HeaderAndBottomUpRows)
{
    SurfaceData s;
    s.width = 2;
    s.height = 2;
    s.format = FMT_X8R8G8B8;
    s.pitch = 8;
    s.bytes = {1, 1, 1, 0, 2, 2, 2, 0,  // top row
               3, 3, 3, 0, 4, 4, 4, 0}; // bottom row
    const std::vector<uint8_t> f = BmpImage::encode(s);
    // 54 header bytes, then two rows of 2 x 3 = 6 bytes, each padded to 8.
    ASSERT_EQ(f.size(), 54u + 16u);
    const auto u32 = [&](size_t at) { return f[at] | (f[at + 1] << 8) | (f[at + 2] << 16) | (f[at + 3] << 24); };
    EXPECT_EQ(f[0], 'B');
    EXPECT_EQ(f[1], 'M');
    // File size 70, reserved 0, pixels at offset 54, a 40-byte info header, width and height 2,
    // one plane, 24 bits, no compression, 16 bytes of pixels, 50 pixels per metre each way and
    // zero palette counts.
    EXPECT_EQ(u32(2), 70);
    EXPECT_EQ(u32(6), 0);
    EXPECT_EQ(u32(10), 54);
    EXPECT_EQ(u32(14), 40);
    EXPECT_EQ(u32(18), 2);
    EXPECT_EQ(u32(22), 2);
    EXPECT_EQ(f[26] | (f[27] << 8), 1);
    EXPECT_EQ(f[28] | (f[29] << 8), 24);
    EXPECT_EQ(u32(30), 0);
    EXPECT_EQ(u32(34), 16);
    EXPECT_EQ(u32(38), 50);
    EXPECT_EQ(u32(42), 50);
    EXPECT_EQ(u32(46), 0);
    EXPECT_EQ(u32(50), 0);
    // Rows are stored bottom first: the surface's bottom row of 3 and 4 comes before its top row
    // of 1 and 2, and each row ends in two padding bytes.
    const std::vector<uint8_t> rows(f.begin() + 54, f.end());
    EXPECT_EQ(rows, (std::vector<uint8_t>{3, 3, 3, 4, 4, 4, 0, 0, 1, 1, 1, 2, 2, 2, 0, 0}));
    const auto first = BmpImage::bottomLeftBytes(s);
    EXPECT_EQ(first, (std::array<uint8_t, 4>{3, 3, 3, 0}));
}

TEST(BmpImage, ScreenSized16BitPictureHasTheExpectedLength)
{
    SurfaceData s;
    s.width = 640;
    s.height = 480;
    s.format = FMT_R5G6B5;
    s.pitch = 1280;
    s.bytes.assign(1280u * 480u, 0xFF);
    const std::vector<uint8_t> f = BmpImage::encode(s);
    // A 640-pixel row is 1920 bytes, already a multiple of four, so the file is 54 + 1920 x 480 =
    // 921654 bytes; the first pixel, 0xFFFF, reads 248, 252, 248.
    EXPECT_EQ(f.size(), 921654u);
    EXPECT_EQ(f[54], 248);
    EXPECT_EQ(f[55], 252);
    EXPECT_EQ(f[56], 248);
}

TEST(BmpImage, ShortOrUnknownPixelsAreRefusedWithoutReadingPastThem)
{
    // Each surface is refused with qx::Error: too few bytes for one pixel, a pitch of 2 shorter
    // than the 4-byte pixel, a depth format with no colour, and a width of 0.
    SurfaceData s = onePixel(FMT_X1R5G5B5, {0xFF}); // one byte of a two-byte pixel
    EXPECT_THROW(BmpImage::pixelRows(s), qx::Error);
    s = onePixel(FMT_X8R8G8B8, {1, 2, 3, 4});
    s.pitch = 2;
    EXPECT_THROW(BmpImage::pixelRows(s), qx::Error);
    s = onePixel(FMT_D16, {0, 0});
    EXPECT_THROW(BmpImage::pixelRows(s), qx::Error);
    s = onePixel(FMT_X8R8G8B8, {});
    s.width = 0;
    EXPECT_THROW(BmpImage::encode(s), qx::Error);
}

TEST(BmpImage, WriteReplacesTheFileWholeOrNotAtAll)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("qxbmp" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "shot.bmp").string();
    // The file holds three bytes first, so the size checks show whether write replaced it.
    ASSERT_TRUE(rt::writeFileAtomically(path, std::string_view("old")));
    BmpImage::write(path, onePixel(FMT_X8R8G8B8, {1, 2, 3, 4}));
    // 58 = 54 header bytes + one pixel padded to 4 bytes.
    EXPECT_EQ(std::filesystem::file_size(path), 58u);
    // A failed conversion leaves the last good file.
    EXPECT_THROW(BmpImage::write(path, onePixel(FMT_X8R8G8B8, {1})), qx::Error);
    EXPECT_EQ(std::filesystem::file_size(path), 58u);
    // A folder that does not exist also makes write throw.
    EXPECT_THROW(BmpImage::write((dir / "missing" / "x.bmp").string(), onePixel(FMT_X8R8G8B8, {1, 2, 3, 4})),
                 qx::Error);
    std::filesystem::remove_all(dir);
}

} // namespace
