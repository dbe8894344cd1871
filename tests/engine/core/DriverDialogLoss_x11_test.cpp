// The engine's own driver dialog when its window is killed, or its display server ends, at any moment:
// the dialog ends as Cancel, soon, and never throws; shown after the engine's server ended, it opens on the
// server there is now and waits for the user; shown after the engine's own window was killed, it opens on the
// same server and answers what the user clicked. Each round runs on a display server of its own, in a
// process of its own (the engine's connection to a server is the process's).
#include "DriverDialogTestSupport.h"

#include "engine/core/DriverForm.h"
#include "engine/core/DriverFormWindow.h"
#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/Quillmaren8.h"
#include "tests/e2e/X11Session.h"
#include "tests/support/DisplayServers.h"
#include "tests/support/PrivateDisplayServer.h"
#include "tests/support/ProcessCpu.h"

#include "DriverDialogWindow.h"

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

using namespace qx;

namespace {

// Processor time from the server's end to the dialog's: the dialog's events and a release take well under a
// second; Mesa's present on a dead connection spins for tens of seconds.
constexpr double kCpuAfterLoss = 5.0;
// A round still running after this is stuck.
constexpr unsigned kHangGuardSeconds = 120;
constexpr int kRounds = 12;

[[noreturn]] void failRound(const std::string& what)
{
    std::fprintf(stderr, "failed: %s\n", what.c_str());
    std::_Exit(1);
}

// The test's own connections see errors (a window gone between two requests) and the server's end; neither
// may end the process.
int ignoreError(Display*, XErrorEvent*) { return 0; }
int ignoreLoss(Display*) { return 0; }
void keepRunning(Display*, void*) {}

Display* testConnection()
{
    XSetErrorHandler(ignoreError);
    XSetIOErrorHandler(ignoreLoss);
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) failRound("a connection to the private display");
    XSetIOErrorExitHandler(d, keepRunning, nullptr);
    return d;
}

bool mapped(Display* d, Window w)
{
    XWindowAttributes attrs;
    return XGetWindowAttributes(d, w, &attrs) && attrs.map_state != IsUnmapped;
}

// The dialog on a private server, shown from a fresh engine object; the answer, or the round failed when it
// throws.
bool showOn(const qxtest::PrivateDisplayServer& server, const std::string& log)
{
    if (server.name().empty()) failRound("a display server of the test's own");
    setenv("DISPLAY", server.name().c_str(), 1);
    Quillmaren8 engine;
    engine.SetDebugFile(log);
    try {
        return engine.ShowDriverDialog();
    } catch (const std::exception& e) {
        failRound(std::string("ShowDriverDialog threw: ") + e.what());
    }
}

// Where a killer ends the dialog's window: as soon as it exists (perhaps before it maps), as soon as it maps,
// or a little after.
struct KillMoment {
    bool waitForMap;
    int delayMicroseconds;
};

KillMoment killMomentOf(int round)
{
    static const KillMoment moments[] = {{false, 0}, {true, 0}, {true, 700}, {true, 2500}, {true, 9000}, {true, 30000}};
    return moments[round % 6];
}

// Kills the client that made the dialog's window at the round's moment, as a window manager's force-quit does.
[[noreturn]] void dialogKilledAsItAppears(const std::string& log, const std::string& settings, int round)
{
    alarm(kHangGuardSeconds);
    qxtest::PrivateDisplayServer server;
    setenv("DISPLAY", server.name().c_str(), 1);
    const KillMoment moment = killMomentOf(round);
    std::atomic<bool> killed{false}, ended{false};
    std::thread killer([&] {
        Display* d = testConnection();
        Window w = 0;
        while (!ended && (w == 0 || (moment.waitForMap && !mapped(d, w))))
            if (w == 0) w = coretest::driverDialogWindow(d);
        if (w == 0) return;
        std::this_thread::sleep_for(std::chrono::microseconds(moment.delayMicroseconds));
        XKillClient(d, w);
        XSync(d, False);
        killed = true;
        XCloseDisplay(d);
    });
    const bool answer = showOn(server, log);
    ended = true;
    killer.join();
    if (!killed) failRound("the dialog ended before its window was killed");
    if (answer) failRound("a killed dialog answered OK");
    if (std::filesystem::exists(settings)) failRound("a killed dialog wrote its settings");
    std::_Exit(0);
}

// Where the server ends under the dialog: a while after it is up, by either signal, while it waits for events
// or while it draws again and again (an expose per pass of its loop); on a server that shares memory with the
// dialog, and on one that does not (frames then go through the connection's socket, as to a remote display).
struct LossMoment {
    int delayMicroseconds;
    int signal;
    bool drawing;
    bool sharedMemory;
};

LossMoment lossMomentOf(int round)
{
    static const int delays[] = {0, 600, 2000, 5000, 11000, 23000};
    return {delays[round % 6], round % 2 == 0 ? SIGKILL : SIGTERM, round % 3 != 0, round % 4 < 2};
}

// Ends the server under the dialog at the round's moment.
[[noreturn]] void dialogOnAnEndingServer(const std::string& log, int round)
{
    alarm(kHangGuardSeconds);
    const LossMoment moment = lossMomentOf(round);
    // Kept while the server is down: no other test's server answers the dialog on its number.
    qxtest::ReservedDisplayNumber number;
    if (number.name().empty()) failRound("a display number of the test's own");
    const std::unique_ptr<qxtest::PrivateDisplayServer> ending = number.start("320x240x24", moment.sharedMemory);
    qxtest::PrivateDisplayServer& server = *ending;
    setenv("DISPLAY", server.name().c_str(), 1);
    Display* poker = testConnection();
    std::atomic<bool> up{false}, gone{false}, ended{false};
    std::atomic<double> cpuAtLoss{0};
    std::thread killer([&] {
        while (!up.load()) {
            if (ended.load()) return;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        std::this_thread::sleep_for(std::chrono::microseconds(moment.delayMicroseconds));
        cpuAtLoss = qxtest::processCpuSeconds();
        if (!number.stop(server, moment.signal)) failRound("the display number kept while its server is down");
        gone = true;
    });
    Window dialog = 0;
    engineState().core.MessagePump = [&] {
        if (gone.load()) return;
        if (dialog == 0) dialog = coretest::driverDialogWindow(poker);
        if (dialog == 0) return;
        if (moment.drawing) XClearArea(poker, dialog, 0, 0, 0, 0, True);
        XFlush(poker);
        up = true;
    };
    const bool answer = showOn(server, log);
    ended = true;
    killer.join();
    if (!gone) failRound("the dialog ended before its server did");
    if (answer) failRound("the dialog answered OK");
    const double spent = qxtest::processCpuSeconds() - cpuAtLoss.load();
    if (spent > kCpuAfterLoss) failRound(std::to_string(spent) + " s of processor time after the server's end");
    number.release();
    std::_Exit(0);
}

// A user at the dialog, run as the message pump it calls while it waits: once its window is up on the display
// and has been watched for a while, the user clicks a button (xdotool). A window that goes away meanwhile
// fails the dialog.
class DialogUser {
public:
    DialogUser(Display* watcher, int16_t button, std::chrono::milliseconds watched)
        : watcher_(watcher), button_(button), watched_(watched)
    {
    }

    void operator()()
    {
        if (click_) return;
        const Window w = coretest::driverDialogWindow(watcher_);
        const bool up = w != 0 && mapped(watcher_, w);
        if (!up) {
            if (shown_)
                throw std::runtime_error("the dialog's window went away after " + std::to_string(polls_) + " polls");
            return;
        }
        ++polls_;
        const auto now = std::chrono::steady_clock::now();
        if (!shown_) {
            shown_ = now;
            window_ = w;
        }
        if (now - *shown_ < watched_) return;
        const DriverFormWindow::Place b = DriverFormWindow::kCommand1[button_];
        click_.emplace(std::vector<std::string>{"xdotool", "mousemove", "--window", std::to_string(w),
                                                std::to_string(b.left + b.width / 2),
                                                std::to_string(b.top + b.height / 2), "click", "1"});
    }

    bool shown() const { return shown_.has_value(); }
    bool clicked() const { return click_.has_value(); }
    int polls() const { return polls_; }
    // The dialog's window once it was up; 0 before.
    Window window() const { return window_; }
    // The click has ended well.
    bool clickFinished() { return click_ && click_->finish(e2e::kStepLimit) && click_->status() == 0; }

private:
    Display* watcher_;
    int16_t button_;
    std::chrono::milliseconds watched_;
    std::optional<std::chrono::steady_clock::time_point> shown_;
    Window window_ = 0;
    int polls_ = 0;
    std::optional<e2e::Process> click_;
};

// The dialog shown with the user at it: the answer, or the round failed when the dialog threw, never showed,
// or ended before the user's click.
bool answerToTheUser(Quillmaren8& engine, DialogUser& user)
{
    engineState().core.MessagePump = [&] { user(); };
    bool answer = false;
    try {
        answer = engine.ShowDriverDialog();
    } catch (const std::exception& e) {
        failRound(std::string("ShowDriverDialog threw: ") + e.what());
    }
    engineState().core.MessagePump = nullptr;
    if (!user.shown()) failRound("the dialog never showed");
    if (!user.clicked())
        failRound("the dialog ended by itself after " + std::to_string(user.polls()) +
                  " polls, before the user answered");
    if (!user.clickFinished()) failRound("xdotool did not finish");
    return answer;
}

// How long the dialog on the next server is watched before the user answers it.
constexpr std::chrono::seconds kWatched{2};

// Frames of the engine meet the end of its server.
void loseTheServer(Quillmaren8& engine, qxtest::PrivateDisplayServer& server)
{
    server.stop();
    try {
        for (int frame = 0; frame < 2; ++frame) {
            engine.Clear();
            engine.RenderToScreen();
        }
    } catch (const Error& e) {
        if (e.code() == static_cast<int32_t>(0x88760868u)) return;
        failRound("a frame after the server's end failed with code " + std::to_string(e.code()));
    }
    failRound("frames went on after the server's end");
}

// The dialog shown after the engine's server ended, with another server up: it opens there, stays open while
// it is watched, and answers what the user chose (OK, clicked with xdotool).
[[noreturn]] void dialogOnTheNextServer(const std::string& log, const std::string& settings)
{
    alarm(kHangGuardSeconds);
    qxtest::PrivateDisplayServer first;
    if (first.name().empty()) failRound("a display server of the test's own");
    setenv("DISPLAY", first.name().c_str(), 1);
    Quillmaren8 engine;
    engine.SetDebugFile(log);
    if (!engine.Initialize(-1) || engineState().device.DeviceWindow == 0) failRound("a start on the first server");
    loseTheServer(engine, first);

    qxtest::PrivateDisplayServer next("640x480x24"); // the whole dialog on the screen, for the pointer to reach
    if (next.name().empty()) failRound("a second display server");
    setenv("DISPLAY", next.name().c_str(), 1);
    Display* watcher = testConnection();
    DialogUser user(watcher, DriverForm::OK, kWatched);
    if (!answerToTheUser(engine, user)) failRound("the dialog answered Cancel to the user's OK");
    if (!std::filesystem::exists(settings)) failRound("the user's choice was not written");
    std::_Exit(0);
}

// What happens in a round where the engine's own window is killed before the dialog: the engine started full
// screen or windowed, the client told of the loss by a frame first or not, and the button the user clicks.
struct WindowKill {
    int32_t hwnd;
    bool toldFirst;
    int16_t button;
};

WindowKill windowKillOf(int round)
{
    return {round % 2 == 0 ? -1 : 0, round % 4 >= 2, round % 3 == 1 ? DriverForm::CANCEL : DriverForm::OK};
}

// A round's exit code when all went well but the dialog's window did not get the killed window's id.
constexpr int kIdNotReused = 3;

// The engine's own window killed by another client, the server alive; then the dialog opens on that server and
// answers what the user clicked, without throwing, and the engine starts again. A program that opens no other
// connection meanwhile gets the killed window's id for the dialog's window, as here: the watcher connects first.
[[noreturn]] void dialogAfterTheEnginesWindowWasKilled(const std::string& log, const std::string& settings, int round)
{
    alarm(kHangGuardSeconds);
    const WindowKill kill = windowKillOf(round);
    std::filesystem::remove(settings);
    qxtest::PrivateDisplayServer server("640x480x24"); // the whole dialog on the screen, for the pointer to reach
    if (server.name().empty()) failRound("a display server of the test's own");
    setenv("DISPLAY", server.name().c_str(), 1);
    Quillmaren8 engine;
    engine.SetDebugFile(log);
    if (!engine.Initialize(kill.hwnd) || engineState().device.DeviceWindow == 0) failRound("a start on the server");
    const Window killed = static_cast<Window>(static_cast<uint32_t>(engineState().device.DeviceWindow));
    for (int frame = 0; frame < 2; ++frame) {
        engine.Clear();
        engine.RenderToScreen();
    }
    Display* watcher = testConnection();
    XKillClient(watcher, killed);
    XSync(watcher, False);
    if (kill.toldFirst) {
        try {
            engine.Clear();
            failRound("a frame went on after the window was killed");
        } catch (const Error& e) {
            if (e.code() != static_cast<int32_t>(0x88760868u)) failRound(std::string("a frame failed: ") + e.what());
        }
    }

    DialogUser user(watcher, kill.button, std::chrono::milliseconds(0));
    const bool answer = answerToTheUser(engine, user);
    const bool ok = kill.button == DriverForm::OK;
    if (answer != ok) failRound(std::string("the dialog answered ") + (answer ? "OK" : "Cancel"));
    if (std::filesystem::exists(settings) != ok) failRound(ok ? "OK wrote no settings" : "Cancel wrote settings");

    if (!engine.Initialize(kill.hwnd)) failRound("a start after the dialog");
    try {
        engine.Clear();
        engine.RenderToScreen();
    } catch (const std::exception& e) {
        failRound(std::string("a frame after the new start threw: ") + e.what());
    }
    std::_Exit(user.window() == killed ? 0 : kIdNotReused);
}

class DriverDialogLoss : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("QX_HEADLESS", "0", 1);
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
    void TearDown() override { engineState().core.MessagePump = nullptr; }

    coretest::WorkFolder work;
    coretest::ConfigHome config{work.file("config")};
};

TEST_F(DriverDialogLoss, AWindowKilledAtAnyMomentEndsAsCancelWithoutThrowing)
{
    for (int round = 0; round < kRounds; ++round) {
        const KillMoment m = killMomentOf(round);
        EXPECT_EXIT(dialogKilledAsItAppears(work.file("log.txt"), config.settings(), round),
                    ::testing::ExitedWithCode(0), "")
            << "round " << round << ": killed " << m.delayMicroseconds << " us after it "
            << (m.waitForMap ? "mapped" : "appeared");
    }
}

TEST_F(DriverDialogLoss, AServerEndingAtAnyMomentEndsTheDialogAsCancelSoon)
{
    for (int round = 0; round < kRounds; ++round) {
        const LossMoment m = lossMomentOf(round);
        EXPECT_EXIT(dialogOnAnEndingServer(work.file("log.txt"), round), ::testing::ExitedWithCode(0), "")
            << "round " << round << ": the server ended " << m.delayMicroseconds << " us after the dialog was up, "
            << (m.drawing ? "drawing" : "waiting") << ", by signal " << m.signal
            << (m.sharedMemory ? "" : ", without shared memory");
    }
}

TEST_F(DriverDialogLoss, AfterTheServerEndedTheDialogShowsOnTheNextOneUntilTheUserAnswers)
{
    EXPECT_EXIT(dialogOnTheNextServer(work.file("log.txt"), config.settings()), ::testing::ExitedWithCode(0), "");
}

TEST_F(DriverDialogLoss, AfterTheEnginesWindowWasKilledTheDialogOpensOnTheServerAndAnswers)
{
    int reused = 0;
    const auto passed = [&reused](int status) {
        if (!WIFEXITED(status)) return false;
        reused += WEXITSTATUS(status) == 0 ? 1 : 0;
        return WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == kIdNotReused;
    };
    for (int round = 0; round < kRounds; ++round) {
        const WindowKill k = windowKillOf(round);
        EXPECT_EXIT(dialogAfterTheEnginesWindowWasKilled(work.file("log.txt"), config.settings(), round), passed, "")
            << "round " << round << ": " << (k.hwnd == 0 ? "full screen" : "windowed")
            << (k.toldFirst ? ", a frame met the loss first" : "") << ", the user pressed "
            << (k.button == DriverForm::OK ? "OK" : "Cancel");
    }
    EXPECT_GT(reused, 0) << "no dialog got the killed window's id: the rounds no longer meet the reused id";
}

} // namespace
