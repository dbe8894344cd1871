// The exit gate: an atomic count of the threads inside the driver, and the exit handler that closes the gate.
#include "engine/platform/gfx/ExitGate.h"

#include "engine/core/Error.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace qx::gfx {

namespace {

std::atomic<int> threadsInDriver{0};
std::atomic<bool> gateClosed{false};
std::atomic<int> exitStatus{0};
// Calls nest (a device call releasing a texture): only the outermost one counts.
thread_local int driverDepth = 0;
thread_local bool exitingHere = false;

// How long the exit waits for a thread to leave the driver, and a held thread for the exit to end: past it,
// the process ends with the client's status rather than hang (a frame stuck on a dead server, a client's exit
// handler joining the held thread).
constexpr auto kPatience = std::chrono::seconds(30);
constexpr auto kPoll = std::chrono::milliseconds(1);
constexpr int kMostRegistrations = 16;

[[noreturn]] void endNow(int status)
{
    std::fflush(nullptr);
    _exit(status);
}

void closeGate(int status, void*)
{
    if (gateClosed.exchange(true)) return; // registered more than once
    exitStatus.store(status);
    exitingHere = true;
    if (driverDepth > 0) endNow(status);
    const auto giveUp = std::chrono::steady_clock::now() + kPatience;
    while (threadsInDriver.load() > 0) {
        if (std::chrono::steady_clock::now() > giveUp) endNow(status);
        std::this_thread::sleep_for(kPoll);
    }
}

[[noreturn]] void holdForTheEnd()
{
    const auto giveUp = std::chrono::steady_clock::now() + 2 * kPatience;
    while (std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    endNow(exitStatus.load());
}

// Enters the driver unless the gate is closed; the count goes up first, so that the exit either sees this
// thread inside or this thread sees the gate closed.
bool enterDriver()
{
    if (driverDepth > 0) {
        ++driverDepth;
        return true;
    }
    threadsInDriver.fetch_add(1);
    if (gateClosed.load()) {
        threadsInDriver.fetch_sub(1);
        return false;
    }
    driverDepth = 1;
    return true;
}

void leaveDriver()
{
    if (--driverDepth == 0) threadsInDriver.fetch_sub(1);
}

} // namespace

void ExitGate::watch()
{
    // glibc keeps every registration until the process ends: a few, made at the first device and the first
    // frames, put the handler after what the driver and the client set up by then.
    static std::atomic<int> registrations{0};
    if (registrations.fetch_add(1) < kMostRegistrations) on_exit(closeGate, nullptr);
}

bool ExitGate::closed() { return gateClosed.load(); }

DriverCall::DriverCall(const char* method)
{
    if (enterDriver()) return;
    if (exitingHere) throw Error(QX_ERR_DEVICE, method, "the process is ending");
    holdForTheEnd();
}

DriverCall::~DriverCall() { leaveDriver(); }

DriverRelease::DriverRelease() : open_(enterDriver()) {}

DriverRelease::~DriverRelease()
{
    if (open_) leaveDriver();
}

} // namespace qx::gfx
