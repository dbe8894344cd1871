// An Xvfb of the test's own, on a display number it picks itself or one asked for, ended when and how the test
// says.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace qxtest {

class PrivateDisplayServer {
public:
    // Starts Xvfb with the screen given as WIDTHxHEIGHTxDEPTH, and without shared memory images (MIT-SHM) if
    // asked, as a remote display is; it goes with the thread that made it if that thread ends first. Without a
    // number it picks a free one itself (-displayfd); with one it takes that one, for a test that brings a
    // server back where another was.
    explicit PrivateDisplayServer(const char* screen = "320x240x24", bool sharedMemory = true, int number = -1)
    {
        int fds[2] = {-1, -1};
        if (pipe(fds) != 0) return;
        const std::string asked = number >= 0 ? ":" + std::to_string(number) : std::string();
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            dup2(fds[1], 3);
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            const char* extension = sharedMemory ? "+extension" : "-extension";
            if (asked.empty())
                execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", extension,
                       "MIT-SHM", static_cast<char*>(nullptr));
            else
                execlp("Xvfb", "Xvfb", asked.c_str(), "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp",
                       extension, "MIT-SHM", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // Xvfb writes its number once it accepts clients; a number in use ends it at once (end of file).
        name_ = readDisplayNumber(fds[0]);
        close(fds[0]);
        if (name_.empty()) stop();
    }
    explicit PrivateDisplayServer(int number) : PrivateDisplayServer("320x240x24", true, number) {}
    ~PrivateDisplayServer() { stop(); }
    PrivateDisplayServer(const PrivateDisplayServer&) = delete;
    PrivateDisplayServer& operator=(const PrivateDisplayServer&) = delete;

    // ":N" once the server accepts clients; empty when it did not start.
    const std::string& name() const { return name_; }
    int number() const { return name_.empty() ? -1 : std::stoi(name_.substr(1)); }

    // Ends the server with the signal (SIGTERM: it closes its clients; SIGKILL: the system does) and returns
    // once it has gone, its connections closed with it.
    void stop(int signal = SIGTERM)
    {
        if (pid_ <= 0) return;
        kill(pid_, signal);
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

} // namespace qxtest
