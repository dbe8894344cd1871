// ExitGate: keeps the engine's calls into the graphics driver and its display connections apart from the
// process's exit.
#pragma once

namespace qx::gfx {

// The driver's libraries (Mesa, and LLVM below llvmpipe) destroy their objects in exit handlers, and libX11 and
// libglvnd theirs in their finalisers; a thread still inside the driver then crashes, or hangs on a lock. The
// gate closes as the exit's first handler runs and waits until no other thread is inside a driver call. From
// then on every driver call does nothing and returns at once, on every thread: frames draw nothing, reads give
// neutral results, releases leave the driver's objects and the X connections to the process's end, so a
// client's exit handler that joins its drawing thread ends at once. An exit on a thread that is itself inside a
// call (a signal handler's) ends the process at once with its status, after flushing the standard streams:
// nothing of the driver may run on it. Nothing on the exit path takes a lock.
//
// The gate's handler is registered as the library loads, and every exit handler the process registers after
// that (C++ statics, atexit) runs behind a small trampoline that closes the gate first: the gate closes before
// any of them, those the driver's libraries register as they load and first run among them. The engine's first
// use registers the handler once more, ahead of the libraries' finalisers; an exit that begins before it closes
// the gate in the engine's own finaliser, before those of the libraries it uses (libX11's). An exit handler that
// another thread registers while the exit runs the process's handlers is kept until the exit reaches the engine's
// finaliser, and runs with its library's finaliser where that library is one the engine needs, else there and then:
// the C library would run it next, before the end of a thread the gate has just let go.
//
// A thread that has been inside the driver releases the driver's state of its own as it ends (libglvnd's
// per-thread state, in pthread key destructors), which libglvnd's finalisers free for every thread as the
// process ends. A thread that ends while the exit runs its handlers ends as usual; one that comes to its end
// once the exit has reached the libraries' finalisers is held there while the exit runs, and the engine's own
// finaliser, which runs before those of the libraries it uses, waits for the ends already under way. While none
// of the driver's libraries (EngineLibraries) has been finalised, a held thread ends as usual when the exit runs
// the finaliser of a library of the client's (its C++ statics and atexit handlers, in __cxa_finalize, whatever way
// they wait for the thread) or waits to join it, the ends being waited for at the end of each library's
// finaliser; joined after, the process ends at once with the client's status. A wait the gate cannot see ends
// with the client's status once the exit has finished no finaliser for the gate's patience.
//
// A forked child starts with the gate open and no thread counted inside the driver or ending.
class ExitGate {
public:
    // Registers the gate's handler once more as the newest: each time where the process's registrations pass
    // this library by (an engine loaded with dlopen), else once, ahead of the dynamic linker's finalisers.
    // Called before the display is opened, and again at each display, context and device.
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
