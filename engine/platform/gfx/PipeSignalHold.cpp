// Blocking SIGPIPE on the calling thread, and taking back the ones the held writes raised.
#include "engine/platform/gfx/PipeSignalHold.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>

namespace qx::gfx {

namespace {

thread_local int holdDepth = 0;

sigset_t pipeOnly()
{
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGPIPE);
    return s;
}

} // namespace

PipeSignalHold::PipeSignalHold()
{
    if (holdDepth++ > 0) return;
    const sigset_t pipe = pipeOnly();
    sigset_t previous;
    if (pthread_sigmask(SIG_BLOCK, &pipe, &previous) != 0) return;
    // Blocked by the client already: what its writes raise is the client's to take.
    holding_ = sigismember(&previous, SIGPIPE) == 0;
}

PipeSignalHold::~PipeSignalHold()
{
    --holdDepth;
    if (!holding_) return;
    const sigset_t pipe = pipeOnly();
    sigset_t pending;
    // Unblocked at the start, so any pending now was raised by the writes held.
    if (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
        const timespec now{0, 0};
        sigtimedwait(&pipe, nullptr, &now);
    }
    pthread_sigmask(SIG_UNBLOCK, &pipe, nullptr);
}

} // namespace qx::gfx
