// HeldFile: a regular file open for reading, known by what it is while it is open.
#include "engine/names/HeldFile.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace qx {

bool outOfDescriptors(int error)
{
    return error == EMFILE || error == ENFILE;
}

namespace {

std::string& descriptorFolder()
{
    static std::string folder = "/proc/self/fd";
    return folder;
}

std::string keyOf(const struct stat& st)
{
    const int64_t changed = int64_t(st.st_ctim.tv_sec) * 1000000000 + int64_t(st.st_ctim.tv_nsec);
    return "file:" + std::to_string(uint64_t(st.st_dev)) + ":" + std::to_string(uint64_t(st.st_ino)) + ":" +
           std::to_string(changed) + ":" + std::to_string(uint64_t(st.st_size));
}

} // namespace

void HeldFile::setDescriptorFolder(std::string folder)
{
    descriptorFolder() = std::move(folder);
}

std::shared_ptr<const HeldFile> HeldFile::open(int folderFd, const std::string& name, Opened& how)
{
    // A path descriptor names the file without opening it: a FIFO or a device is looked at, never opened.
    const int pathFd = ::openat(folderFd, name.c_str(), O_PATH | O_CLOEXEC);
    if (pathFd < 0) {
        how = outOfDescriptors(errno) ? Opened::NoRoom : Opened::Missing;
        return nullptr;
    }
    struct stat looked{};
    if (::fstat(pathFd, &looked) != 0 || !S_ISREG(looked.st_mode)) {
        ::close(pathFd);
        how = Opened::NotRegular;
        return nullptr;
    }
    // The regular file behind the path descriptor, opened through it: the same inode whatever the name now is.
    const std::string self = descriptorFolder() + "/" + std::to_string(pathFd);
    const int fd = ::open(self.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    const int error = errno;
    ::close(pathFd);
    struct stat st{};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != looked.st_dev ||
        st.st_ino != looked.st_ino) {
        if (fd >= 0) ::close(fd);
        how = fd >= 0 ? Opened::NotRegular : outOfDescriptors(error) ? Opened::NoRoom : Opened::NoProc;
        return nullptr;
    }
    how = Opened::File;
    return std::shared_ptr<const HeldFile>(
        new HeldFile(fd, uint64_t(st.st_size), {st.st_dev, st.st_ino}, keyOf(st)));
}

HeldFile::~HeldFile()
{
    ::close(fd_);
}

} // namespace qx
