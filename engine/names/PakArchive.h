// The read-only PAK archive: opening and closing it, and finding and reading its entries for the loaders.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace qx {
struct PakOpened;
}

namespace qx::PakArchive {

// Opens the archive and reads its directory; every failure logs its line (with the door's cause when the name
// reaches no regular file) and leaves no archive open. The archive is found as the client's files are, on disk
// (findClientFile), and read through the descriptor the door opened. Opening while one is open logs the error
// line and closes the open one. Opening or closing touches no load already running: each load reads from the
// archive open when it began (see opened).
void open(const std::string& fileName);
void close();

// The archive open now, for a load to hold from its start; null when none is open.
std::shared_ptr<PakOpened> opened();

// The key of an entry of the archive: "pak:", the archive as it was indexed (device, inode, size, times, and a
// mark of its own when indexed within a second of its change time), "#" and the entry's place, offset and
// length. Empty for no entry.
std::string memberKey(const PakOpened& archive, int32_t index);
// The key of the bytes an entry spans: the archive as memberKey gives it and the entry's offset and length, the
// same for every entry of the directory that names those bytes. Empty for no entry.
std::string memberBytesKey(const PakOpened& archive, int32_t index);
// The entry's name as the directory spells it.
std::string memberName(const PakOpened& archive, int32_t index);

// An entry's bytes as a range of the archive's file.
struct MemberRange {
    int fd = -1;
    uint64_t start = 0;
    uint64_t size = 0;
};

// The range of the entry `index` whose key is `key`, once checked: the key names that entry of the archive,
// its bytes lie in the file, and the archive is still the file it indexed (unchanged). Nothing, with why in
// error, otherwise.
std::optional<MemberRange> memberRange(PakOpened& archive, int32_t index, const std::string& key, std::string& error);

// Whether the archive is still the file it indexed: its device, inode, size, modification and change times as
// they were when it opened. A changed archive is logged once and nothing more is read from it (error: why).
bool unchanged(PakOpened& archive, std::string& error);

} // namespace qx::PakArchive
