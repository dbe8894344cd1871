// The engine's X error handlers: installed while a scope of the engine's own connections lives, chained to the
// ones they replaced.
#include "engine/platform/gfx/OwnXErrors.h"

#include "engine/platform/gfx/ExitGate.h"

#include <X11/Xlib.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

namespace qx::gfx {

namespace {

// Xlib calls the handlers on the thread whose call met the error, so each thread knows its own scopes.
thread_local OwnXErrors* innermost = nullptr;

// The handlers are one each for the whole process: the scopes of all threads share them.
std::mutex installing; // never taken on the exit path
int liveScopes = 0;                             // under `installing`
std::atomic<XErrorHandler> passTo{nullptr};     // where other connections' errors go
std::atomic<XIOErrorHandler> passIOTo{nullptr}; // where other connections' losses go

// Set once the process runs its exit handlers: exit() on one thread may finalise libX11 while another thread
// is inside a scope, so from then on no scope touches Xlib's handler table, and ours stay.
std::atomic<bool> exiting{false};
// Scopes changing Xlib's handler table now. The exit waits for them, but not long and without a lock: the
// thread calling exit() may be inside one itself (a signal handler's exit).
std::atomic<int> changingHandlers{0};

void markExiting()
{
    exiting.store(true);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (changingHandlers.load() > 0 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A forked child has only the thread that forked: no other changes the handlers there, and its exit must not
// wait for its parent's.
void forgetTheParentsChanges()
{
    changingHandlers.store(0);
}

std::mutex marking;
// Never destroyed: a scope on another thread may ask about its connection while the process exits.
std::set<Display*>& lostDisplays() // under `marking`
{
    static auto* displays = new std::set<Display*>();
    return *displays;
}

// Xlib ends the process after the I/O error handler unless the connection says otherwise.
void keepRunning(Display*, void*) {}

// A handler set since the last scope began, by the client or another library, is the one to pass to now.
template <typename Handler> void install(Handler (*set)(Handler), Handler ours, std::atomic<Handler>& next)
{
    const Handler was = set(ours);
    if (was != ours) next.store(was);
}

// Hands the process its handler back; one set while the scope lived stays.
template <typename Handler> void uninstall(Handler (*set)(Handler), Handler ours, const std::atomic<Handler>& next)
{
    const Handler was = set(next.load());
    if (was != ours) set(was);
}

} // namespace

struct OwnXErrorsHandler {
    static int handle(Display* d, XErrorEvent* e)
    {
        for (OwnXErrors* s = innermost; s != nullptr; s = s->outer_)
            if (s->display_ == d) {
                ++s->count_;
                return 0;
            }
        const XErrorHandler next = passTo.load();
        return next != nullptr ? next(d, e) : 0;
    }

    static int handleIO(Display* d)
    {
        if (inScope(d)) {
            std::lock_guard<std::mutex> lock(marking);
            lostDisplays().insert(d);
            return 0;
        }
        const XIOErrorHandler next = passIOTo.load();
        return next != nullptr ? next(d) : 0;
    }

    static bool inScope(Display* d)
    {
        for (OwnXErrors* s = innermost; s != nullptr; s = s->outer_)
            if (s->display_ == d) return true;
        return false;
    }
};

OwnXErrors::OwnXErrors(_XDisplay* display) : display_(display), outer_(innermost)
{
    innermost = this;
    if (display_ != nullptr) XSetIOErrorExitHandler(display_, keepRunning, nullptr);
    static const bool watchingExit =
        std::atexit(markExiting) == 0 && pthread_atfork(nullptr, nullptr, forgetTheParentsChanges) == 0;
    (void)watchingExit;
    std::lock_guard<std::mutex> lock(installing);
    ++liveScopes;
    // Counted before the exit is looked at: the exit either waits for this change or it is not made.
    changingHandlers.fetch_add(1);
    if (!exiting.load()) {
        install<XErrorHandler>(XSetErrorHandler, OwnXErrorsHandler::handle, passTo);
        install<XIOErrorHandler>(XSetIOErrorHandler, OwnXErrorsHandler::handleIO, passIOTo);
    }
    changingHandlers.fetch_sub(1);
}

OwnXErrors::~OwnXErrors()
{
    innermost = outer_;
    std::lock_guard<std::mutex> lock(installing);
    if (--liveScopes > 0) return;
    changingHandlers.fetch_add(1);
    if (!exiting.load()) {
        uninstall<XErrorHandler>(XSetErrorHandler, OwnXErrorsHandler::handle, passTo);
        uninstall<XIOErrorHandler>(XSetIOErrorHandler, OwnXErrorsHandler::handleIO, passIOTo);
    }
    changingHandlers.fetch_sub(1);
}

bool OwnXErrors::lost(_XDisplay* display)
{
    std::lock_guard<std::mutex> lock(marking);
    return lostDisplays().count(display) != 0;
}

_XDisplay* OwnXErrors::open()
{
    const PipeSignalHold pipeHold;
    return XOpenDisplay(nullptr);
}

void OwnXErrors::close(_XDisplay* display)
{
    // Past the exit gate the connection goes with the process: the exit may have interrupted a call on it that
    // holds its lock.
    const DriverCall driver;
    if (display == nullptr || !driver) return;
    {
        OwnXErrors errors(display);
        // Closing flushes what is left, and errors of it may come then; on a lost connection nothing is sent.
        XCloseDisplay(display);
    }
    // Its address may come back with a new connection.
    std::lock_guard<std::mutex> lock(marking);
    lostDisplays().erase(display);
}

} // namespace qx::gfx
