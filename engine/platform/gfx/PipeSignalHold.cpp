// Blocking SIGPIPE on the calling thread, and taking back the one the held writes raised.
#include "engine/platform/gfx/PipeSignalHold.h"

#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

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

// Pending for this thread or for the process: sigpending tells them not apart.
bool pipePending()
{
    sigset_t pending;
    return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

// Through the system call itself: the C library's sigtimedwait tells a signal sent to the thread (SI_TKILL) as
// one sent to the process.
bool takePipe(siginfo_t& info)
{
    const sigset_t pipe = pipeOnly();
    const timespec now{0, 0};
    return syscall(SYS_rt_sigtimedwait, &pipe, &info, &now, _NSIG / 8) == SIGPIPE;
}

// What a write raises: the kernel sends it to the writing thread as from its own process.
bool raisedByAWrite(const siginfo_t& info) { return info.si_code == SI_USER && info.si_pid == getpid(); }

// The SIGPIPE pending for the process, taken on a thread of its own: a new thread has no signal of its own
// pending, so it takes the process's alone (with /proc or without).
struct ProcessPipe {
    bool taken = false;
    siginfo_t info{};
};

void* takeTheProcesssPipe(void* out)
{
    auto* pipe = static_cast<ProcessPipe*>(out);
    pipe->taken = takePipe(pipe->info);
    return nullptr;
}

void setAsideTheProcesssPipe(ProcessPipe& pipe)
{
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return;
    sigset_t all;
    sigfillset(&all);
    // No signal of the client's may run on it.
    pthread_t taker{};
    if (pthread_attr_setsigmask_np(&attributes, &all) == 0 &&
        pthread_create(&taker, &attributes, takeTheProcesssPipe, &pipe) == 0)
        pthread_join(taker, nullptr);
    pthread_attr_destroy(&attributes);
}

// Back as it came, for this thread, which takes it as the hold ends (SIGPIPE blocked elsewhere kept it pending).
void giveBack(siginfo_t& info)
{
    if (syscall(SYS_rt_tgsigqueueinfo, getpid(), gettid(), SIGPIPE, &info) != 0) kill(getpid(), SIGPIPE);
}

// Takes the SIGPIPE pending for this thread alone when a write raised it; the process's stays. (Where no thread
// can be made to set the process's aside, the thread's own is taken before it.)
void takeTheThreadsOwn()
{
    ProcessPipe processs;
    setAsideTheProcesssPipe(processs);
    siginfo_t own{};
    if (pipePending() && takePipe(own) && !raisedByAWrite(own)) giveBack(own);
    if (processs.taken) giveBack(processs.info);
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
    pendingBefore_ = holding_ && pipePending();
}

PipeSignalHold::~PipeSignalHold()
{
    --holdDepth;
    if (!holding_) return;
    if (!pendingBefore_ && pipePending()) takeTheThreadsOwn();
    const sigset_t pipe = pipeOnly();
    pthread_sigmask(SIG_UNBLOCK, &pipe, nullptr);
}

} // namespace qx::gfx
