// HeldFile: a regular file open for reading, known by what it is while it is open.
#pragma once

#include <compare>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>

namespace qx {

// Whether an open failed for want of a descriptor (the process's or the system's).
bool outOfDescriptors(int error);

// What a file is: its device and inode, and its birth time where the file system gives one (0 where it does
// not), so a file written after another was deleted is another file though it took the freed inode number.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    int64_t born = 0; // nanoseconds

    auto operator<=>(const FileIdentity&) const = default;
};

class HeldFile {
public:
    // What opening a name gave.
    enum class Opened { File, Missing, Folder, NotRegular, NoRoom, NoProc, Denied };

    // Opens the name (relative to the open folder `folderFd`, links followed wherever they lead) when it is a
    // regular file. The name is looked at through a path descriptor and the file opened for reading through
    // that descriptor (/proc/self/fd), never by its name again: a FIFO, a device, a folder or a socket is
    // never opened for reading, whatever is swapped in meanwhile. A folder is told apart (Folder: no file at
    // that name) from what is there but no regular file (NotRegular). Where /proc does not show the descriptor
    // the file is not opened (NoProc). NoRoom when the process has no descriptor left (its limits are never
    // changed); Denied when the process may not reach or read it.
    static std::shared_ptr<const HeldFile> open(int folderFd, const std::string& name, Opened& how);

    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    int fd() const { return fd_; }
    uint64_t size() const { return size_; }
    // No other file has it while this one is open; with a birth time, none has it during the load either.
    const FileIdentity& identity() const { return identity_; }
    // The identity with the change time and size, so a key kept after the file is let go cannot name a file
    // rewritten in place or one that reuses its inode. A key taken within a second of the file's change time
    // is unsure (a file system of one-second times could change the file again within that second unseen):
    // it carries a mark of its own, so no later key is ever equal to it and the file is read again.
    const std::string& key() const { return key_; }

    // Where the process's descriptors show as links ("/proc/self/fd"); tests point it elsewhere to run as on
    // a system without /proc.
    static void setDescriptorFolder(std::string folder);

private:
    HeldFile(int fd, uint64_t size, FileIdentity identity, std::string key)
        : fd_(fd), size_(size), identity_(identity), key_(std::move(key))
    {
    }

    int fd_;
    uint64_t size_;
    FileIdentity identity_;
    std::string key_;
};

// A time of the system's (a file's, the clock's) in nanoseconds since the epoch.
template <typename Time>
int64_t nanoseconds(const Time& t)
{
    return int64_t(t.tv_sec) * 1000000000 + int64_t(t.tv_nsec);
}

// Whether a change time (ns since the epoch) lies within a second of now or after it: a key taken now is unsure.
bool changedWithinASecond(int64_t changedNs);

// A mark no other key of this process carries, for an unsure key.
std::string unsureMark();

} // namespace qx
