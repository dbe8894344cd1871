// Offscreen back buffers: clearing and reading back in every back-buffer format, with and without depth.
#include "GfxTestSupport.h"

#include "engine/core/Error.h"

using namespace gfxtest;

namespace {

// Exercises offscreen back buffers. Clears in each back-buffer format must read back with the
// right layout and colour, and clears must keep to the viewport. Bad viewports and bad device
// parameters throw qx::Error, Reset resizes the buffer and restores default states, and a
// multisampled buffer resolves when read. Scene brackets are checked too. Each test creates its
// own device through offscreenPlatform or offscreenDevice, so no state carries over between tests.
struct FormatCase {
    int32_t format;
    uint32_t exact; // tolerance of the format's quantisation
};

class ClearEachFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ClearEachFormat, ClearedColourReadsBackInTheBackBufferFormat)
{
    const FormatCase c = GetParam();
    // A D16 depth buffer goes with every colour format, so CLEAR_ZBUFFER below always has a depth
    // buffer to clear.
    DevicePtr dev = offscreenPlatform()->CreateDevice(0, DEVTYPE_HAL, 0, CREATE_SOFTWARE_VERTEXPROCESSING,
                                                      params(40, 30, c.format, FMT_D16));
    for (uint32_t colour : {0xFF00FF00u, 0xFFFFFFFFu, 0xFF204080u, 0xFF000000u}) {
        dev->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, colour, 1.0f, 0);
        const SurfaceData s = dev->ReadBackBuffer();
        ASSERT_EQ(s.format, c.format);
        ASSERT_EQ(s.width, 40);
        ASSERT_EQ(s.height, 30);
        // Rows carry no padding: the pitch is the width times the format's bytes, e.g. 40 x 2 = 80
        // for R5G6B5, and the buffer holds that pitch times 30 rows.
        ASSERT_EQ(s.pitch, 40 * formatBytes(c.format));
        ASSERT_EQ(s.bytes.size(), static_cast<size_t>(s.pitch) * 30);
        // Opposite corners and the centre together show that the clear covered the whole target.
        for (auto [x, y] : {std::pair{0, 0}, {39, 29}, {20, 15}})
            EXPECT_TRUE(near(pixel(s, x, y), colour, static_cast<int>(c.exact)))
                << "format " << c.format << " colour " << hex(colour) << " got " << hex(pixel(s, x, y));
    }
}

// Tolerances grow with the quantisation step: 8-bit channels step by 1, 5-bit channels by about 8
// (255 / 31) and 4-bit channels by 17 (255 / 15).
INSTANTIATE_TEST_SUITE_P(BackBufferFormats, ClearEachFormat,
                         ::testing::Values(FormatCase{FMT_R5G6B5, 8}, FormatCase{FMT_X8R8G8B8, 1},
                                           FormatCase{FMT_A8R8G8B8, 1}, FormatCase{FMT_X1R5G5B5, 8},
                                           FormatCase{FMT_A1R5G5B5, 8}, FormatCase{FMT_A4R4G4B4, 17}));

TEST(GlDeviceClear, R5G6B5WhiteIsAllOnes)
{
    DevicePtr dev = offscreenPlatform()->CreateDevice(0, DEVTYPE_HAL, 0, CREATE_SOFTWARE_VERTEXPROCESSING,
                                                      params(8, 8, FMT_R5G6B5, FMT_D16));
    dev->Clear(CLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0);
    const SurfaceData s = dev->ReadBackBuffer();
    const uint8_t* p = qxtest::pixelBytes(s, 0, 0);
    ASSERT_NE(p, nullptr);
    // Full white must reach the top of every channel, so the 16-bit pixel has both bytes at 0xFF
    // with no rounding loss.
    EXPECT_EQ(p[0], 0xFF);
    EXPECT_EQ(p[1], 0xFF);
}

TEST(GlDeviceClear, ClearKeepsToTheViewport)
{
    DevicePtr dev = offscreenDevice(64, 64);
    dev->Clear(CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    // The viewport starts at x 16, y 8 and is 32 wide and 16 high, so the clear covers columns
    // 16..47 and rows 8..23. The checks below sit just inside and just outside each edge.
    dev->SetViewport({16, 8, 32, 16, 0.0f, 1.0f});
    dev->Clear(CLEAR_TARGET, 0xFFFF0000u, 1.0f, 0);
    const SurfaceData s = dev->ReadBackBuffer();
    EXPECT_TRUE(near(pixel(s, 16, 8), 0xFFFF0000u));
    EXPECT_TRUE(near(pixel(s, 47, 23), 0xFFFF0000u));
    EXPECT_TRUE(near(pixel(s, 15, 8), 0xFF000000u));
    EXPECT_TRUE(near(pixel(s, 16, 7), 0xFF000000u));
    EXPECT_TRUE(near(pixel(s, 48, 23), 0xFF000000u));
    EXPECT_TRUE(near(pixel(s, 16, 24), 0xFF000000u));
}

TEST(GlDeviceClear, ViewportOutsideTheTargetIsRefused)
{
    DevicePtr dev = offscreenDevice(64, 64);
    // 40 + 32 = 72 runs past the 64-pixel target, and a zero width is empty. Both throw, and the
    // viewport stays the full 64 pixels wide.
    EXPECT_THROW(dev->SetViewport({40, 0, 32, 16, 0.0f, 1.0f}), qx::Error);
    EXPECT_THROW(dev->SetViewport({0, 0, 0, 16, 0.0f, 1.0f}), qx::Error);
    EXPECT_EQ(dev->GetViewport().Width, 64);
}

TEST(GlDeviceClear, UnknownFormatsAndSizesAreRefused)
{
    PlatformPtr p = offscreenPlatform();
    // These are, in turn, a format that is not a back-buffer format, a zero width, an unknown
    // depth format value and an adapter index other than 0.
    EXPECT_THROW(p->CreateDevice(0, DEVTYPE_HAL, 0, 0x20, params(64, 64, FMT_R8G8B8)), qx::Error);
    EXPECT_THROW(p->CreateDevice(0, DEVTYPE_HAL, 0, 0x20, params(0, 64, FMT_X8R8G8B8)), qx::Error);
    EXPECT_THROW(p->CreateDevice(0, DEVTYPE_HAL, 0, 0x20, params(64, 64, FMT_X8R8G8B8, 12)), qx::Error);
    EXPECT_THROW(p->CreateDevice(1, DEVTYPE_HAL, 0, 0x20, params(64, 64, FMT_X8R8G8B8)), qx::Error);
}

TEST(GlDeviceClear, ResetResizesTheBackBufferAndRestoresDefaults)
{
    DevicePtr dev = offscreenDevice(64, 64);
    dev->SetRenderState(RS_LIGHTING, 0);
    PresentParameters p = dev->GetPresentParameters();
    p.BackBufferWidth = 100;
    p.BackBufferHeight = 50;
    dev->Reset(p);
    // Lighting was set to 0 before Reset, so reading 1 shows that Reset restored the default
    // render states; the viewport follows the new 100 x 50 size.
    EXPECT_EQ(dev->GetRenderState(RS_LIGHTING), 1u);
    EXPECT_EQ(dev->GetViewport().Width, 100);
    dev->Clear(CLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
    const SurfaceData s = dev->ReadBackBuffer();
    EXPECT_EQ(s.width, 100);
    EXPECT_EQ(s.height, 50);
    EXPECT_TRUE(near(pixel(s, 99, 49), 0xFF0000FFu));
}

TEST(GlDeviceClear, MultisampledBackBufferResolvesOnRead)
{
    PresentParameters pp = params(32, 32, FMT_X8R8G8B8);
    pp.MultiSampleType = 4;
    // Support for 4 samples is checked first and the test skips without it, so the device creation
    // below does not fail for lack of support.
    if (!offscreenPlatform()->CheckDeviceMultiSampleType(0, DEVTYPE_HAL, FMT_X8R8G8B8, true, 4))
        GTEST_SKIP() << "no 4-sample support";
    DevicePtr dev = offscreenPlatform()->CreateDevice(0, DEVTYPE_HAL, 0, 0x20, pp);
    dev->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF00FF00u, 1.0f, 0);
    // Reading the back buffer resolves the samples, so a cleared pixel reads the plain clear
    // colour.
    EXPECT_TRUE(near(pixel(dev->ReadBackBuffer(), 5, 5), 0xFF00FF00u));
}

TEST(GlDeviceClear, SceneBracketsAreChecked)
{
    DevicePtr dev = offscreenDevice();
    // EndScene with no open scene throws, and so does a second BeginScene inside an open one.
    EXPECT_THROW(dev->EndScene(), qx::Error);
    dev->BeginScene();
    EXPECT_THROW(dev->BeginScene(), qx::Error);
    dev->EndScene();
    dev->Present(); // offscreen: nothing to show, no failure
}

} // namespace
