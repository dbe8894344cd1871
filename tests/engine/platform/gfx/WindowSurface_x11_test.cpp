// Presenting to X11 windows under a display server: a client's window, the engine's own, an override.
#include "GfxTestSupport.h"

#include "engine/core/Error.h"
#include "engine/platform/gfx/NativeWindow.h"
#include "tests/support/WindowCentre.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

using namespace gfxtest;

namespace {

class WindowSurface : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This program exists to be run on a display server; a headless setting inherited from the
        // surrounding test run must not turn it into an offscreen test.
        setenv("QX_HEADLESS", "0", 1);
        if (!displayReachable()) GTEST_SKIP() << "no display";
        platform = Platform::create();
        ASSERT_FALSE(platform->offscreen());
    }

    // The window's centre pixel once the server shows what was presented. Other test programs may share
    // the display, so the window is raised and the picture presented again until it shows.
    static uint32_t centreOf(int32_t window, uint32_t wanted, const std::function<void()>& present)
    {
        return qxtest::shownWindowCentre(window, wanted, present);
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
    const uint32_t shown = centreOf(client.id(), 0xFF00FF00u, [&] { dev->Present(); });
    EXPECT_TRUE(near(shown, 0xFF00FF00u, 8)) << hex(shown);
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
    const uint32_t ownShown = centreOf(own.window, 0xFFFF0000u, [&] { dev->Present(); });
    EXPECT_TRUE(near(ownShown, 0xFFFF0000u, 4)) << hex(ownShown);

    NativeWindow other(64, 64, false, "other");
    dev->Clear(CLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
    const uint32_t otherShown = centreOf(other.id(), 0xFF0000FFu, [&] { dev->Present(other.id()); });
    EXPECT_TRUE(near(otherShown, 0xFF0000FFu, 4)) << hex(otherShown);
    // Drawing goes on into the back buffer afterwards.
    EXPECT_TRUE(near(pixel(dev->ReadBackBuffer(), 1, 1), 0xFF0000FFu));
}

TEST_F(WindowSurface, AClientWindowThatIsGoneDoesNotEndTheProgram)
{
    auto client = std::make_unique<NativeWindow>(64, 48, false, "short-lived");
    PresentParameters pp = params(64, 48, FMT_X8R8G8B8);
    pp.DeviceWindow = client->id();
    DevicePtr dev = platform->CreateDevice(0, DEVTYPE_HAL, client->id(), 0x20, pp);
    dev->Clear(CLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);
    dev->Present();
    client.reset();
    try {
        dev->Present();
    } catch (const qx::Error&) {
        // a lost window may be reported as a failed present
    }
    dev->Clear(CLEAR_TARGET, 0xFFFF0000u, 1.0f, 0);
    EXPECT_TRUE(near(pixel(dev->ReadBackBuffer(), 1, 1), 0xFFFF0000u));
    EXPECT_THROW(platform->CreateDevice(0, DEVTYPE_HAL, 0x7FFFFF0, 0x20,
                                        [&] {
                                            PresentParameters bad = pp;
                                            bad.DeviceWindow = 0x7FFFFF0; // no such window
                                            return bad;
                                        }()),
                 qx::Error);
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
