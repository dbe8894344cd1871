// PipeSignalHold: the broken-pipe signal of writes to a display server that has ended, kept from the process.
#pragma once

namespace qx::gfx {

// While one of these lives, a write of this thread to a connection whose server has ended fails with EPIPE
// instead of raising SIGPIPE, whose default ends the process. libxcb writes with writev, which raises it
// whenever the server's last bytes are read before its end is seen; Xlib, Mesa and the engine then see the
// connection's end and carry on. Only the calling thread is touched, and only while SIGPIPE is not blocked
// there already; nested holds cost nothing. At the end the hold takes back the SIGPIPE a write of this thread
// raised while it was held (the kernel raises it for the writing thread, as from its own process) and no other:
// one sent to the process (kill), one sent to the thread (pthread_kill), or one already pending as the hold
// began is the client's, and comes to it as the hold ends.
class PipeSignalHold {
public:
    PipeSignalHold();
    ~PipeSignalHold();
    PipeSignalHold(const PipeSignalHold&) = delete;
    PipeSignalHold& operator=(const PipeSignalHold&) = delete;

private:
    bool holding_ = false;       // this one blocked the signal and unblocks it
    bool pendingBefore_ = false; // one was pending as it began: not the held writes'
};

} // namespace qx::gfx
