// ExitGate: keeps the engine's calls into the graphics driver apart from the process's exit.
#pragma once

namespace qx::gfx {

// The driver's libraries (Mesa, and LLVM below llvmpipe) destroy their objects in exit handlers; a thread still
// inside the driver then crashes, or hangs on a lock. The handler watch() registers runs before theirs: it
// closes the gate, waits until no other thread is inside a driver call, and from then on a thread that comes
// to one waits there for the process to end. An exit on a thread that is itself inside a call (a signal
// handler's) ends the process at once with its status, after flushing the standard streams: nothing of the
// driver may run on it. Nothing on the exit path takes a lock.
class ExitGate {
public:
    // Registers the exit handler again, the first few times it is called. glibc runs exit handlers in reverse
    // order of registration: GlDevice calls this once the driver has loaded and made its own handlers (after
    // warming it up), and at its first presents, after the client's statics of its start.
    static void watch();
    // True once the process is exiting past the gate: the driver's objects may be gone, releases skip it.
    static bool closed();
};

// One call into the driver. Lets the thread in; once the gate is closed, another thread waits here for the end
// of the process, and the exiting thread itself (its exit handlers releasing engine objects) gets qx::Error.
class DriverCall {
public:
    explicit DriverCall(const char* method);
    ~DriverCall();
    DriverCall(const DriverCall&) = delete;
    DriverCall& operator=(const DriverCall&) = delete;
};

// The driver's part of a release (destructors): never waits or throws. False once the gate is closed, unless
// the thread is inside a call that began before: the driver must then not be called.
class DriverRelease {
public:
    DriverRelease();
    ~DriverRelease();
    DriverRelease(const DriverRelease&) = delete;
    DriverRelease& operator=(const DriverRelease&) = delete;

    explicit operator bool() const { return open_; }

private:
    bool open_ = false;
};

} // namespace qx::gfx
