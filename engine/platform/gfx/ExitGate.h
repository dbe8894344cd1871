// ExitGate: keeps the engine's calls into the graphics driver and its display connections apart from the
// process's exit.
#pragma once

namespace qx::gfx {

// The driver's libraries (Mesa, and LLVM below llvmpipe) destroy their objects in exit handlers; a thread still
// inside the driver then crashes, or hangs on a lock. The handler watch() registers runs before theirs: it
// closes the gate and waits until no other thread is inside a driver call. From then on every driver call does
// nothing and returns at once, on every thread: frames draw nothing, reads give neutral results, releases leave
// the driver's objects and the X connections to the process's end, so a client's exit handler that joins its
// drawing thread ends at once. An exit on a thread that is itself inside a call (a signal handler's) ends the
// process at once with its status, after flushing the standard streams: nothing of the driver may run on it.
// Nothing on the exit path takes a lock.
class ExitGate {
public:
    // Registers the exit handler, and from then on again after every exit handler the process registers (the
    // driver's libraries register theirs as they load and first run; one registered inside a driver call is
    // held back until the call ends): the gate's handler runs before all of them. Called before the display is
    // opened, and again at each display, context and device.
    static void watch();
    // True once the process is exiting past the gate.
    static bool closed();
};

// One call into the driver, or one engine step on its X connections (a window check, an event pump, a
// release). False once the gate is closed, unless the thread is inside a call that began before: the caller
// then calls nothing in the driver and returns a neutral result. Calls nest; never waits, never throws.
class DriverCall {
public:
    DriverCall();
    ~DriverCall();
    DriverCall(const DriverCall&) = delete;
    DriverCall& operator=(const DriverCall&) = delete;

    explicit operator bool() const { return open_; }

private:
    bool open_ = false;
};

} // namespace qx::gfx
