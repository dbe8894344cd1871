// X11 helpers of the display tests: an Xvfb of the test's own (on a number it picks, or one asked for), a
// display number kept for the test while its server is down, and killing the client that made a window.
#pragma once

#include <X11/Xlib.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace qxtest {

// An Xvfb of the test's own, ended when the test says so. Without a number it picks a free one itself
// (-displayfd); with one it takes that one, for a test that brings a server back where another was.
class PrivateDisplayServer {
public:
    explicit PrivateDisplayServer(int number = -1)
    {
        int fds[2] = {-1, -1};
        if (pipe(fds) != 0) return;
        const std::string asked = number >= 0 ? ":" + std::to_string(number) : std::string();
        pid_ = fork();
        if (pid_ == 0) {
            // The server goes with the test if the test dies first.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            dup2(fds[1], 3);
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            if (asked.empty())
                execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "320x240x24", "-nolisten", "tcp",
                       static_cast<char*>(nullptr));
            else
                execlp("Xvfb", "Xvfb", asked.c_str(), "-displayfd", "3", "-screen", "0", "320x240x24", "-nolisten",
                       "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // Xvfb writes its number once it accepts clients; a number in use ends it at once (end of file).
        name_ = readDisplayNumber(fds[0]);
        close(fds[0]);
        if (name_.empty()) stop();
    }
    ~PrivateDisplayServer() { stop(); }
    PrivateDisplayServer(const PrivateDisplayServer&) = delete;
    PrivateDisplayServer& operator=(const PrivateDisplayServer&) = delete;

    // ":N" once the server accepts clients; empty when it did not start.
    const std::string& name() const { return name_; }
    int number() const { return name_.empty() ? -1 : std::stoi(name_.substr(1)); }

    void stop()
    {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    static std::string readDisplayNumber(int fd)
    {
        std::string number;
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 1000) <= 0) continue;
            char c = 0;
            if (read(fd, &c, 1) != 1) return {};
            if (c == '\n') return number.empty() ? std::string() : ":" + number;
            number += c;
        }
        return {};
    }

    pid_t pid_ = -1;
    std::string name_;
};

// A display number the test keeps for itself while its own server on it is down: a lock file of the test's
// process where Xvfb keeps its own, which other servers (xvfb-run -a, Xvfb -displayfd) pass over, so that the
// name leads nowhere until the test starts a server on it again. Taken from a range other programs reach last.
class ReservedDisplayNumber {
public:
    ReservedDisplayNumber()
    {
        for (int n = 600; n < 1000 && number_ < 0; ++n)
            if (access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) != 0 && hold(n)) number_ = n;
    }
    ~ReservedDisplayNumber() { release(); }
    ReservedDisplayNumber(const ReservedDisplayNumber&) = delete;
    ReservedDisplayNumber& operator=(const ReservedDisplayNumber&) = delete;

    // ":N", empty when no number was free.
    std::string name() const { return number_ < 0 ? std::string() : ":" + std::to_string(number_); }

    // A server of the test's own on the number; empty name when it did not start.
    std::unique_ptr<PrivateDisplayServer> start()
    {
        release();
        return std::make_unique<PrivateDisplayServer>(number_);
    }

    // Ends the server and keeps the number again; false when another program took it meanwhile.
    bool stop(PrivateDisplayServer& server)
    {
        server.stop();
        return hold(number_);
    }

private:
    static std::string lockPath(int n) { return "/tmp/.X" + std::to_string(n) + "-lock"; }

    bool hold(int n)
    {
        const int fd = open(lockPath(n).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0444);
        if (fd < 0) return false;
        const std::string pid = std::to_string(getpid()) + "\n";
        const bool written = write(fd, pid.data(), pid.size()) == static_cast<ssize_t>(pid.size());
        close(fd);
        held_ = written;
        if (!written) unlink(lockPath(n).c_str());
        return written;
    }

    void release()
    {
        if (held_) unlink(lockPath(number_).c_str());
        held_ = false;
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
