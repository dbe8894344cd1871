// LoadNames: the names a load's files give, resolved to files inside the load's folders, each tried once.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qx {

// What a name found in a file reaches.
struct NamedFile {
    enum class Status { Found, Missing, Refused };
    Status status = Status::Missing;
    std::string path; // what to open: the file's real path, or the archive member's name
    std::string key;  // one key per file, whatever the spelling: "file:" and its real path, or "pak:" and its entry
    std::string spelling; // the name with the folder it was found in (the last one tried when none) in front
    bool again = false; // the answer of an earlier lookup of the same name in this load

    bool found() const { return status == Status::Found; }
};

// The scope of one load on this thread while the object lives: the folders its names are looked up in and
// what it has learnt of them. A scope opened inside another joins that load: it searches its own folders,
// and what it learns is kept for the whole load.
class LoadNames {
public:
    // Folders searched in order; "" is the current folder.
    explicit LoadNames(std::vector<std::string> folders = {""});
    ~LoadNames();
    LoadNames(const LoadNames&) = delete;
    LoadNames& operator=(const LoadNames&) = delete;

    static LoadNames* current();

    struct Memory;

private:
    friend NamedFile findNamedFile(const std::string& name);
    friend bool namedFileFailed(const std::string& key);
    friend void markNamedFileFailed(const std::string& key);

    std::vector<std::string> folders_;
    LoadNames* outer_;
    std::shared_ptr<Memory> memory_;
};

// The file a name found in a file reaches. "\" counts as "/", a drive prefix names the current folder and
// a name that does not exist as spelt is matched without regard to case. The name is looked up in each of
// the load's folders in turn; it may not climb out of its folder with ".." and must reach a regular file (a
// link on disk is followed wherever it leads). A name with a drive prefix or from the root is a path of
// another machine: it is also (from the root: only) looked up by its file name in the load's folders. A
// name longer than a path can be is refused at once. A name found in no folder may be an entry of the open
// PAK archive. A refusal is logged; a missing name is not. Within one load a name is looked up once: its
// later mentions get the first answer (with `again` set) and touch no file, and each folder is listed at
// most once to match names without regard to case; the load is charged for both.
NamedFile findNamedFile(const std::string& name);

// The spelling of the image file a texture name names: the name as spelt when it has an extension, then the
// name with each image extension the engine reads (".TGA", ".JPG", ".PNG", ".BMP", in that order; any case
// finds the file) in place of its own, or added when it has none; the first that is not missing, so a
// refused one ends the search. Nothing when every one is missing (an empty name: at once).
std::optional<std::string> findImageName(const std::string& name);

// Whether a file (by its key) failed to load earlier in this load; markNamedFileFailed records that it did.
// Outside a load nothing is remembered.
bool namedFileFailed(const std::string& key);
void markNamedFileFailed(const std::string& key);

} // namespace qx
