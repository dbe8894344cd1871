// A windowed start-up on a client's X11 window under a display server: the cleared colour shows after
// the frame end, and the device follows the window's size when the client asks it to; the engine's own
// window killed by another program ends nothing.
#include "DeviceTestSupport.h"

#include "engine/platform/gfx/NativeWindow.h"
#include "tests/support/WindowCentre.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace devicetest;
using namespace qx;

namespace {

bool near(uint32_t a, uint32_t b, int tolerance)
{
    for (int shift = 0; shift < 24; shift += 8) {
        const int ca = static_cast<int>((a >> shift) & 0xFF), cb = static_cast<int>((b >> shift) & 0xFF);
        if (std::abs(ca - cb) > tolerance) return false;
    }
    return true;
}

class DeviceWindow : public DeviceTest {
protected:
    void SetUp() override
    {
        setenv("QX_HEADLESS", "0", 1);
        if (!gfx::displayReachable()) GTEST_SKIP() << "no display";
        DeviceTest::SetUp();
    }

    // The centre pixel the window shows once the frame has reached the server; the frame is drawn
    // again until it shows, as other programs may share the display.
    uint32_t shownCentre(int32_t window, uint32_t wanted)
    {
        return qxtest::shownWindowCentre(window, wanted, [this] {
            engine->Clear();
            engine->RenderToScreen();
        });
    }
};

TEST_F(DeviceWindow, ClientWindowShowsTheClearedColour)
{
    gfx::NativeWindow client(200, 150, false, "device test");
    ASSERT_TRUE(engine->Init3DWindowedMode(client.id(), false));
    const DeviceState& dev = engineState().device;
    EXPECT_FALSE(dev.FullScreen);
    EXPECT_EQ(dev.DeviceWindow, client.id());
    int32_t w = 0, h = 0, f = 0;
    engine->GetVideoMode(w, h, f);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(200, 150));
    engineState().core.BackgroundColor = static_cast<int32_t>(0xFF00C040u);
    const uint32_t shown = shownCentre(client.id(), 0xFF00C040u);
    EXPECT_TRUE(near(shown, 0xFF00C040u, 8)) << std::hex << shown;
    EXPECT_TRUE(engine->ResizeDevice()) << "a windowed start-up on a client window enables the resize";
    EXPECT_TRUE(boxes.empty());
}

} // namespace

namespace {

TEST_F(DeviceWindow, EngineWindowShowsTheClearedColour)
{
    ASSERT_TRUE(engine->Initialize(-1));
    const DeviceState& dev = engineState().device;
    EXPECT_FALSE(dev.FullScreen);
    EXPECT_TRUE(dev.OnEngineWindow);
    ASSERT_NE(dev.DeviceWindow, 0);
    engineState().core.BackgroundColor = static_cast<int32_t>(0xFF4080C0u);
    const uint32_t shown = shownCentre(dev.DeviceWindow, 0xFF4080C0u);
    EXPECT_TRUE(near(shown, 0xFF4080C0u, 8)) << std::hex << shown;
    engine->Pause(5); // the engine's own events, and its window's size followed
    int32_t w = 0, h = 0, f = 0;
    engine->GetVideoMode(w, h, f);
    const auto size = dev.Direct3D->clientSize(dev.DeviceWindow);
    EXPECT_EQ(std::make_pair(w, h), size);
}

} // namespace

namespace {

// As xkill does: the server disconnects the client that made the window, and the window goes with it.
void killClientOf(int32_t window)
{
    Display* killer = XOpenDisplay(nullptr);
    ASSERT_NE(killer, nullptr);
    XKillClient(killer, static_cast<XID>(static_cast<uint32_t>(window)));
    XSync(killer, False);
    XCloseDisplay(killer);
}

TEST_F(DeviceWindow, AKilledEngineWindowEndsNothing)
{
    ASSERT_TRUE(engine->Initialize(-1));
    const int32_t window = engineState().device.DeviceWindow;
    ASSERT_NE(window, 0);
    engine->Clear();
    engine->RenderToScreen();
    killClientOf(window);
    int32_t w = 0, h = 0;
    ASSERT_FALSE(gfx::windowClientSize(window, w, h)) << "the window outlived its client";

    for (int frame = 0; frame < 2; ++frame) {
        engine->Clear();
        EXPECT_NO_THROW(engine->RenderToScreen());
    }
    engine->Pause(5); // the engine's own events, on the lost connection
    engine.reset();
    // Still running: the release freed the window's connection without the server.
    EXPECT_FALSE(engineState().device.Direct3D);
    const std::vector<std::string> entries = logEntries();
    EXPECT_EQ(std::count(entries.begin(), entries.end(),
                         "FRAME : the engine's window is gone (its connection was closed); frames are dropped"),
              1)
        << "logged once, not per frame";
}

} // namespace
