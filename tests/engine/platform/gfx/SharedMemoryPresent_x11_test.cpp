// Presenting through shared memory: the window shows the back buffer pixel for pixel, frame after frame.
#include "GfxTestSupport.h"

#include "engine/core/Error.h"
#include "engine/platform/gfx/NativeWindow.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

using namespace gfxtest;

namespace {

class SharedMemoryPresent : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("QX_HEADLESS", "0", 1);
        if (!displayReachable()) GTEST_SKIP() << "no display";
        platform = Platform::create();
    }

    // A picture whose every pixel differs from its neighbours in all three channels, shifted by `seed`.
    static SurfaceData pattern(int32_t w, int32_t h, int32_t format, uint32_t seed)
    {
        SurfaceData s;
        s.width = w;
        s.height = h;
        s.format = format;
        s.pitch = w * 4;
        s.bytes.resize(size_t(s.pitch) * size_t(h));
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                uint8_t* p = s.bytes.data() + size_t(y) * size_t(s.pitch) + size_t(x) * 4;
                p[0] = uint8_t(x * 7 + seed);
                p[1] = uint8_t(y * 11 + seed * 3);
                p[2] = uint8_t(x * 3 + y * 5 + seed);
                p[3] = 0xFF;
            }
        return s;
    }

    // Whether the window shows exactly the device's back buffer (red, green, blue), presenting again until it
    // does or half a minute has passed; other programs may share the display. With `once`, the back buffer is
    // presented a single time and the window only read again: the frame just presented must be the one shown.
    static bool windowShowsBackBuffer(int32_t window, Device& dev, int32_t presentTo = 0, bool once = false)
    {
        const SurfaceData back = dev.ReadBackBuffer();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        if (once) {
            raiseWindow(window);
            dev.Present(presentTo);
        }
        while (std::chrono::steady_clock::now() < end) {
            if (!once) {
                raiseWindow(window);
                dev.Present(presentTo);
            }
            int32_t w = 0, h = 0;
            const std::vector<uint32_t> shown = readWindowPixels(window, w, h);
            bool same = w == back.width && h == back.height && !shown.empty();
            for (int32_t y = 0; same && y < h; ++y)
                for (int32_t x = 0; same && x < w; ++x)
                    same = (shown[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFFu) == (pixel(back, x, y) & 0xFFFFFFu);
            if (same) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // The pixel (x, y) a window of w x h shows, presenting again until it is near `expected` or half a minute
    // has passed.
    static uint32_t shownPixel(int32_t window, Device& dev, int32_t presentTo, int32_t w, int32_t h, int32_t x,
                               int32_t y, uint32_t expected)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        uint32_t shownAt = 0;
        while (std::chrono::steady_clock::now() < end && !near(shownAt, expected, 4)) {
            raiseWindow(window);
            dev.Present(presentTo);
            int32_t sw = 0, sh = 0;
            const std::vector<uint32_t> shown = readWindowPixels(window, sw, sh);
            if (sw == w && sh == h) shownAt = shown[size_t(y) * size_t(w) + size_t(x)];
        }
        return shownAt;
    }

    // A device showing its frames on `window`.
    DevicePtr deviceOn(int32_t window, PresentParameters& pp)
    {
        pp.DeviceWindow = window;
        return platform->CreateDevice(0, DEVTYPE_HAL, window, 0x20, pp);
    }

    // Resizes a window of another connection and waits until the server has done it.
    static void resizeWindow(int32_t window, int32_t w, int32_t h)
    {
        Display* d = XOpenDisplay(nullptr);
        ASSERT_NE(d, nullptr);
        XResizeWindow(d, Window(uint32_t(window)), unsigned(w), unsigned(h));
        XSync(d, False);
        XCloseDisplay(d);
    }

    PlatformPtr platform;
};

TEST_F(SharedMemoryPresent, TheWindowShowsEveryPixelOfEachFrame)
{
    for (const int32_t format : {FMT_X8R8G8B8, FMT_A8R8G8B8}) {
        NativeWindow client(97, 61, false, "every pixel");
        PresentParameters pp = params(97, 61, format);
        DevicePtr dev = deviceOn(client.id(), pp);
        for (uint32_t frame = 0; frame < 3; ++frame) {
            dev->CopyToBackBuffer(pattern(97, 61, format, frame * 40), 0, 0);
            EXPECT_TRUE(windowShowsBackBuffer(client.id(), *dev)) << "format " << format << " frame " << frame;
        }
        // The back buffer is still the device's to read and draw into.
        dev->Clear(CLEAR_TARGET, 0xFF123456u, 1.0f, 0);
        EXPECT_EQ(pixel(dev->ReadBackBuffer(), 96, 60) & 0xFFFFFFu, 0x123456u);
    }
}

TEST_F(SharedMemoryPresent, EachPresentShowsItsOwnFrameNotAnEarlierOne)
{
    NativeWindow client(83, 57, false, "one present");
    PresentParameters pp = params(83, 57, FMT_A8R8G8B8);
    DevicePtr dev = deviceOn(client.id(), pp);
    // Frames follow one another without waiting, so the window's two shared images take turns.
    for (uint32_t frame = 0; frame < 5; ++frame) {
        dev->CopyToBackBuffer(pattern(83, 57, FMT_A8R8G8B8, frame * 17 + 3), 0, 0);
        EXPECT_TRUE(windowShowsBackBuffer(client.id(), *dev, 0, true)) << "frame " << frame;
    }
}

TEST_F(SharedMemoryPresent, AnOverrideWindowOfTheSameSizeAndOneOfAnotherSize)
{
    NativeWindow own(80, 50, false, "own");
    PresentParameters pp = params(80, 50, FMT_X8R8G8B8);
    DevicePtr dev = deviceOn(own.id(), pp);
    dev->CopyToBackBuffer(pattern(80, 50, FMT_X8R8G8B8, 9), 0, 0);
    NativeWindow other(80, 50, false, "other");
    EXPECT_TRUE(windowShowsBackBuffer(other.id(), *dev, other.id()));
    EXPECT_TRUE(windowShowsBackBuffer(own.id(), *dev));
    // A window of another size gets the picture scaled to it.
    NativeWindow larger(160, 100, false, "larger");
    dev->Clear(CLEAR_TARGET, 0xFF20C040u, 1.0f, 0);
    const uint32_t centre = shownPixel(larger.id(), *dev, larger.id(), 160, 100, 80, 50, 0x20C040u);
    EXPECT_TRUE(near(centre, 0x20C040u, 4)) << hex(centre);
}

TEST_F(SharedMemoryPresent, AWindowResizedWithOrWithoutItsBackBuffer)
{
    NativeWindow client(97, 61, false, "resized");
    PresentParameters pp = params(97, 61, FMT_X8R8G8B8);
    DevicePtr dev = deviceOn(client.id(), pp);
    dev->CopyToBackBuffer(pattern(97, 61, FMT_X8R8G8B8, 5), 0, 0);
    ASSERT_TRUE(windowShowsBackBuffer(client.id(), *dev));
    // Larger, then smaller than at first: the window's new size is known to the presenter only from the server.
    for (const auto& [w, h] : {std::pair{131, 73}, std::pair{64, 90}}) {
        resizeWindow(client.id(), w, h);
        pp.BackBufferWidth = w;
        pp.BackBufferHeight = h;
        dev->Reset(pp);
        dev->CopyToBackBuffer(pattern(w, h, FMT_X8R8G8B8, uint32_t(w)), 0, 0);
        EXPECT_TRUE(windowShowsBackBuffer(client.id(), *dev)) << w << " x " << h;
    }
    // A window resized without its back buffer gets the picture scaled to it.
    resizeWindow(client.id(), 128, 180);
    dev->Clear(CLEAR_TARGET, 0xFF3070A0u, 1.0f, 0);
    const uint32_t corner = shownPixel(client.id(), *dev, 0, 128, 180, 127, 179, 0x3070A0u);
    EXPECT_TRUE(near(corner, 0x3070A0u, 4)) << hex(corner);
}

TEST_F(SharedMemoryPresent, AnOverrideWindowThatGoesAwayLeavesTheOwnWindowShown)
{
    NativeWindow own(72, 40, false, "own");
    PresentParameters pp = params(72, 40, FMT_A8R8G8B8);
    DevicePtr dev = deviceOn(own.id(), pp);
    dev->CopyToBackBuffer(pattern(72, 40, FMT_A8R8G8B8, 21), 0, 0);
    int32_t gone = 0;
    {
        NativeWindow other(72, 40, false, "other");
        gone = other.id();
        EXPECT_TRUE(windowShowsBackBuffer(other.id(), *dev, other.id()));
    }
    // The window is gone with frames of it perhaps still unanswered: presenting to it may report the loss,
    // and neither it nor the frames after it on the own window hang or crash.
    for (int frame = 0; frame < 3; ++frame) {
        try {
            dev->Present(gone);
        } catch (const qx::Error&) {
        }
    }
    dev->CopyToBackBuffer(pattern(72, 40, FMT_A8R8G8B8, 77), 0, 0);
    EXPECT_TRUE(windowShowsBackBuffer(own.id(), *dev));
}

TEST_F(SharedMemoryPresent, AWindowAndItsBackBufferResizedAlongOneAxisOnly)
{
    NativeWindow client(97, 61, false, "one axis");
    PresentParameters pp = params(97, 61, FMT_X8R8G8B8);
    DevicePtr dev = deviceOn(client.id(), pp);
    dev->CopyToBackBuffer(pattern(97, 61, FMT_X8R8G8B8, 11), 0, 0);
    ASSERT_TRUE(windowShowsBackBuffer(client.id(), *dev));
    // Taller with its back buffer, the width kept.
    resizeWindow(client.id(), 97, 120);
    pp.BackBufferHeight = 120;
    dev->Reset(pp);
    dev->CopyToBackBuffer(pattern(97, 120, FMT_X8R8G8B8, 23), 0, 0);
    EXPECT_TRUE(windowShowsBackBuffer(client.id(), *dev));
    // Taller still without it: the picture is scaled to the whole window, its last row included.
    resizeWindow(client.id(), 97, 150);
    dev->Clear(CLEAR_TARGET, 0xFF50A030u, 1.0f, 0);
    const uint32_t corner = shownPixel(client.id(), *dev, 0, 97, 150, 96, 149, 0x50A030u);
    EXPECT_TRUE(near(corner, 0x50A030u, 4)) << hex(corner);
}

} // namespace
