// A regular file that becomes a FIFO as soon as someone looks at it by path: what a stat-then-open reader
// meets when the file is replaced between its look and its open. Include it from one source of a program:
// it defines the program's stat.
#pragma once

#include "tests/support/FifoWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace qxtest {

// The file name (last part) a stat of which swaps the FIFO in, and the FIFO waiting beside it.
struct StatSwapTarget {
    std::atomic<bool> armed{false};
    std::string name;
    std::string path;
    std::string fifo;
};

inline StatSwapTarget& statSwapTarget()
{
    static StatSwapTarget target;
    return target;
}

} // namespace qxtest

// Every stat by path in the program comes here: the armed name, seen as a regular file, is then replaced
// by the FIFO (after the answer was given).
extern "C" int stat(const char* path, struct stat* st)
{
    using Fn = int (*)(const char*, struct stat*);
    static const auto real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "stat"));
    const int result = real(path, st);
    qxtest::StatSwapTarget& target = qxtest::statSwapTarget();
    if (result == 0 && S_ISREG(st->st_mode) && target.armed) {
        const std::string seen(path);
        const bool named = seen == target.name || (seen.size() > target.name.size() &&
                                                   seen.compare(seen.size() - target.name.size(), std::string::npos,
                                                                target.name) == 0 &&
                                                   seen[seen.size() - target.name.size() - 1] == '/');
        if (named && target.armed.exchange(false)) std::rename(target.fifo.c_str(), target.path.c_str());
    }
    return result;
}

namespace qxtest {

// Arms the swap of the regular file at `path` (which must exist) and tells whether the FIFO was opened to
// read. A writer keeps the FIFO's other end waiting, so a reader that opens it gets a few bytes and the end
// of the file instead of waiting for good.
class StatSwap {
public:
    explicit StatSwap(const std::string& path)
        : fifo_(made(path)), reads_(statSwapTarget().fifo)
    {
        // The FIFO is reached through its descriptor wherever it is renamed to.
        if (fifo_ < 0) ADD_FAILURE() << "no FIFO beside " << path;
        writer_ = std::thread([this] { keepWritingFifo(byDescriptor(), stopping_); });
        statSwapTarget().armed = true;
    }
    ~StatSwap()
    {
        statSwapTarget().armed = false;
        readsClosed();
        stopping_ = true;
        // A reading end opened here lets the writer's waiting open go through.
        const int fd = ::open(byDescriptor().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer_.joinable()) writer_.join();
        if (fd >= 0) ::close(fd);
        if (fifo_ >= 0) ::close(fifo_);
        ::unlink(statSwapTarget().fifo.c_str());
    }
    StatSwap(const StatSwap&) = delete;
    StatSwap& operator=(const StatSwap&) = delete;

    // Whether the file was looked at by path and replaced by the FIFO.
    bool swapped() const
    {
        struct stat st{};
        return ::lstat(statSwapTarget().path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
    }

    // The reading opens of the FIFO closed since the swap was armed.
    int readsClosed() { return reads_.count(); }

private:
    // Makes the FIFO beside the file and gives a descriptor of it (O_PATH: it is not opened to read or write).
    static int made(const std::string& path)
    {
        StatSwapTarget& target = statSwapTarget();
        target.path = path;
        target.name = path.substr(path.find_last_of('/') + 1);
        target.fifo = path + ".fifo";
        if (::mkfifo(target.fifo.c_str(), 0600) != 0) return -1;
        return ::open(target.fifo.c_str(), O_PATH | O_CLOEXEC);
    }
    std::string byDescriptor() const { return "/proc/self/fd/" + std::to_string(fifo_); }

    int fifo_;
    ReadsClosed reads_;
    std::atomic<bool> stopping_{false};
    std::thread writer_;
};

} // namespace qxtest
