// The engine's X error handler: installed while a scope of the engine's own connections lives, chained to the
// one it replaced.
#include "engine/platform/gfx/OwnXErrors.h"

#include <X11/Xlib.h>

#include <atomic>
#include <mutex>

namespace qx::gfx {

namespace {

// Xlib calls the handler on the thread whose call met the error, so each thread knows its own scopes.
thread_local OwnXErrors* innermost = nullptr;

// The handler is one for the whole process: the scopes of all threads share it.
std::mutex installing;
int liveScopes = 0;                         // under `installing`
std::atomic<XErrorHandler> passTo{nullptr}; // where other connections' errors go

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
};

OwnXErrors::OwnXErrors(_XDisplay* display) : display_(display), outer_(innermost)
{
    innermost = this;
    std::lock_guard<std::mutex> lock(installing);
    // A handler set since the last scope began, by the client or another library, is the one to pass to now.
    const XErrorHandler was = XSetErrorHandler(OwnXErrorsHandler::handle);
    if (was != OwnXErrorsHandler::handle) passTo.store(was);
    ++liveScopes;
}

OwnXErrors::~OwnXErrors()
{
    innermost = outer_;
    std::lock_guard<std::mutex> lock(installing);
    if (--liveScopes > 0) return;
    const XErrorHandler was = XSetErrorHandler(passTo.load());
    // One set while the scope lived stays.
    if (was != OwnXErrorsHandler::handle) XSetErrorHandler(was);
}

} // namespace qx::gfx
