// Screenshots of a real offscreen frame and texture dumps, as 24-bit BMP files.
#include "DeviceTestSupport.h"

#include "engine/core/Error.h"
#include "engine/core/Quillmaren8Global.h"

#include <filesystem>

using namespace devicetest;
using namespace qx;

namespace {

// Shared fixture for the BMP checks; its helpers decode the file after it has been read back whole
// into a std::string.
class Screenshot : public DeviceTest {
protected:
    // Reads a little-endian 32-bit field at byte offset `at`. Each char goes through uint8_t
    // first, so bytes of 0x80 and above don't sign-extend into the upper bits. Example: bytes 36
    // 10 0E 00 give 0x000E1036, which is 921654, the file size expected below.
    static uint32_t u32(const std::string& b, size_t at)
    {
        return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) |
               static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
               static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
               static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
    }
    // Returns the three bytes at `at` in file order, which in a 24-bit BMP pixel is blue, green,
    // red.
    static std::array<int, 3> pixel(const std::string& b, size_t at)
    {
        return {static_cast<uint8_t>(b[at]), static_cast<uint8_t>(b[at + 1]), static_cast<uint8_t>(b[at + 2])};
    }
};

// A 640-pixel row is 1920 bytes, already a multiple of 4, so the pixel data has no padding: 640 *
// 480 * 3 = 921600 bytes after the 54-byte header.
TEST_F(Screenshot, WhiteR5G6B5FrameOf640x480)
{
    engine->SetEngineMode(640, 480, 16, true);
    ASSERT_TRUE(engine->Initialize(0));
    // 0xFFFFFFFF cast to int32_t is -1, every channel bit set.
    engineState().core.BackgroundColor = static_cast<int32_t>(0xFFFFFFFFu);
    engine->Clear();
    engine->RenderToScreen();
    const std::string file = work.file("shot.bmp");
    engine->ScreenShot(file);
    const std::string b = coretest::readText(file);
    ASSERT_EQ(b.size(), 54u + 921600u);
    EXPECT_EQ(b.substr(0, 2), "BM");
    // The header fields are read at their fixed BMP offsets: file size at 2, pixel-data offset at
    // 10, width at 18, height at 22, image size at 34.
    EXPECT_EQ(u32(b, 2), 54u + 921600u);
    EXPECT_EQ(u32(b, 10), 54u);
    EXPECT_EQ(u32(b, 18), 640u);
    EXPECT_EQ(u32(b, 22), 480u);
    EXPECT_EQ(u32(b, 34), 921600u);
    // Blue, green, red: white 0xFFFF without replicated low bits.
    EXPECT_EQ(pixel(b, 54), (std::array<int, 3>{248, 252, 248}));
    // The last pixel starts three bytes before the end, since the rows have no padding here.
    EXPECT_EQ(pixel(b, b.size() - 3), (std::array<int, 3>{248, 252, 248}));
    const auto lines = logEntries();
    // The first Clear made the engine's 2D layer; a two-byte format logs no bytes after it.
    EXPECT_EQ(lines.back(), "SCREEN INTERFACE 2D : Initialized") << "a two-byte format logs no bytes";
}

// In the 32-bit frame the background 0xFF204060 must come out byte for byte. The log's last line
// starts with the first pixel's blue, green and red bytes in decimal: 0x60, 0x40, 0x20 are 96, 64,
// 32.
TEST_F(Screenshot, X8R8G8B8KeepsTheBytesAndLogsTheFirstPixel)
{
    engine->SetEngineMode(64, 32, 32, true);
    ASSERT_TRUE(engine->Initialize(0));
    engineState().core.BackgroundColor = static_cast<int32_t>(0xFF204060u);
    engine->Clear();
    engine->RenderToScreen();
    engine->ScreenShot(work.file("shot.bmp"));
    const std::string b = coretest::readText(work.file("shot.bmp"));
    ASSERT_EQ(b.size(), 54u + 64u * 32u * 3u);
    EXPECT_EQ(pixel(b, 54), (std::array<int, 3>{0x60, 0x40, 0x20}));
    const auto lines = logEntries();
    EXPECT_EQ(lines.back().substr(0, 9), "96 64 32 ");
}

// A one-pixel row holds 3 bytes and is padded to 4. Three rows therefore take 12 bytes, and the
// image-size field counts that padding.
TEST_F(Screenshot, OnePixelWideRowsArePadded)
{
    useRecordingDevice(1, 3, gfx::FMT_R5G6B5);
    engine->ScreenShot(work.file("thin.bmp"));
    const std::string b = coretest::readText(work.file("thin.bmp"));
    EXPECT_EQ(b.size(), 54u + 3u * 4u);
    EXPECT_EQ(u32(b, 34), 12u);
}

// The folder does not exist; the write throws instead of creating it.
TEST_F(Screenshot, UnwritablePathIsAnErrorAndWritesNothing)
{
    useRecordingDevice(4, 4, gfx::FMT_X8R8G8B8);
    EXPECT_THROW(engine->ScreenShot(work.file("missing/folder/shot.bmp")), qx::Error);
    EXPECT_FALSE(std::filesystem::exists(work.file("missing")));
}

// One texture format, with a texel in its stored little-endian byte order and the blue, green, red
// bytes the dump must give for it.
struct TextureCase {
    const char* name;
    int32_t format;
    std::vector<uint8_t> texel; // one stored texel
    std::array<int, 3> bgr;
};

class TextureDumps : public Screenshot, public ::testing::WithParamInterface<TextureCase> {};

// Each channel is shifted to the top of its byte with the low bits left 0, so a full 5-bit channel
// gives 248, not 255. Example: R5G6B5Green stores E0 07, which is 0x07E0; green (0x07E0 >> 5) & 63
// = 63 becomes 63 << 2 = 252.
TEST_P(TextureDumps, TwoByteFormatsByShiftsOnly)
{
    const TextureCase& c = GetParam();
    auto rec = useRecordingDevice();
    gfx::TexturePtr tex = rec->CreateTexture(2, 2, 1, c.format);
    int32_t pitch = 0;
    std::span<uint8_t> bytes = tex->LockRect(0, &pitch);
    // The locked span is filled with whole texels only; the bound i + size <= bytes.size() keeps
    // the last copy inside it.
    for (size_t i = 0; i + c.texel.size() <= bytes.size(); i += c.texel.size())
        std::copy(c.texel.begin(), c.texel.end(), bytes.begin() + static_cast<long>(i));
    tex->UnlockRect(0);
    QuillmarenGlobal::SaveTextureToBMP(work.file("tex.bmp"), tex);
    const std::string b = coretest::readText(work.file("tex.bmp"));
    // A 2-pixel row is 6 bytes padded to 8, so the two rows take 16 bytes. Bytes 60 and 61 are the
    // first row's padding and must be zero.
    ASSERT_EQ(b.size(), 54u + 2u * 8u);
    EXPECT_EQ(pixel(b, 54), c.bgr);
    EXPECT_EQ(pixel(b, 57), c.bgr);
    EXPECT_EQ(b[60], 0);
    EXPECT_EQ(b[61], 0);
}

// Test names come from each case's name field. The A8R8G8B8 case drops its alpha byte: stored 1,
// 2, 3, 4 give blue 1, green 2, red 3.
INSTANTIATE_TEST_SUITE_P(
    Formats, TextureDumps,
    ::testing::Values(TextureCase{"R5G6B5White", gfx::FMT_R5G6B5, {0xFF, 0xFF}, {248, 252, 248}},
                      TextureCase{"R5G6B5Green", gfx::FMT_R5G6B5, {0xE0, 0x07}, {0, 252, 0}},
                      TextureCase{"X1R5G5B5White", gfx::FMT_X1R5G5B5, {0xFF, 0x7F}, {248, 248, 248}},
                      TextureCase{"A1R5G5B5Red", gfx::FMT_A1R5G5B5, {0x00, 0xFC}, {0, 0, 248}},
                      TextureCase{"A4R4G4B4Blue", gfx::FMT_A4R4G4B4, {0x0F, 0xF0}, {240, 0, 0}},
                      TextureCase{"A8R8G8B8", gfx::FMT_A8R8G8B8, {1, 2, 3, 4}, {1, 2, 3}}),
    [](const auto& p) { return std::string(p.param.name); });

// A null texture throws qx::Error before any file is made.
TEST_F(Screenshot, MissingTextureIsAnError)
{
    EXPECT_THROW(QuillmarenGlobal::SaveTextureToBMP(work.file("t.bmp"), nullptr), qx::Error);
    EXPECT_FALSE(std::filesystem::exists(work.file("t.bmp")));
}

} // namespace
