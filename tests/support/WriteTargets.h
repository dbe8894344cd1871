// What a writer may find at the name it writes (a FIFO, a folder, a socket, a device node, a link to a file or to a
// FIFO), made for a test and checked afterwards, and a watch that tells whether a call waited on a FIFO.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace qxtest {

enum class AtName { Fifo, Folder, Socket, Device, LinkToFile, LinkToFifo };

// A symbolic link (to what stands beside it), which a writer replaces.
inline bool isLink(AtName what) { return what == AtName::LinkToFile || what == AtName::LinkToFifo; }

inline const char* describe(AtName what)
{
    switch (what) {
    case AtName::Fifo: return "a FIFO";
    case AtName::Folder: return "a folder";
    case AtName::Socket: return "a socket";
    case AtName::Device: return "a device node";
    case AtName::LinkToFile: return "a link to a file";
    case AtName::LinkToFifo: return "a link to a FIFO";
    }
    return "?";
}

// The bytes of the file at `path`. Never waits: a FIFO there (a link to one left by a faulty writer) reads as empty.
inline std::string fileText(const std::string& path)
{
    std::string out;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return out;
    char buffer[4096];
    for (ssize_t n = 0; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (n > 0) out.append(buffer, size_t(n));
        if (n < 0 && errno != EINTR) break;
    }
    ::close(fd);
    return out;
}

// What was made at a name, and what it was then.
struct Placed {
    AtName what = AtName::Fifo;
    std::string path;
    bool made = false;
    std::string why; // why it could not be made here
    struct stat at{};
    // A link's target (beside the link, its name with ".target") and what it held (a FIFO: nothing).
    std::string target;
    struct stat targetAt{};
    std::string targetBytes;
};

// Makes the thing at `path` (relative paths from the current folder).
inline Placed place(AtName what, const std::string& path)
{
    Placed p;
    p.what = what;
    p.path = path;
    int made = -1;
    switch (what) {
    case AtName::Fifo: made = ::mkfifo(path.c_str(), 0600); break;
    case AtName::Folder: made = ::mkdir(path.c_str(), 0755); break;
    case AtName::Socket: {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof address.sun_path) {
            p.why = "the socket's path is too long for an address";
            return p;
        }
        path.copy(address.sun_path, path.size());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        made = fd >= 0 ? ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) : -1;
        if (fd >= 0) ::close(fd);
        break;
    }
    case AtName::Device:
        if (::geteuid() != 0) {
            p.why = "making a device node needs root";
            return p;
        }
        made = ::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, 3));
        break;
    case AtName::LinkToFile: {
        p.target = path + ".target";
        p.targetBytes = "the linked file's own bytes\n";
        std::ofstream(p.target, std::ios::binary) << p.targetBytes;
        made = ::symlink(std::filesystem::path(p.target).filename().c_str(), path.c_str());
        if (made == 0) made = ::stat(p.target.c_str(), &p.targetAt);
        break;
    }
    case AtName::LinkToFifo:
        p.target = path + ".target";
        made = ::mkfifo(p.target.c_str(), 0600);
        if (made == 0) made = ::symlink(std::filesystem::path(p.target).filename().c_str(), path.c_str());
        if (made == 0) made = ::lstat(p.target.c_str(), &p.targetAt);
        break;
    }
    if (made != 0 || ::lstat(path.c_str(), &p.at) != 0) {
        p.why = std::string("cannot be made: ") + std::strerror(errno);
        return p;
    }
    p.made = true;
    return p;
}

// Whether the node at `path` is still the one `was` describes: of the same kind, inode and device number.
inline ::testing::AssertionResult sameNode(const std::string& path, const struct stat& was)
{
    struct stat now{};
    if (::lstat(path.c_str(), &now) != 0) return ::testing::AssertionFailure() << path << " is gone";
    if ((now.st_mode & S_IFMT) != (was.st_mode & S_IFMT) || now.st_ino != was.st_ino || now.st_rdev != was.st_rdev)
        return ::testing::AssertionFailure() << path << " was replaced";
    return ::testing::AssertionSuccess();
}

// Whether what a link reached is left as it was: the same node, a file's bytes kept.
inline ::testing::AssertionResult targetAsPlaced(const Placed& p)
{
    if (auto same = sameNode(p.target, p.targetAt); !same) return same << " (what the link reached)";
    if (p.what == AtName::LinkToFile && fileText(p.target) != p.targetBytes)
        return ::testing::AssertionFailure() << "the linked file was written: " << fileText(p.target);
    return ::testing::AssertionSuccess();
}

// Whether what was placed is left as it was: the same node of the same kind; a link replaced by a regular file
// while what it reached keeps its bytes and inode.
inline ::testing::AssertionResult leftAsPlaced(const Placed& p)
{
    if (!isLink(p.what)) return sameNode(p.path, p.at) << " (" << describe(p.what) << ")";
    struct stat now{};
    if (::lstat(p.path.c_str(), &now) != 0) return ::testing::AssertionFailure() << p.path << " is gone";
    if (!S_ISREG(now.st_mode)) return ::testing::AssertionFailure() << "the link was not replaced by a regular file";
    return targetAsPlaced(p);
}

// Whether what was placed is untouched, a link included (for a call that replaces nothing).
inline ::testing::AssertionResult leftUntouched(const Placed& p)
{
    if (auto same = sameNode(p.path, p.at); !same) return same << " (" << describe(p.what) << ")";
    return isLink(p.what) ? targetAsPlaced(p) : ::testing::AssertionSuccess();
}

// Watches the thread that makes it while it lives: when that thread sleeps in a FIFO (opening one and waiting for
// its other end, or reading or writing one), the FIFO at `fifo` is opened both ways and drained so the call goes
// on, and waited() tells. Judged by what the thread waits on, not by time.
class FifoWaitWatch {
public:
    explicit FifoWaitWatch(std::string fifo) : fifo_(std::move(fifo)), tid_(::gettid()), thread_([this] { watch(); }) {}
    ~FifoWaitWatch()
    {
        stop_ = true;
        thread_.join();
    }
    FifoWaitWatch(const FifoWaitWatch&) = delete;
    FifoWaitWatch& operator=(const FifoWaitWatch&) = delete;

    bool waited() const { return waited_; }

private:
    bool sleepsInAFifo() const
    {
        const std::string wchan = fileText("/proc/self/task/" + std::to_string(tid_) + "/wchan");
        return wchan == "wait_for_partner" || wchan == "pipe_read" || wchan == "pipe_write";
    }
    void watch()
    {
        int fd = -1;
        char buffer[4096];
        while (!stop_) {
            if (fd < 0 && sleepsInAFifo()) {
                waited_ = true;
                fd = ::open(fifo_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            }
            while (fd >= 0 && ::read(fd, buffer, sizeof buffer) > 0) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (fd >= 0) ::close(fd);
    }

    std::string fifo_;
    pid_t tid_;
    std::atomic<bool> stop_{false}, waited_{false};
    std::thread thread_;
};

inline constexpr AtName kEveryTarget[] = {AtName::Fifo,   AtName::Folder,     AtName::Socket,
                                          AtName::Device, AtName::LinkToFile, AtName::LinkToFifo};

// Whether the thing was made; one that cannot be made here is said on the output, and its row passed over.
inline bool madeOrSkipped(const Placed& p)
{
    if (!p.made) std::cout << "[ SKIPPED  ] " << describe(p.what) << " at " << p.path << ": " << p.why << "\n";
    return p.made;
}

// What a write did with the thing at its name: its error ("" when it wrote), and whether it waited on the FIFO.
struct WriteOutcome {
    std::string error;
    bool waited = false;
};

inline WriteOutcome watchedWrite(const std::string& fifo, const std::function<std::string()>& write)
{
    WriteOutcome out;
    const FifoWaitWatch watch(fifo);
    out.error = write();
    out.waited = watch.waited();
    return out;
}

// A writer never waits on a FIFO at its name and leaves what is there as it was (a link replaced by the file it
// writes): what is no regular file is refused, its error "<name> is not a regular file" where the writer has an
// error (`errorResult`), and a link is written without one.
inline void expectRefusedOrReplaced(const Placed& p, const WriteOutcome& outcome, bool errorResult = true)
{
    EXPECT_FALSE(outcome.waited) << "the FIFO at " << p.path << " was waited on";
    EXPECT_TRUE(leftAsPlaced(p));
    if (isLink(p.what) || !errorResult) {
        EXPECT_EQ(outcome.error, "");
    } else {
        EXPECT_NE(outcome.error.find(p.path + " is not a regular file"), std::string::npos) << outcome.error;
    }
}

} // namespace qxtest
