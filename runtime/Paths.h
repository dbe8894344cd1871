// Paths from Windows-style data, the program folder, the per-user folder, and atomic file writes.
#pragma once

#include "runtime/WriteTarget.h"

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace rt {

// "\" becomes "/"; a drive prefix ("c:") names the current directory; when the exact name does not
// exist, each missing component is matched without regard to case in its folder. A path longer than the
// system takes (or with a component longer than a file name may be) names no file and is kept as given.
std::string mapPath(std::string_view path);

// A folder's entries by their upper-case names; among names differing only in case, the first in byte order
// (the same entry on every machine, whatever order the folder lists them in).
using FolderIndex = std::unordered_map<std::string, std::string>;

// What listing one entry into an index costs: its node and its two names.
uint64_t indexedEntryBytes(std::string_view name);

// Lists the open folder into an index, each entry taking indexedEntryBytes from `room`: nothing when the folder
// needs more than is left, and `room` as it was (a folder too large is refused alone, the room stays for the
// others).
std::optional<FolderIndex> indexFolder(int folderFd, uint64_t& room);

// The names of the open folder's entries (not "." and ".."), each taking indexedEntryBytes from `room`: nothing
// when the folder needs more than is left, and `room` as it was; nothing with `error` (errno) when it cannot be read.
std::optional<std::vector<std::string>> listFolderNames(int folderFd, uint64_t& room, int& error);

// How many folders this thread has listed to match a name without regard to case (listFolderNames's listings
// are not counted).
uint64_t folderListings();

// The same mapping without the lookup on disk (for paths about to be created).
std::string normalizeSeparators(std::string_view path);

// Joins a folder and a name with one "/" between them.
std::string joinPath(std::string_view folder, std::string_view name);

// The executable's folder (no trailing "/"), unless overridden.
std::string programFolder();
void setProgramFolder(std::string folder);

// $XDG_CONFIG_HOME/<app> (or ~/.config/<app>); not created.
std::string userConfigFolder(std::string_view app);

// Whether a folder can be written by this process.
bool isWritableFolder(const std::string& folder);

// Creates a folder and its parents; true when it exists afterwards.
bool makeFolders(const std::string& folder);

bool fileExists(const std::string& path);

// The whole file, or nothing when it cannot be opened, is not a regular file, or is larger than maxBytes.
std::optional<std::vector<uint8_t>> readWholeFile(const std::string& path, uint64_t maxBytes = 1ull << 31,
                                                  std::string* error = nullptr);
// The same for a name relative to an open folder; `shown` names the file in the error.
std::optional<std::vector<uint8_t>> readWholeFileAt(int folder, const std::string& name, uint64_t maxBytes,
                                                    std::string* error, const std::string& shown);

// Writes a temporary file beside the target, flushes it and renames it over the target, so the target is
// either the old file or the whole new one. All of it relative to the target's held folder: nothing on the way
// is looked up again. What stands at the name and is no regular file (a FIFO, device, socket or folder) is
// refused ("<name> is not a regular file") and left as it is, never opened; a symbolic link at the name is
// replaced by the new file, never written through (what it reaches keeps its bytes). The replacement keeps
// the permission bits of the file replaced (a link's: those of the regular file it reaches), and its owner and
// group where the process may set them; a new file has the bits the umask leaves of 0666, as the system makes
// new files. A file without write permission (or without any write bit) is refused as one that cannot be opened
// for writing; a writable regular file (not a link) in a folder that refuses new files is rewritten in place and
// flushed, its room reserved (or the part past its old end written) before any old byte is overwritten, so that
// a full disk or a file size limit fails the call with the old file whole. A temporary file that cannot be given
// its name is copied into a named one. False (with the reason) on failure.
bool writeFileAtomically(WriteTarget target, std::span<const uint8_t> data, std::string* error = nullptr);
bool writeFileAtomically(WriteTarget target, std::string_view data, std::string* error = nullptr);
// The same for a path of this system as spelt (WriteTarget::ofPath).
bool writeFileAtomically(const std::string& path, std::span<const uint8_t> data, std::string* error = nullptr);
bool writeFileAtomically(const std::string& path, std::string_view data, std::string* error = nullptr);

// A file written through a temporary file and renamed into place by commit() (or, where the folder
// refuses the temporary file, written in place by commit()); dropped otherwise. The same rules as
// writeFileAtomically.
class AtomicFile {
public:
    explicit AtomicFile(WriteTarget target);
    explicit AtomicFile(const std::string& path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool isOpen() const { return fd_ >= 0 || inPlace_; }
    const std::string& error() const { return error_; }
    bool write(std::string_view data);
    bool write(std::span<const uint8_t> data);
    // Flushes, closes and renames over the target. False (with error()) on failure; the target stays.
    bool commit();

private:
    void discard();
    bool commitInPlace();
    void keepModeOfTheReplaced();
    bool giveTemporaryItsName();

    WriteTarget target_;
    std::string tempName_; // in the target's folder; empty while a nameless temporary file is written
    bool anonymous_ = false;
    std::optional<struct stat> replaced_; // the regular file replaced, whose owner and mode the new one keeps
    mode_t createMode_ = 0600;            // what the temporary file is made with, before the umask
    std::string error_;
    int fd_ = -1;
    bool inPlace_ = false;
    std::vector<uint8_t> pending_; // the in-place contents, written by commit()
};

} // namespace rt
