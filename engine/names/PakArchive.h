// The read-only PAK archive: opening and closing it, and finding and reading its entries for the loaders.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qx {
class NameSource;
}

namespace qx::PakArchive {

// Opens the archive and reads its directory; every failure logs its line (with the door's cause when the name
// reaches no regular file) and leaves no archive open. The archive is found as the client's files are, on disk
// (findClientFile), and read through the descriptor the door opened. Opening while one is open logs the error
// line and closes the open one.
void open(const std::string& fileName);
void close();

// The open archive as a source of names (its entries as folders), or null when no archive is open.
NameSource* source();

// The key of an entry of the open archive: "pak:", the archive as it was indexed (device, inode, size, times,
// and a mark of its own when indexed within a second of its change time), "#" and the entry's place, offset
// and length. Empty for no entry.
std::string memberKey(int32_t index);
// The entry's name as the directory spells it.
std::string memberName(int32_t index);

// An entry's bytes as a range of the archive's file.
struct MemberRange {
    int fd = -1;
    uint64_t start = 0;
    uint64_t size = 0;
};

// The range of the entry `index` whose key is `key`, once checked: the key names that entry of the open
// archive, its bytes lie in the file, and the archive is still the file it indexed (unchanged). Nothing,
// with why in error, otherwise.
std::optional<MemberRange> memberRange(int32_t index, const std::string& key, std::string& error);

// Whether the open archive is still the file it indexed: its device, inode, size, modification and change
// times as they were when it opened. A changed archive is logged once and nothing more is read from it until
// it is opened again (error: why).
bool unchanged(std::string& error);

} // namespace qx::PakArchive
