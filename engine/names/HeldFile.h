// HeldFile: a regular file open for reading, known by what it is while it is open.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>
#include <utility>

namespace qx {

// Whether an open failed for want of a descriptor (the process's or the system's).
bool outOfDescriptors(int error);

class HeldFile {
public:
    // What opening a name gave.
    enum class Opened { File, Missing, NotRegular, NoRoom, NoProc };

    // Opens the name (relative to the open folder `folderFd`, links followed wherever they lead) when it is a
    // regular file. The name is looked at through a path descriptor and the file opened for reading through
    // that descriptor (/proc/self/fd), never by its name again: a FIFO, a device, a folder or a socket is
    // never opened for reading, whatever is swapped in meanwhile. Where /proc does not show the descriptor
    // the file is not opened (NoProc). NoRoom when the process has no descriptor left; its limits are never
    // changed.
    static std::shared_ptr<const HeldFile> open(int folderFd, const std::string& name, Opened& how);

    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    int fd() const { return fd_; }
    uint64_t size() const { return size_; }
    // Device and inode: no other file has them while this one is open.
    const std::pair<dev_t, ino_t>& identity() const { return identity_; }
    // The identity with the change time and size, so a key kept after the file is let go cannot name a file
    // rewritten in place or one that reuses its inode.
    const std::string& key() const { return key_; }

    // Where the process's descriptors show as links ("/proc/self/fd"); tests point it elsewhere to run as on
    // a system without /proc.
    static void setDescriptorFolder(std::string folder);

private:
    HeldFile(int fd, uint64_t size, std::pair<dev_t, ino_t> identity, std::string key)
        : fd_(fd), size_(size), identity_(identity), key_(std::move(key))
    {
    }

    int fd_;
    uint64_t size_;
    std::pair<dev_t, ino_t> identity_;
    std::string key_;
};

} // namespace qx
