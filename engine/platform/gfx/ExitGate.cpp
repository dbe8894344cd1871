// The exit gate: an atomic count of the threads inside the driver, the exit handler that closes the gate, and
// the registration of exit handlers that keeps it ahead of the driver's.
#include "engine/platform/gfx/ExitGate.h"

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qx::gfx {

namespace {

std::atomic<int> threadsInDriver{0};
std::atomic<bool> gateClosed{false};
// Set by the first watch(): from then on every exit handler registered is followed by the gate's.
std::atomic<bool> watching{false};
// Calls nest (a device call releasing a texture): only the outermost one counts.
thread_local int driverDepth = 0;

// How long the exit waits for another thread to leave the driver: past it, the process ends with the client's
// status rather than hang (a frame stuck on a dead server).
constexpr auto kPatience = std::chrono::seconds(30);
constexpr auto kPoll = std::chrono::milliseconds(1);

[[noreturn]] void endNow(int status)
{
    std::fflush(nullptr);
    _exit(status);
}

void closeGate(int status, void*)
{
    if (gateClosed.exchange(true)) return; // registered more than once
    // This thread cannot wait for itself to leave the driver, and nothing of the driver may run on it.
    if (driverDepth > 0) endNow(status);
    const auto giveUp = std::chrono::steady_clock::now() + kPatience;
    while (threadsInDriver.load() > 0) {
        if (std::chrono::steady_clock::now() > giveUp) endNow(status);
        std::this_thread::sleep_for(kPoll);
    }
}

using CxaAtexit = int (*)(void (*)(void*), void*, void*);

// The C library's registration, behind this library's own (below).
CxaAtexit libraryAtexit()
{
    static const auto next = reinterpret_cast<CxaAtexit>(dlsym(RTLD_NEXT, "__cxa_atexit"));
    return next;
}

struct Registration {
    void (*fn)(void*);
    void* arg;
    void* dso;
};

// Exit handlers the driver registered inside this thread's driver call (its libraries' statics as they load
// and first run), registered for real as the call ends: until then the gate's handler stays the newest, so an
// exit during the call closes the gate, and waits for the call to end, before any of them runs.
thread_local std::vector<Registration>* deferred = nullptr;

void registerDeferred()
{
    std::vector<Registration>* held = deferred;
    deferred = nullptr;
    for (const Registration& r : *held) {
        // A library loaded and unloaded within the call took its handlers with it.
        dl_find_object where{};
        if (_dl_find_object(reinterpret_cast<void*>(r.fn), &where) == 0) libraryAtexit()(r.fn, r.arg, r.dso);
    }
    delete held;
    on_exit(closeGate, nullptr);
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
    if (driverDepth > 1) {
        --driverDepth;
        return;
    }
    // Still counted inside: an exit waiting for this thread finds these handlers registered once it goes on.
    if (deferred != nullptr) registerDeferred();
    driverDepth = 0;
    threadsInDriver.fetch_sub(1);
}

} // namespace

void ExitGate::watch()
{
    if (gateClosed.load()) return;
    watching.store(true);
    on_exit(closeGate, nullptr);
}

bool ExitGate::closed() { return gateClosed.load(); }

DriverCall::DriverCall() : open_(enterDriver()) {}

DriverCall::~DriverCall()
{
    if (open_) leaveDriver();
}

} // namespace qx::gfx

// Every exit handler of the process is registered through here (C++ statics, atexit): glibc runs them newest
// first, and once the driver has started the gate's handler is registered after each, so that it runs before
// all of them, those the driver's libraries register as they load and first run among them. One registered
// inside a driver call is held back until the call ends. This takes effect where the engine is linked into
// the program, so that the dynamic linker finds this definition before the C library's; an engine loaded
// with dlopen has the gate registered at the display, each context and each device alone.
extern "C" __attribute__((visibility("default"))) int __cxa_atexit(void (*fn)(void*), void* arg, void* dso) noexcept
{
    using namespace qx::gfx;
    const CxaAtexit next = libraryAtexit();
    if (next == nullptr) return -1;
    if (!watching.load(std::memory_order_relaxed) || gateClosed.load()) return next(fn, arg, dso);
    if (driverDepth > 0) {
        try {
            if (deferred == nullptr) deferred = new std::vector<Registration>();
            deferred->push_back({fn, arg, dso});
            return 0;
        } catch (const std::bad_alloc&) {
            // registered at once below
        }
    }
    const int result = next(fn, arg, dso);
    on_exit(closeGate, nullptr);
    return result;
}
