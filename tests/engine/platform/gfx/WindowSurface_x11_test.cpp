// Presenting to X11 windows under a display server: a client's window, the engine's own, an override.
#include "GfxTestSupport.h"

#include "engine/platform/gfx/NativeWindow.h"

#include <chrono>
#include <thread>

using namespace gfxtest;

namespace {

class WindowSurface : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!displayReachable())
            GTEST_SKIP() << "no display";
        platform = Platform::create();
        ASSERT_FALSE(platform->offscreen());
    }

    // The window's centre pixel once the server shows what was presented.
    static uint32_t centreOf(int32_t window)
    {
        uint32_t last = 0;
        for (int attempt = 0; attempt < 50; ++attempt) {
            int32_t w = 0, h = 0;
            const std::vector<uint32_t> px = readWindowPixels(window, w, h);
            if (!px.empty())
                last = px[static_cast<size_t>(h / 2) * static_cast<size_t>(w) + static_cast<size_t>(w / 2)];
            if (last != 0xFF000000u)
                return last;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return last;
    }

    PlatformPtr platform;
};

TEST_F(WindowSurface, ClientWindowShowsTheClearedColour)
{
    NativeWindow client(160, 120, false, "client");
    const WindowTarget target = platform->resolveWindow(client.id());
    EXPECT_EQ(target.window, client.id());
    EXPECT_EQ(platform->clientSize(client.id()), std::make_pair(160, 120));
    PresentParameters pp = params(160, 120, FMT_R5G6B5, FMT_D16);
    pp.DeviceWindow = target.window;
    DevicePtr dev = platform->CreateDevice(0, DEVTYPE_HAL, client.id(), 0x20, pp);
    dev->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF00FF00u, 1.0f, 0);
    dev->Present();
    EXPECT_TRUE(near(centreOf(client.id()), 0xFF00FF00u, 8)) << hex(centreOf(client.id()));
}

TEST_F(WindowSurface, EnginesOwnWindowAndAnOverrideWindow)
{
    const WindowTarget own = platform->resolveWindow(-1);
    ASSERT_NE(own.window, 0);
    EXPECT_FALSE(own.fullScreen);
    PresentParameters pp = params(100, 80, FMT_X8R8G8B8);
    pp.DeviceWindow = own.window;
    DevicePtr dev = platform->CreateDevice(0, DEVTYPE_HAL, own.window, 0x20, pp);
    dev->Clear(CLEAR_TARGET, 0xFFFF0000u, 1.0f, 0);
    dev->Present();
    EXPECT_TRUE(near(centreOf(own.window), 0xFFFF0000u, 4)) << hex(centreOf(own.window));

    NativeWindow other(64, 64, false, "other");
    dev->Clear(CLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
    dev->Present(other.id());
    EXPECT_TRUE(near(centreOf(other.id()), 0xFF0000FFu, 4)) << hex(centreOf(other.id()));
    // Drawing goes on into the back buffer afterwards.
    EXPECT_TRUE(near(pixel(dev->ReadBackBuffer(), 1, 1), 0xFF0000FFu));
}

TEST_F(WindowSurface, FullScreenCoversTheScreen)
{
    const WindowTarget own = platform->resolveWindow(0);
    ASSERT_NE(own.window, 0);
    EXPECT_TRUE(own.fullScreen);
    const DisplayMode desktop = platform->GetAdapterDisplayMode(0);
    EXPECT_EQ(platform->clientSize(own.window), std::make_pair(desktop.Width, desktop.Height));
}

} // namespace
