// A windowed start-up on a client's X11 window under a display server: the cleared colour shows after
// the frame end, and the device follows the window's size when the client asks it to; the engine's own
// window killed by another program (or its server ended) fails the frame calls until the engine starts again.
#include "DeviceTestSupport.h"

#include "engine/core/Error.h"

#include "engine/platform/gfx/NativeWindow.h"
#include "tests/support/DisplayServers.h"
#include "tests/support/WindowCentre.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace devicetest;
using namespace qx;
using qxtest::killClientOf;
using qxtest::PrivateDisplayServer;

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

constexpr const char* kGoneLine =
    "FRAME : the engine's window is gone (its connection was closed); frames fail until Initialize";

// The frame calls of a client; each must fail, naming the loss, once the engine's window is gone.
struct FrameCall {
    const char* method;
    std::function<void(Quillmaren8&, int32_t window)> call;
};
const FrameCall kFrameCalls[] = {
    {"Clear", [](Quillmaren8& e, int32_t) { e.Clear(); }},
    {"RenderToScreen", [](Quillmaren8& e, int32_t) { e.RenderToScreen(); }},
    {"RenderToOtherHwnd", [](Quillmaren8& e, int32_t window) { e.RenderToOtherHwnd(window); }},
};

long countOf(const std::vector<std::string>& entries, const std::string& line)
{
    return std::count(entries.begin(), entries.end(), line);
}

TEST_F(DeviceWindow, AKilledEngineWindowFailsEveryFrameCallUntilTheEngineStartsAgain)
{
    ASSERT_TRUE(engine->Initialize(-1));
    const DeviceState& dev = engineState().device;
    const int32_t window = dev.DeviceWindow;
    ASSERT_NE(window, 0);
    engine->Clear();
    engine->RenderToScreen();
    killClientOf(window);
    int32_t w = 0, h = 0;
    ASSERT_FALSE(gfx::windowClientSize(window, w, h)) << "the window outlived its client";

    for (int round = 0; round < 3; ++round)
        for (const FrameCall& f : kFrameCalls) {
            try {
                f.call(*engine, window);
                ADD_FAILURE() << f.method << " went on without the window (round " << round << ")";
            } catch (const Error& e) {
                EXPECT_EQ(e.code(), kDeviceLost) << f.method;
                EXPECT_EQ(e.method(), f.method);
                EXPECT_NE(e.description().find("window is gone"), std::string::npos) << e.what();
                EXPECT_NE(e.description().find("Initialize"), std::string::npos) << e.what();
            }
        }
    engine->Pause(5); // the engine's own events, on the lost connection
    EXPECT_EQ(countOf(logEntries(), kGoneLine), 1) << "logged once per window, not per call";

    // Started again, the engine draws on a new window of its own.
    ASSERT_TRUE(engine->Initialize(-1));
    const int32_t again = dev.DeviceWindow;
    ASSERT_NE(again, 0);
    ASSERT_TRUE(gfx::windowClientSize(again, w, h)) << "no live window after the new start";
    engineState().core.BackgroundColor = static_cast<int32_t>(0xFFC05010u);
    const uint32_t shown = shownCentre(again, 0xFFC05010u);
    EXPECT_TRUE(near(shown, 0xFFC05010u, 8)) << std::hex << shown;

    engine.reset();
    // Still running: the release freed what the engine held without the lost window's server.
    EXPECT_FALSE(engineState().device.Direct3D);
}

// The server hands a killed client's ids to the next client, so the second window may carry the first's id:
// its loss is logged all the same, by a second engine as by the first.
TEST_F(DeviceWindow, EveryKilledEngineWindowIsLogged)
{
    for (int run = 0; run < 3; ++run) {
        if (run > 0) {
            engine = std::make_unique<Quillmaren8>();
            engine->SetDebugFile(log());
        }
        ASSERT_TRUE(engine->Initialize(-1)) << "run " << run;
        const int32_t window = engineState().device.DeviceWindow;
        engine->Clear();
        engine->RenderToScreen();
        killClientOf(window);
        EXPECT_THROW(engine->Clear(), Error) << "run " << run << ", window " << window;
        EXPECT_EQ(countOf(logEntries(), kGoneLine), 1) << "run " << run << ", window " << window;
        engine.reset();
    }
}

} // namespace
namespace {

// What a client meets when its display server ends under the engine's window, run in a process of its own
// (the engine's connection to a server is the process's); ends with 0, or 1 and the step that failed.
[[noreturn]] void loseTheDisplayServer(Quillmaren8& engine)
{
    const auto fail = [](const char* step) {
        std::fprintf(stderr, "failed: %s\n", step);
        std::_Exit(1);
    };
    {
        // A number kept for the test while its server is down: another test's server never answers on it.
        qxtest::ReservedDisplayNumber number;
        if (number.name().empty()) fail("a display number of the test's own");
        const std::unique_ptr<qxtest::PrivateDisplayServer> server = number.start();
        if (server->name().empty()) fail("a display server of the test's own");
        setenv("DISPLAY", server->name().c_str(), 1);
        if (!engine.Initialize(-1) || engineState().device.DeviceWindow == 0) fail("a start on the private display");
        engine.Clear();
        engine.RenderToScreen();
        if (!number.stop(*server)) fail("the display number kept while its server is down");
        try {
            engine.Clear();
            engine.RenderToScreen();
            fail("frame calls fail once the server is gone");
        } catch (const Error& e) {
            if (e.code() != kDeviceLost) fail("the loss named by its code");
        }
        // No display is reachable now: the new start is offscreen, as in a process started without one.
        if (!engine.Initialize(-1)) fail("a new start without the server");
        const DeviceState& dev = engineState().device;
        if (!dev.Direct3D || !dev.Direct3D->offscreen() || dev.DeviceWindow != 0 || dev.OnEngineWindow)
            fail("the new start is offscreen");
        for (int frame = 0; frame < 3; ++frame) {
            engine.Clear();
            engine.RenderToScreen();
        }
    } // the number given back
    std::_Exit(0);
}

TEST_F(DeviceWindow, AnEndedDisplayServerFailsTheFramesAndANewStartIsOffscreen)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(loseTheDisplayServer(*engine), ::testing::ExitedWithCode(0), "");
}

} // namespace
