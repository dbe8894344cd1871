// Helpers of the exit tests: the exit client (tests/engine/device/clients) run as a process of its own, and
// how that process ended.
#pragma once

#include "HungStacks.h"
#include "ProgressWatch.h"
#include "tests/support/PrivateDisplayServer.h"
#include "tests/support/PrivateMounts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace exittest {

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
    if (!e.errors.empty()) text += "; wrote: " + e.errors.substr(0, 8000);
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

// Whether a hung run's exiting thread waits on a lock of the memory allocator: the signal came inside malloc or
// free, and exit(), which is not async-signal-safe, freed memory on its way (README tells clients to end a
// process from a signal handler with _exit). That lock is the interrupted allocator's, never the engine's or
// Xlib's: a run waiting on one of those is not taken for this.
inline bool hungInTheAllocator(const Ending& e)
{
    const size_t stacks = e.errors.find("stacks when judged hung:");
    if (!e.hung || stacks == std::string::npos) return false;
    return exitWaitsOnAnAllocatorLock(e.errors.substr(stacks), AllocatorLock::Any);
}

// The environment of this process with LP_NUM_THREADS replaced (empty: left out, llvmpipe's own threads) and
// the variables of `extra` ("NAME=value") set.
inline std::vector<std::string> clientEnvironment(const std::string& lpThreads, const std::vector<std::string>& extra)
{
    std::vector<std::string> env;
    const auto replaced = [&extra](const char* v) {
        if (std::strncmp(v, "LP_NUM_THREADS=", 15) == 0) return true;
        return std::any_of(extra.begin(), extra.end(), [v](const std::string& e) {
            const size_t name = e.find('=') + 1;
            return std::strncmp(v, e.c_str(), name) == 0;
        });
    };
    for (char** v = environ; *v != nullptr; ++v)
        if (!replaced(*v)) env.emplace_back(*v);
    if (!lpThreads.empty()) env.push_back("LP_NUM_THREADS=" + lpThreads);
    env.insert(env.end(), extra.begin(), extra.end());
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

// The status of a client that could not be started without /proc (no mount namespace of its own here).
constexpr int kNoProcHidden = 126;

// Runs the exit client (or another `program` of the build's) with `args` and waits for its end, reading what it
// writes; kills it once it makes no progress (see kIdleWindow), with its threads' stacks in what it wrote. With
// `withoutProc` the client runs where /proc holds nothing.
inline Ending runClient(std::vector<std::string> args, const std::string& lpThreads,
                        const std::vector<std::string>& extraEnvironment = {},
                        const std::string& program = "qx_exit_client", bool withoutProc = false)
{
    const char* bin = std::getenv("QX_BUILD_BIN");
    args.insert(args.begin(), std::string(bin ? bin : ".") + "/" + program);
    std::vector<std::string> env = clientEnvironment(lpThreads, extraEnvironment);
    std::vector<char*> argv = pointers(args), envp = pointers(env);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        if (withoutProc && !qxtest::hideProc()) ::_exit(kNoProcHidden);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    Ending e;
    bool open = true;
    int wait = 0;
    bool ended = false;
    ProgressWatch progress(pid);
    const auto giveUp = std::chrono::steady_clock::now() + kRunLimit;
    while (!ended || open) {
        pollfd p{out[0], POLLIN, 0};
        if (open && ::poll(&p, 1, 100) > 0) readInto(out[0], e.errors, open);
        if (!ended) ended = ::waitpid(pid, &wait, WNOHANG) == pid;
        if (!open && !ended) ::usleep(10000);
        if (!ended && (progress.stalled(e.errors.size()) || std::chrono::steady_clock::now() > giveUp)) {
            e.hung = true;
            e.errors += "\nstacks when judged hung:\n" + stacksOf(pid);
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &wait, 0);
            break;
        }
    }
    ::close(out[0]);
    e.exited = WIFEXITED(wait);
    e.status = e.exited ? WEXITSTATUS(wait) : WIFSIGNALED(wait) ? WTERMSIG(wait) : -1;
    return e;
}

// One run of the exit client (or another program of the build's): its arguments after the folder, llvmpipe's
// threads, and more environment.
struct Run {
    std::vector<std::string> args;
    std::string lpThreads;
    std::vector<std::string> environment;
    std::string program = "qx_exit_client";
    bool withoutProc = false;
};

// How many runs go at once: a few, so that a test's runs take a few processes' time on CI's two cores.
inline unsigned parallelRuns() { return std::clamp(std::thread::hardware_concurrency(), 1u, 4u); }

// The folder of the run numbered `i` under `folder`.
inline std::string runFolder(const std::string& folder, size_t i) { return folder + "/run" + std::to_string(i); }

// Runs each in a folder of its own under `folder` (the client writes its picture and log there; the runs numbered
// from `first`), a few at once, and returns how each ended, in order.
inline std::vector<Ending> runClients(const std::string& folder, const std::vector<Run>& runs, size_t first = 0)
{
    std::vector<Ending> endings(runs.size());
    std::mutex next;
    size_t taken = 0;
    const auto worker = [&] {
        for (;;) {
            size_t i = 0;
            {
                const std::lock_guard<std::mutex> lock(next);
                if (taken == runs.size()) return;
                i = taken++;
            }
            const std::string own = runFolder(folder, first + i);
            std::filesystem::create_directories(own);
            std::vector<std::string> args{own};
            args.insert(args.end(), runs[i].args.begin(), runs[i].args.end());
            endings[i] = runClient(args, runs[i].lpThreads, runs[i].environment, runs[i].program, runs[i].withoutProc);
        }
    };
    std::vector<std::thread> workers;
    for (unsigned w = 0; w < parallelRuns(); ++w)
        workers.emplace_back(worker);
    for (std::thread& w : workers)
        w.join();
    return endings;
}

inline std::string describe(const Run& r)
{
    std::string text;
    for (const std::string& a : r.args)
        text += a + " ";
    return text + "with LP_NUM_THREADS '" + r.lpThreads + "'";
}

// Runs each with a display server of its own (DISPLAY set to it), a few at once.
inline std::vector<Ending> runClientsOnOwnServers(const std::string& folder, const std::vector<Run>& runs)
{
    std::vector<Ending> endings;
    for (size_t first = 0; first < runs.size(); first += parallelRuns()) {
        const size_t end = std::min(runs.size(), first + parallelRuns());
        std::vector<Run> batch(runs.begin() + static_cast<long>(first), runs.begin() + static_cast<long>(end));
        std::vector<std::unique_ptr<qxtest::PrivateDisplayServer>> servers;
        for (Run& r : batch) {
            servers.push_back(std::make_unique<qxtest::PrivateDisplayServer>("640x480x24"));
            if (servers.back()->name().empty()) ADD_FAILURE() << "no display server of its own";
            r.environment.push_back("DISPLAY=" + servers.back()->name());
        }
        const std::vector<Ending> done = runClients(folder, batch, first);
        endings.insert(endings.end(), done.begin(), done.end());
    }
    return endings;
}

// Runs of exit() from a signal handler (through `run`, which runs some of them and gives their endings in
// order): a run that hung in the allocator (hungInTheAllocator) is run again, at most twice, since what the
// signal interrupted there is no part of the engine. A run that hangs so three times keeps its last ending.
template <typename RunSome>
std::vector<Ending> runSignalClients(const std::vector<Run>& runs, const RunSome& run)
{
    std::vector<Ending> endings = run(runs);
    for (int again = 0; again < 2; ++again) {
        std::vector<size_t> which;
        for (size_t i = 0; i < runs.size(); ++i)
            if (hungInTheAllocator(endings[i])) which.push_back(i);
        if (which.empty()) break;
        std::vector<Run> some;
        for (size_t i : which)
            some.push_back(runs[i]);
        const std::vector<Ending> done = run(some);
        for (size_t k = 0; k < which.size(); ++k)
            endings[which[k]] = done[k];
    }
    return endings;
}

// Runs the client (`how`, offscreen or on the engine's own window) once per moment, with llvmpipe's own
// threads (as installed) and with none (as the test script runs the engine); each run must end by
// exit(status) without a sanitizer report.
inline void expectCleanEnds(const std::string& folder, const std::string& how, const std::vector<long>& moments,
                            int status, bool window = false)
{
    std::vector<Run> runs;
    for (const std::string& lp : {std::string(), std::string("0")})
        for (long moment : moments) {
            Run r{{how, std::to_string(moment)}, lp, {}};
            if (window) r.args.emplace_back("window");
            runs.push_back(r);
        }
    const std::vector<Ending> endings =
        how.rfind("signal", 0) == 0 ? runSignalClients(runs, [&](const std::vector<Run>& some) {
            return runClients(folder, some);
        })
                                    : runClients(folder, runs);
    for (size_t i = 0; i < runs.size(); ++i)
        EXPECT_TRUE(endedCleanly(endings[i], status)) << describe(runs[i]) << ": " << describe(endings[i]);
}

// One way a library of the client's (tests/engine/device/clients/exit_joiner.cc) stops the thread that draws and
// waits for its end as its finaliser runs.
struct LibraryJoin {
    // qx_library_exit_client: the joiner linked after the engine; _neighbour: after the engine and a library of no
    // use to it; _as_shown: after the engine and its runtime library, as README links a client; _behind: as what
    // another library of the client's needs
    const char* program;
    const char* how;     // from its global object's destructor, or from a destructor function
    const char* ending;  // main returns, or calls exit()
    int status;
    bool exitGoesOn;          // the library's finaliser goes on past its wait
    const char* way = "join"; // how it waits (exit_joiner.cc)
};

inline const LibraryJoin kLibraryJoins[] = {
    {"qx_library_exit_client", "object", "return", 23, true},
    {"qx_library_exit_client", "object", "exit", 24, true},
    {"qx_library_exit_client", "function", "return", 23, true},
    {"qx_library_exit_client", "function", "exit", 24, true},
    {"qx_library_exit_client_neighbour", "object", "return", 23, true},
    {"qx_library_exit_client_neighbour", "function", "exit", 24, true},
    {"qx_library_exit_client_as_shown", "object", "exit", 24, true},
    {"qx_library_exit_client_as_shown", "function", "return", 23, true},
    {"qx_library_exit_client_behind", "object", "exit", 24, false},
    {"qx_library_exit_client_behind", "function", "return", 23, false},
};

// Every way a program waits for a thread, each from the global object's destructor of a library linked as README
// shows, as main returns and as it calls exit().
inline std::vector<LibraryJoin> waysToWait()
{
    std::vector<LibraryJoin> out;
    for (const char* way : {"join", "jthread", "timedjoin", "tryjoin", "manager", "notify", "promise"}) {
        out.push_back({"qx_library_exit_client_as_shown", "object", "return", 23, true, way});
        out.push_back({"qx_library_exit_client_as_shown", "object", "exit", 24, true, way});
    }
    return out;
}

// The runs of every way in `joins`, with llvmpipe's own threads and with none, and extra arguments after the way's.
inline std::vector<Run> libraryJoinRuns(const std::vector<LibraryJoin>& joins, const std::vector<std::string>& extra,
                                        const std::vector<std::string>& threadCounts, bool withoutProc = false)
{
    std::vector<Run> runs;
    for (const std::string& lp : threadCounts)
        for (const LibraryJoin& j : joins) {
            Run r{{j.how, j.ending, j.way}, lp, {}, j.program, withoutProc};
            r.args.insert(r.args.end(), extra.begin(), extra.end());
            runs.push_back(r);
        }
    return runs;
}

inline std::vector<Run> libraryJoinRuns(const std::vector<std::string>& extra, const std::vector<std::string>& threadCounts,
                                        bool withoutProc = false)
{
    return libraryJoinRuns({std::begin(kLibraryJoins), std::end(kLibraryJoins)}, extra, threadCounts, withoutProc);
}

inline void expectLibraryJoinsEndCleanly(const std::string& folder, const std::vector<LibraryJoin>& joins,
                                         const std::vector<Run>& runs, const std::vector<Ending>& endings)
{
    for (size_t i = 0; i < runs.size(); ++i) {
        const LibraryJoin& j = joins[i % joins.size()];
        EXPECT_TRUE(endedCleanly(endings[i], j.status)) << describe(runs[i]) << " (" << j.program << "): "
                                                         << describe(endings[i]);
        EXPECT_EQ(std::filesystem::exists(runFolder(folder, i) + "/joined"), j.exitGoesOn)
            << describe(runs[i]) << " (" << j.program << "): "
            << (j.exitGoesOn ? "the library's finaliser did not go on past its wait"
                             : "the finaliser went on past a join after the driver's finalisers");
    }
}

inline void expectLibraryJoinsEndCleanly(const std::string& folder, const std::vector<Run>& runs,
                                         const std::vector<Ending>& endings)
{
    expectLibraryJoinsEndCleanly(folder, {std::begin(kLibraryJoins), std::end(kLibraryJoins)}, runs, endings);
}

} // namespace exittest
