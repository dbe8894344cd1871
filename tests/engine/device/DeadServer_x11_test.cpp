// Frames whose display server ends while they run, at any moment of a frame: no frame waits on the dead
// server, and from the loss on every frame call fails with the lost device's code.
#include "DeviceTestSupport.h"

#include "engine/core/Error.h"
#include "engine/platform/gfx/GlDevice.h"
#include "engine/platform/gfx/NativeWindow.h"
#include "tests/support/PrivateDisplayServer.h"
#include "tests/support/ProcessCpu.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

using namespace devicetest;
using namespace qx;

namespace {

// Processor time a round may spend from the server's end to the engine's release: a few frames and a
// release take well under a second; Mesa's present on a dead connection spins for tens of seconds.
constexpr double kCpuAfterLoss = 5.0;
// A round still running after this is stuck on the dead server.
constexpr unsigned kHangGuardSeconds = 120;
constexpr int kRounds = 8;

enum class Target {
    EngineWindow, // Initialize(-1), RenderToScreen
    OtherWindow,  // Initialize(-1), RenderToOtherHwnd on a client's window
    ClientWindow, // Init3DWindowedMode on a client's window, RenderToScreen
};

struct Case {
    const char* name;
    Target target;
    gfx::GlDevice::PresentChoice present;
};

// Where the server ends in a round: after some frames, a little into the next one, by either signal.
struct KillMoment {
    int framesBefore;
    int delayMicroseconds;
    int signal;
};

KillMoment momentOf(int round)
{
    static const int delays[] = {0, 150, 400, 900, 1700, 3100, 5300, 8200};
    return {1 + round % 3, delays[round % 8], round % 2 == 0 ? SIGKILL : SIGTERM};
}

[[noreturn]] void failRound(const std::string& what)
{
    std::fprintf(stderr, "failed: %s\n", what.c_str());
    std::_Exit(1);
}

// The frame a client of the case draws.
std::function<void()> startFrames(Quillmaren8& engine, Target target, const gfx::NativeWindow& client)
{
    const bool started = target == Target::ClientWindow ? engine.Init3DWindowedMode(client.id(), false)
                                                        : engine.Initialize(-1);
    if (!started || engineState().device.DeviceWindow == 0) failRound("a start on the private display");
    if (target == Target::OtherWindow) {
        return [&engine, window = client.id()] {
            engine.Clear();
            engine.RenderToOtherHwnd(window);
        };
    }
    return [&engine] {
        engine.Clear();
        engine.RenderToScreen();
    };
}

// Draws frames until one fails while a second thread ends the server at the round's moment; ends the process
// with 0, or 1 and what went wrong. A process of its own: the engine's connection to a server is the process's.
[[noreturn]] void framesOnAnEndingServer(std::unique_ptr<Quillmaren8>& engine, const Case& c, int round)
{
    alarm(kHangGuardSeconds);
    qxtest::PrivateDisplayServer server;
    if (server.name().empty()) failRound("a display server of the test's own");
    setenv("DISPLAY", server.name().c_str(), 1);
    gfx::NativeWindow client(240, 176, false, "client");
    const std::function<void()> frame = startFrames(*engine, c.target, client);
    dynamic_cast<gfx::GlDevice&>(*engineState().device.Device3D).setPresentChoice(c.present);

    const KillMoment moment = momentOf(round);
    std::atomic<int> framesDone{0};
    std::atomic<bool> gone{false}, framesEnded{false};
    std::atomic<double> cpuAtLoss{0};
    std::thread killer([&] {
        while (framesDone.load() < moment.framesBefore) {
            if (framesEnded.load()) return;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        std::this_thread::sleep_for(std::chrono::microseconds(moment.delayMicroseconds));
        cpuAtLoss = qxtest::processCpuSeconds();
        server.stop(moment.signal);
        gone = true;
    });

    int32_t code = 0;
    int shownAfterLoss = 0;
    while (code == 0 && shownAfterLoss < 3) {
        const bool afterLoss = gone.load();
        try {
            frame();
            shownAfterLoss += afterLoss ? 1 : 0;
            ++framesDone;
        } catch (const Error& e) {
            code = e.code();
        }
    }
    framesEnded = true;
    killer.join();
    if (!gone) failRound("a frame failed with code " + std::to_string(code) + " before the server's end");
    if (shownAfterLoss > 0)
        failRound(std::to_string(shownAfterLoss) + " frames begun after the server's end went on as if shown");
    if (code != kDeviceLost) failRound("the frames ended with code " + std::to_string(code) + ", not the lost device's");
    try {
        frame();
        failRound("a frame after the failed one went on");
    } catch (const Error& e) {
        if (e.code() != kDeviceLost) failRound("a later frame failed with code " + std::to_string(e.code()));
    }
    engine.reset();
    const double spent = qxtest::processCpuSeconds() - cpuAtLoss.load();
    if (spent > kCpuAfterLoss) failRound(std::to_string(spent) + " s of processor time after the server's end");
    std::_Exit(0);
}

class DeadServer : public DeviceTest, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override
    {
        setenv("QX_HEADLESS", "0", 1);
        DeviceTest::SetUp();
    }
};

TEST_P(DeadServer, NoFrameWaitsOnTheEndedServerAndEveryLaterFrameFails)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int round = 0; round < kRounds; ++round) {
        const KillMoment m = momentOf(round);
        EXPECT_EXIT(framesOnAnEndingServer(engine, GetParam(), round), ::testing::ExitedWithCode(0), "")
            << "round " << round << ": ended after " << m.framesBefore << " frames and " << m.delayMicroseconds
            << " us by signal " << m.signal;
    }
}

using Choice = gfx::GlDevice::PresentChoice;
INSTANTIATE_TEST_SUITE_P(
    Targets, DeadServer,
    ::testing::Values(Case{"EngineWindowSurface", Target::EngineWindow, Choice::WindowSurface},
                      Case{"EngineWindowSharedMemory", Target::EngineWindow, Choice::SharedMemory},
                      Case{"OtherWindowSurface", Target::OtherWindow, Choice::WindowSurface},
                      Case{"OtherWindowSharedMemory", Target::OtherWindow, Choice::SharedMemory},
                      Case{"ClientWindowSurface", Target::ClientWindow, Choice::WindowSurface},
                      Case{"ClientWindowSharedMemory", Target::ClientWindow, Choice::SharedMemory}),
    [](const ::testing::TestParamInfo<Case>& c) { return std::string(c.param.name); });

} // namespace
