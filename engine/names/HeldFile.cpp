// HeldFile: a regular file open for reading, known by what it is while it is open.
#include "engine/names/HeldFile.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace qx {

bool outOfDescriptors(int error)
{
    // EMFILE is the process's own descriptor limit, ENFILE the system's.
    return error == EMFILE || error == ENFILE;
}

namespace {

std::string& descriptorFolder()
{
    // The default until setDescriptorFolder replaces it; a function-local static, so it is set up
    // on first use.
    static std::string folder = "/proc/self/fd";
    return folder;
}

std::string keyOf(const struct statx& st, const FileIdentity& id)
{
    const int64_t changed = nanoseconds(st.stx_ctime);
    std::string key = "file:" + std::to_string(uint64_t(id.device)) + ":" + std::to_string(uint64_t(id.inode)) + ":" +
                      std::to_string(id.born) + ":" + std::to_string(changed) + ":" + std::to_string(st.stx_size);
    // For example, device 2049, inode 12, no birth time, change time 5 and size 100 give
    // "file:2049:12:0:5:100", plus a mark when the change is recent.
    if (changedWithinASecond(changed)) key += unsureMark();
    return key;
}

} // namespace

bool changedWithinASecond(int64_t changedNs)
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // The comparison is strict: a change exactly one second ago is sure, half a second ago is not,
    // and a change time ahead of the clock always counts as unsure.
    return changedNs > nanoseconds(now) - 1000000000;
}

std::string unsureMark()
{
    static std::atomic<uint64_t> taken{0};
    // The atomic counter keeps marks distinct across threads; the first is "~unsure1".
    return "~unsure" + std::to_string(++taken);
}

void HeldFile::setDescriptorFolder(std::string folder)
{
    descriptorFolder() = std::move(folder);
}

std::shared_ptr<const HeldFile> HeldFile::open(int folderFd, const std::string& name, Opened& how)
{
    // A path descriptor names the file without opening it: a FIFO or a device is looked at, never opened.
    const int pathFd = ::openat(folderFd, name.c_str(), O_PATH | O_CLOEXEC);
    if (pathFd < 0) {
        how = outOfDescriptors(errno) ? Opened::NoRoom : errno == EACCES ? Opened::Denied : Opened::Missing;
        return nullptr;
    }
    struct stat looked{};
    // When fstat fails, `looked` stays zeroed, so its mode is no folder and the result is
    // NotRegular.
    if (::fstat(pathFd, &looked) != 0 || !S_ISREG(looked.st_mode)) {
        ::close(pathFd);
        how = S_ISDIR(looked.st_mode) ? Opened::Folder : Opened::NotRegular;
        return nullptr;
    }
    // The regular file behind the path descriptor, opened through it: the same inode whatever the name now is.
    const std::string self = descriptorFolder() + "/" + std::to_string(pathFd);
    const int fd = ::open(self.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // errno is saved before close, which may overwrite it.
    const int error = errno;
    ::close(pathFd);
    struct statx st{};
    // A file other than the one looked at (another device or inode) is refused as NotRegular.
    if (fd < 0 || ::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &st) != 0 || !S_ISREG(st.stx_mode) ||
        ::makedev(st.stx_dev_major, st.stx_dev_minor) != looked.st_dev || st.stx_ino != looked.st_ino) {
        if (fd >= 0) ::close(fd);
        how = fd >= 0                   ? Opened::NotRegular
              : outOfDescriptors(error) ? Opened::NoRoom
              : error == EACCES         ? Opened::Denied
                                        : Opened::NoProc;
        return nullptr;
    }
    how = Opened::File;
    // Born is 0 where the file system reports no birth time.
    const FileIdentity id{looked.st_dev, looked.st_ino, (st.stx_mask & STATX_BTIME) != 0 ? nanoseconds(st.stx_btime) : 0};
    // The constructor is private, so std::make_shared cannot reach it.
    return std::shared_ptr<const HeldFile>(new HeldFile(fd, uint64_t(st.stx_size), id, keyOf(st, id)));
}

HeldFile::~HeldFile()
{
    ::close(fd_);
}

} // namespace qx
