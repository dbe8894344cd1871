// Helpers of the exit tests: the exit client (tests/engine/device/clients) run as a process of its own, and
// how that process ended.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace exittest {

// Only a hang guard: a run that passes takes seconds even under the sanitizers on a busy machine.
constexpr auto kRunLimit = std::chrono::seconds(90);

struct Ending {
    bool exited = false; // by exit(); else by a signal, or killed as hung
    int status = -1;     // the exit status, or the signal
    bool hung = false;
    std::string errors; // what the process wrote
};

inline std::string describe(const Ending& e)
{
    std::string text = e.hung ? "hung (killed)" : e.exited ? "exit status " + std::to_string(e.status)
                                                             : "killed by signal " + std::to_string(e.status);
    if (!e.errors.empty()) text += "; wrote: " + e.errors.substr(0, 4000);
    return text;
}

inline bool sanitizerReport(const Ending& e)
{
    return e.errors.find("Sanitizer") != std::string::npos || e.errors.find("runtime error") != std::string::npos;
}

// True when the process ended by exit(status) without a sanitizer's report.
inline bool endedCleanly(const Ending& e, int status)
{
    return !e.hung && e.exited && e.status == status && !sanitizerReport(e);
}

// The environment of this process with LP_NUM_THREADS replaced (empty: left out, llvmpipe's own threads).
inline std::vector<std::string> clientEnvironment(const std::string& lpThreads)
{
    std::vector<std::string> env;
    for (char** v = environ; *v != nullptr; ++v)
        if (std::strncmp(*v, "LP_NUM_THREADS=", 15) != 0) env.emplace_back(*v);
    if (!lpThreads.empty()) env.push_back("LP_NUM_THREADS=" + lpThreads);
    return env;
}

inline std::vector<char*> pointers(std::vector<std::string>& texts)
{
    std::vector<char*> out;
    for (std::string& t : texts)
        out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

inline void readInto(int fd, std::string& out, bool& open)
{
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0)
        out.append(buffer, static_cast<size_t>(n));
    else if (n == 0 || errno != EINTR)
        open = false;
}

// Runs the exit client with `args` and waits for its end, reading what it writes; kills it past the limit.
inline Ending runClient(std::vector<std::string> args, const std::string& lpThreads)
{
    const char* bin = std::getenv("QX_BUILD_BIN");
    args.insert(args.begin(), std::string(bin ? bin : ".") + "/qx_exit_client");
    std::vector<std::string> env = clientEnvironment(lpThreads);
    std::vector<char*> argv = pointers(args), envp = pointers(env);
    int out[2];
    if (::pipe(out) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        ::close(out[0]);
        ::close(out[1]);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    Ending e;
    bool open = true;
    int wait = 0;
    bool ended = false;
    const auto giveUp = std::chrono::steady_clock::now() + kRunLimit;
    while (!ended || open) {
        pollfd p{out[0], POLLIN, 0};
        if (open && ::poll(&p, 1, 100) > 0) readInto(out[0], e.errors, open);
        if (!ended) ended = ::waitpid(pid, &wait, WNOHANG) == pid;
        if (!open && !ended) ::usleep(10000);
        if (std::chrono::steady_clock::now() > giveUp) {
            e.hung = true;
            ::kill(pid, SIGKILL);
            if (!ended) ::waitpid(pid, &wait, 0);
            break;
        }
    }
    ::close(out[0]);
    e.exited = WIFEXITED(wait);
    e.status = e.exited ? WEXITSTATUS(wait) : WIFSIGNALED(wait) ? WTERMSIG(wait) : -1;
    return e;
}

// Runs the client (`how`, offscreen or on the engine's own window) once per moment, with llvmpipe's own
// threads (as installed) and with none (as the test script runs the engine); each run must end by
// exit(status) without a sanitizer report.
inline void expectCleanEnds(const std::string& folder, const std::string& how, const std::vector<long>& moments,
                            int status, bool window = false)
{
    for (const std::string& lp : {std::string(), std::string("0")})
        for (long moment : moments) {
            std::vector<std::string> args{folder, how, std::to_string(moment)};
            if (window) args.emplace_back("window");
            const Ending e = runClient(args, lp);
            EXPECT_TRUE(endedCleanly(e, status))
                << how << " at " << moment << " with LP_NUM_THREADS '" << lp << "': " << describe(e);
        }
}

} // namespace exittest
