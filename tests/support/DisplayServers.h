// X11 helpers of the display tests: a display number kept for the test while its server is down, and killing
// the client that made a window.
#pragma once

#include "tests/support/PrivateDisplayServer.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace qxtest {

// A display number the test keeps for itself while its own server on it is down: a lock file of the test's
// process where Xvfb keeps its own, which other servers (xvfb-run -a, Xvfb -displayfd) pass over, so that the
// name leads nowhere until the test starts a server on it again. Taken from a range other programs reach last.
class ReservedDisplayNumber {
public:
    ReservedDisplayNumber()
    {
        for (int n = 600; n < 1000 && number_ < 0; ++n) {
            if (!hold(n)) continue;
            // A server ended by SIGKILL leaves its socket behind too: such numbers would run out over the runs.
            if (serverAnswers(n)) {
                release();
                continue;
            }
            unlink(socketPath(n).c_str());
            number_ = n;
        }
    }
    ~ReservedDisplayNumber() { release(); }
    ReservedDisplayNumber(const ReservedDisplayNumber&) = delete;
    ReservedDisplayNumber& operator=(const ReservedDisplayNumber&) = delete;

    // ":N", empty when no number was free.
    std::string name() const { return number_ < 0 ? std::string() : ":" + std::to_string(number_); }

    // A server of the test's own on the number (as PrivateDisplayServer's screen and shared memory); empty name
    // when it did not start.
    std::unique_ptr<PrivateDisplayServer> start(const char* screen = "320x240x24", bool sharedMemory = true)
    {
        release();
        return std::make_unique<PrivateDisplayServer>(screen, sharedMemory, number_);
    }

    // Ends the server with the signal and keeps the number again; false when another program took it meanwhile.
    bool stop(PrivateDisplayServer& server, int signal = SIGTERM)
    {
        server.stop(signal);
        return hold(number_);
    }

    // Gives the number back (as the destructor does: for a test that ends its process with _Exit).
    void release()
    {
        if (held_) unlink(lockPath(number_).c_str());
        held_ = false;
    }

private:
    static std::string lockPath(int n) { return "/tmp/.X" + std::to_string(n) + "-lock"; }
    static std::string socketPath(int n) { return "/tmp/.X11-unix/X" + std::to_string(n); }

    // Whether a server (one without a lock file) takes connections on the number's socket.
    static bool serverAnswers(int n)
    {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return true;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = socketPath(n);
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        const bool answers = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        return answers;
    }

    bool hold(int n)
    {
        int fd = open(lockPath(n).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0444);
        // A server ended by SIGKILL leaves its lock behind, as a server that crashed does: stale once its
        // process is gone.
        if (fd < 0 && errno == EEXIST && staleLock(n)) {
            unlink(lockPath(n).c_str());
            fd = open(lockPath(n).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0444);
        }
        if (fd < 0) return false;
        const std::string pid = std::to_string(getpid()) + "\n";
        const bool written = write(fd, pid.data(), pid.size()) == static_cast<ssize_t>(pid.size());
        close(fd);
        held_ = written;
        if (!written) unlink(lockPath(n).c_str());
        return written;
    }

    static bool staleLock(int n)
    {
        char text[32] = {};
        const int fd = open(lockPath(n).c_str(), O_RDONLY);
        if (fd < 0) return false;
        const ssize_t got = read(fd, text, sizeof text - 1);
        close(fd);
        const long pid = got > 0 ? std::strtol(text, nullptr, 10) : 0;
        return pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
    }

    int number_ = -1;
    bool held_ = false;
};

// As xkill does: the server disconnects the client that made the window, and the window goes with it.
inline void killClientOf(int32_t window)
{
    // A busy server refuses a connection now and then.
    Display* killer = nullptr;
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while ((killer = XOpenDisplay(nullptr)) == nullptr && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_NE(killer, nullptr);
    XKillClient(killer, static_cast<XID>(static_cast<uint32_t>(window)));
    XSync(killer, False);
    XCloseDisplay(killer);
}

} // namespace qxtest
