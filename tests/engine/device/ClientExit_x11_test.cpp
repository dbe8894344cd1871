// A client that ends the process from a second thread while its main thread draws on the engine's window
// ends with its own status, whether or not it set an X error handler of its own; so does one whose signal
// handler calls exit() during a frame of a lit, textured mesh on the window, its engine in a local or in
// globals; so does one that exits from a second thread at any moment from its start through the first start
// of the engine on its window, and one whose drawing thread, asked to stop and not joined, ends as it exits.
#include "DeviceTestSupport.h"
#include "ExitTestSupport.h"

#include "engine/platform/gfx/NativeWindow.h"
#include "tests/support/PrivateDisplayServer.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

using namespace devicetest;
using namespace qx;

namespace {

constexpr int kClientStatus = 7;
// Each run races the exit against other frames; one run in three crashed when the engine's X scopes
// touched Xlib's handler table during the exit.
constexpr int kRuns = 12;

std::atomic<int> framesDrawn{0};

int clientErrors(Display*, XErrorEvent*) { return 0; }

// Draws frames on the engine's window until the second thread ends the process, which it does once the
// frames run; returns only when three minutes pass without the end.
void drawWhileAnotherThreadExits(Quillmaren8& engine, bool clientHandler)
{
    if (clientHandler) XSetErrorHandler(clientErrors);
    if (!engine.Initialize(-1)) return;
    std::thread([] {
        while (framesDrawn.load() < 10) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::exit(kClientStatus);
    }).detach();
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (std::chrono::steady_clock::now() < end) {
        engine.Clear();
        engine.RenderToScreen();
        ++framesDrawn;
    }
}

class ClientExit : public DeviceTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        setenv("QX_HEADLESS", "0", 1);
        if (!gfx::displayReachable()) GTEST_SKIP() << "no display";
        DeviceTest::SetUp();
    }
};

TEST_P(ClientExit, ExitFromASecondThreadEndsWithTheClientsStatus)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int run = 0; run < kRuns; ++run)
        EXPECT_EXIT(drawWhileAnotherThreadExits(*engine, GetParam()), ::testing::ExitedWithCode(kClientStatus), "")
            << "run " << run;
}

INSTANTIATE_TEST_SUITE_P(ClientHandler, ClientExit, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? std::string("Set") : std::string("None");
                         });

// The exit client on the engine's own window (its frames run the engine's X scopes and the window present).
class ClientExitWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!gfx::displayReachable()) GTEST_SKIP() << "no display";
    }
    coretest::WorkFolder work;
};

TEST_F(ClientExitWindow, ExitFromASecondThreadWhileALitTexturedMeshDraws)
{
    exittest::expectCleanEnds(work.path(), "thread", {0, 3000, 9000, 20000, 45000, 90000}, 7, true);
}

TEST_F(ClientExitWindow, ExitFromASignalHandlerDuringAFrame)
{
    // The exit handler took a lock the interrupted frame's X scope held: most runs hung.
    exittest::expectCleanEnds(work.path(), "signal", {1000, 4000, 16000, 64000, 256000}, 11, true);
}

TEST_F(ClientExitWindow, ExitFromASignalHandlerWithTheEngineInGlobals)
{
    // The signal came inside the frame's event pump, which held its connection's lock outside the driver;
    // the exit released the global engine, whose window's teardown waited on that lock. The client's frames
    // draw nothing and another connection sends events to the engine's window, so that the pumps take a good
    // part of a frame: 10 of 80 runs hung. The moments, in processor time, fall anywhere in the frames; each
    // run has a display server of its own.
    std::vector<exittest::Run> runs;
    for (long moment = 20000; runs.size() < 32; moment += 7919)
        runs.push_back({{"signal-globals", std::to_string(moment), "window"}, "0", {}});
    const auto onOwnServers = [&](const std::vector<exittest::Run>& some) {
        return exittest::runClientsOnOwnServers(work.path(), some);
    };
    const std::vector<exittest::Ending> endings = exittest::runSignalClients(runs, onOwnServers);
    for (size_t i = 0; i < runs.size(); ++i)
        EXPECT_TRUE(exittest::endedCleanly(endings[i], 12)) << exittest::describe(runs[i]) << ": "
                                                            << exittest::describe(endings[i]);
}

TEST_F(ClientExitWindow, ExitFromASecondThreadFromTheProgramsStartThroughTheFirstStart)
{
    // Moments by the clock from the start of main, before the engine object is made, through the display's
    // and the driver's start on the engine's window; each run has a display server of its own. Before, an
    // exit that began before the gate's handler was registered ran libX11's finaliser while the main thread
    // opened the display: XOpenDisplay met a lock libX11 had freed (4 of 120 runs between 1.5 and 5 ms).
    std::vector<exittest::Run> runs;
    for (long moment = 0; moment <= 10000; moment += 125)
        runs.push_back({{"start-clock", std::to_string(moment), "window"}, "0", {}});
    const std::vector<exittest::Ending> endings = exittest::runClientsOnOwnServers(work.path(), runs);
    for (size_t i = 0; i < runs.size(); ++i)
        EXPECT_TRUE(exittest::endedCleanly(endings[i], 8)) << exittest::describe(runs[i]) << ": "
                                                           << exittest::describe(endings[i]);
}

TEST_F(ClientExitWindow, AnExitBeforeAnyHandlerOfTheClientsThroughTheFirstStart)
{
    // The same moments for a client with no exit handler of its own (qx_first_use_exit_client): the exit ran
    // the libraries' finalisers, libX11's among them, before the gate's handler, and the main thread opened
    // the display after them (XOpenDisplay met a lock libX11 had freed).
    std::vector<exittest::Run> runs;
    for (long moment = 0; moment <= 10000; moment += 250)
        runs.push_back({{std::to_string(moment), "window"}, "0", {}, "qx_first_use_exit_client"});
    const std::vector<exittest::Ending> endings = exittest::runClientsOnOwnServers(work.path(), runs);
    for (size_t i = 0; i < runs.size(); ++i)
        EXPECT_TRUE(exittest::endedCleanly(endings[i], 8)) << exittest::describe(runs[i]) << ": "
                                                           << exittest::describe(endings[i]);
}

TEST_F(ClientExitWindow, ADrawingThreadAskedToStopAndNotJoinedEndsAsTheProcessExits)
{
    // As offscreen (ClientExitOffscreen), on the engine's window, each run on a display server of its own:
    // before, 3 of the 6 "stop" runs aborted in libglvnd's thread teardown.
    std::vector<exittest::Run> runs;
    for (const char* how : {"stop", "stop-release"})
        for (long moment : {-1L, 0L, 20L, 40L, 80L, 160L})
            runs.push_back({{how, std::to_string(moment), "window"}, "0", {}});
    const std::vector<exittest::Ending> endings = exittest::runClientsOnOwnServers(work.path(), runs);
    for (size_t i = 0; i < runs.size(); ++i)
        EXPECT_TRUE(exittest::endedCleanly(endings[i], runs[i].args[0] == "stop" ? 14 : 15))
            << exittest::describe(runs[i]) << ": " << exittest::describe(endings[i]);
}

TEST_F(ClientExitWindow, ALibraryThatJoinsTheDrawingThreadInItsFinaliserEndsWithTheClientsStatus)
{
    // As offscreen (ClientExitOffscreen), on the engine's window, each run on a display server of its own: every
    // run waited for ever on the thread's end.
    // Two of the other ways to wait, where the thread draws on a window.
    std::vector<exittest::LibraryJoin> joins(std::begin(exittest::kLibraryJoins), std::end(exittest::kLibraryJoins));
    for (const exittest::LibraryJoin& way : exittest::waysToWait())
        if (std::string(way.way) == "tryjoin" || std::string(way.way) == "promise") joins.push_back(way);
    const std::vector<exittest::Run> runs = exittest::libraryJoinRuns(joins, {"window"}, {"0"});
    const std::vector<exittest::Ending> endings = exittest::runClientsOnOwnServers(work.path(), runs);
    exittest::expectLibraryJoinsEndCleanly(work.path(), joins, runs, endings);
}

TEST_F(ClientExitWindow, AForkedChildsExitDoesNotWaitForTheParentsDrawingThread)
{
    // Children forked while a second thread draws on the engine's window exit at once. The count of the
    // engine's X scopes changing Xlib's handlers was copied into a child forked while one did, and the child's
    // exit waited out its bound (a second) for a parent's thread: 74 of 1,040 children.
    exittest::expectCleanEnds(work.path(), "fork", {60}, 16, true);
}

TEST_F(ClientExitWindow, AnExitBeforeTheEnginesFirstUseRefusesItsStart)
{
    const exittest::Ending e = exittest::runClient({work.path(), "before-start", "0", "window"}, "0");
    ASSERT_TRUE(exittest::endedCleanly(e, 20)) << exittest::describe(e);
    const std::vector<std::string> lines = coretest::readLines(work.file("debug.txt"));
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("the process is ending"), std::string::npos) << lines.back();
}

} // namespace
