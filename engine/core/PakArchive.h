// The read-only PAK archive: opening and closing it, and expanding entries for the loaders.
#pragma once

#include <string>

namespace qx::PakArchive {

// Opens the archive and reads its directory; every failure logs its line and leaves no archive
// open. Opening while one is open logs the error line and closes the open one.
void open(const std::string& fileName);
void close();

// When an archive is open and name is not a file on disk, expands the entry of that name into the
// process's private temporary folder and changes name to the expanded file's full path; a name
// missing from the archive becomes empty. Never throws.
void extract(std::string& name);
// Deletes the last expanded file when name is its path exactly.
void deleteTemp(const std::string& name);

// The key of the entry that extract would expand for name: the archive and the entry's place in it, so that
// every name finding one entry has one key. Empty when no archive is open or none of its entries has the name.
std::string memberKey(const std::string& name);

} // namespace qx::PakArchive
