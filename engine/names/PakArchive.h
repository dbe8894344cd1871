// The read-only PAK archive: opening and closing it, and finding and reading its entries for the loaders.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qx::PakArchive {

// Opens the archive and reads its directory; every failure logs its line (with the door's cause when the name
// reaches no regular file) and leaves no archive open. The archive is found as the client's files are, on disk
// (findClientFile), and read through the descriptor the door opened. Opening while one is open logs the error
// line and closes the open one.
void open(const std::string& fileName);
void close();

// An entry of the open archive.
struct Member {
    int32_t index = -1;
    std::string name; // as the directory spells it
    std::string key;  // "pak:", the archive's device and inode, "#" and the entry's place
};

// The entry a name reaches in the open archive: "\" counts as "/"; the entry spelt exactly as the name
// first (the first of that name), then, unless `exactOnly`, an entry whose name matches without regard to
// case (the byte-order first of such names). Nothing when no archive is open or no entry has the name.
std::optional<Member> findMember(const std::string& name, bool exactOnly = false);

// The bytes of the entry (by its key) read into memory, charged to the running load (its bound grows by the
// entry's length) before they are read unless `charge` is off (the door charges a file once per load). Nothing, with why in error, when the key names no entry of the open
// archive, the entry is larger than maxBytes or does not lie in the archive's file. Throws rt::FormatError
// when the load refuses the charge.
std::optional<std::vector<uint8_t>> readMember(const std::string& key, uint64_t maxBytes, std::string& error,
                                               bool charge = true);

} // namespace qx::PakArchive
