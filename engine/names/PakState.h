// Engine-wide state of the open PAK archive, and an archive as it was opened: header, directory and file.
#pragma once

#include "engine/names/PakFolders.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qx {

struct PakHeader {
    char Magic[4] = {0, 0, 0, 0};
    int32_t DirectoryOffset = 0;
    int32_t DirectoryLength = 0;
};

struct PakEntry {
    std::string Name; // cut at its NUL, surrounding blanks removed
    int32_t Position = 0;
    int32_t Length = 0;
};

// A read-only file descriptor closed with its owner.
class PakFileHandle {
public:
    PakFileHandle() = default;
    ~PakFileHandle() { reset(); }
    PakFileHandle(const PakFileHandle&) = delete;
    PakFileHandle& operator=(const PakFileHandle&) = delete;

    int fd() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

// An archive as it was opened: its directory, its entries indexed as folders, and its file. A load holds the
// archive open when it began and reads its entries from it whatever is opened or closed meanwhile; the file
// closes when the last holder lets it go.
struct PakOpened {
    PakHeader Header;
    std::vector<PakEntry> PakDirectory; // at most 4097 entries
    // The entries by their names as the names rule normalises them, as folders, made when the archive opens.
    PakFolders Folders;
    uint64_t Device = 0, Inode = 0; // the archive file's identity
    int64_t Modified = 0, Changed = 0; // its times (ns) when opened: a rewritten archive is another one
    // Indexed within a second of its change time: its entries' keys carry this mark (empty when sure), and
    // each read checks the entry's directory record again.
    std::string Unsure;
    bool Rewritten = false; // found changed since it was opened (logged once): nothing more is read from it
    std::string PakFileName;

    PakFileHandle File;
    int64_t FileSize = 0;
};

struct PakState {
    int32_t PakFileCount = 0; // whole 64-byte entries in the directory
    std::string PakFileName;
    bool PakOpen = false;
    std::shared_ptr<PakOpened> Archive; // the open archive (header, directory, file); null when none is
};

} // namespace qx
