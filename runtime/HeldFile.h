// HeldFile: a regular file held open for reading, known by what it is while it is held.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace rt {

class HeldFile {
public:
    // What opening a name gave.
    enum class Opened { File, Missing, NotRegular, NoRoom };

    // Opens the name (relative to the open folder `folderFd`, links followed wherever they lead) when it is a
    // regular file. Anything else (a FIFO, a device, a folder, a socket) is looked at through its descriptor
    // and never opened for reading, so nothing blocks and no device acts. When the process has no descriptor
    // left, the soft limit is raised toward the hard one and the open tried again; NoRoom when it still fails.
    static std::shared_ptr<const HeldFile> open(int folderFd, const std::string& name, Opened& how);

    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    int fd() const { return fd_; }
    uint64_t size() const { return size_; }
    // The file's identity: device and inode (no other file can have them while this one is held open), with
    // its change time and size, so a key kept after the file is let go cannot name a file that reuses its inode.
    const std::string& key() const { return key_; }

private:
    HeldFile(int fd, uint64_t size, std::string key) : fd_(fd), size_(size), key_(std::move(key)) {}

    int fd_;
    uint64_t size_;
    std::string key_;
};

// Raises this process's soft limit of open files toward the hard limit; false when it cannot grow.
bool raiseOpenFileLimit();

} // namespace rt
