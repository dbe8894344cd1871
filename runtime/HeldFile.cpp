// HeldFile: a regular file held open for reading, known by what it is while it is held.
#include "runtime/HeldFile.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rt {

namespace {

bool outOfDescriptors(int error)
{
    return error == EMFILE || error == ENFILE;
}

// openat, tried once more after the descriptor limit was raised when the process had none left.
int openRoomy(int folderFd, const char* name, int flags, bool& noRoom)
{
    int fd = ::openat(folderFd, name, flags);
    if (fd < 0 && outOfDescriptors(errno) && raiseOpenFileLimit()) fd = ::openat(folderFd, name, flags);
    noRoom = fd < 0 && outOfDescriptors(errno);
    return fd;
}

// The file behind a path descriptor opened for reading: through the descriptor itself where /proc shows
// it, else by its name again (the caller checks the result is the same file).
int openForReading(int pathFd, int folderFd, const std::string& name, bool& noRoom)
{
    constexpr int kRead = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const std::string self = "/proc/self/fd/" + std::to_string(pathFd);
    const int fd = openRoomy(AT_FDCWD, self.c_str(), kRead, noRoom);
    if (fd >= 0 || noRoom || errno != ENOENT) return fd;
    return openRoomy(folderFd, name.c_str(), kRead, noRoom);
}

std::string keyOf(const struct stat& st)
{
    const int64_t changed = int64_t(st.st_ctim.tv_sec) * 1000000000 + int64_t(st.st_ctim.tv_nsec);
    return "file:" + std::to_string(uint64_t(st.st_dev)) + ":" + std::to_string(uint64_t(st.st_ino)) + ":" +
           std::to_string(changed) + ":" + std::to_string(uint64_t(st.st_size));
}

} // namespace

bool raiseOpenFileLimit()
{
    struct rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return false;
    limit.rlim_cur = limit.rlim_max;
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

std::shared_ptr<const HeldFile> HeldFile::open(int folderFd, const std::string& name, Opened& how)
{
    bool noRoom = false;
    // A path descriptor names the file without opening it: a FIFO or a device is looked at, never opened.
    const int pathFd = openRoomy(folderFd, name.c_str(), O_PATH | O_CLOEXEC, noRoom);
    if (pathFd < 0) {
        how = noRoom ? Opened::NoRoom : Opened::Missing;
        return nullptr;
    }
    struct stat looked{};
    if (::fstat(pathFd, &looked) != 0 || !S_ISREG(looked.st_mode)) {
        ::close(pathFd);
        how = Opened::NotRegular;
        return nullptr;
    }
    const int fd = openForReading(pathFd, folderFd, name, noRoom);
    ::close(pathFd);
    struct stat st{};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != looked.st_dev ||
        st.st_ino != looked.st_ino) {
        if (fd >= 0) ::close(fd);
        how = noRoom ? Opened::NoRoom : fd < 0 ? Opened::Missing : Opened::NotRegular;
        return nullptr;
    }
    how = Opened::File;
    return std::shared_ptr<const HeldFile>(new HeldFile(fd, uint64_t(st.st_size), keyOf(st)));
}

HeldFile::~HeldFile()
{
    ::close(fd_);
}

} // namespace rt
