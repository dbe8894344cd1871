// LoadNames: the names a load's files give, resolved to files inside the load's folders, each tried once.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace rt {
class HeldFile;
}

namespace qx {

// What a name found in a file reaches: the file itself, held open for the rest of the load, or an entry of
// the open PAK archive. Readers read it and never look its name up again.
struct NamedFile {
    enum class Status { Found, Missing, Refused };
    Status status = Status::Missing;
    std::string path; // for log lines only, never opened: the held file's real path, or the entry's name
    // One key per file, whatever the spelling: "file:" and the held file's device, inode, change time and size,
    // or "pak:" and the archive's device and inode and the entry's place in it.
    std::string key;
    std::string spelling; // the name with the folder it was found in (the last one tried when none) in front
    bool again = false;   // the answer of an earlier lookup of the same name in this load
    std::shared_ptr<const rt::HeldFile> file; // the file on disk, open for reading
    int32_t member = -1;                      // the archive entry

    bool found() const { return status == Status::Found; }
    bool inArchive() const { return member >= 0; }
};

// The scope of one load on this thread while the object lives: the folders its names are looked up in and
// what it has learnt of them. A scope opened inside another joins that load: it searches its own folders,
// and what it learns is kept for the whole load.
class LoadNames {
public:
    // Folders searched in order; "" is the current folder, read at the scope's first name.
    explicit LoadNames(std::vector<std::string> folders = {""});
    ~LoadNames();
    LoadNames(const LoadNames&) = delete;
    LoadNames& operator=(const LoadNames&) = delete;

    static LoadNames* current();

    // What listing folders may cost one load (their entries and names), shared by all its files; a folder
    // past it is not matched without regard to case for the rest of the load. The default holds 500,000
    // entries; tests make it small.
    static uint64_t listingAllowance();
    static void setListingAllowance(uint64_t bytes);

    struct Memory;

private:
    friend NamedFile findNamedFile(const std::string& name);
    friend NamedFile findExactNamedFile(const std::string& name);
    friend bool namedFileFailed(const std::string& key);
    friend void markNamedFileFailed(const std::string& key);

    std::vector<std::string> folders_;
    LoadNames* outer_;
    std::shared_ptr<Memory> memory_;
    std::optional<uint32_t> place_; // the current folder and these folders, numbered in the load's memory
};

// The file a name found in a file reaches. The name is normalised once: "\" counts as "/", a drive prefix
// names the current folder, "." parts go and ".." parts are taken lexically; a name that then climbs out of
// its folder, or still holds a drive in one of its parts, is refused. It is looked up in each of the load's
// folders in turn, walked from the folder's descriptor one part at a time: a part as spelt first, else the
// part matched without regard to case (the byte-order first of the folder's entries equal but for case; each
// folder listed at most once per load, against the load's listing allowance). The answer is a regular file,
// opened once (a link on disk is followed wherever it leads; a FIFO, device or folder is never opened) and
// held for the rest of the load. A name with a drive prefix or from the root is a path of another machine: it
// is also (from the root: only) looked up by its file name in the load's folders. A name longer than a path
// can be is refused at once. A name found in no folder may be an entry of the open PAK archive ("\" counts
// as "/"; an absolute name is an entry's name, never a path on disk). A refusal is logged; a missing name is
// not. Within one load a name is looked up once: its later mentions get the first answer (with `again` set)
// and touch no file; the text of an answer's path names that answer. What the names cost counts against the
// load's budget.
NamedFile findNamedFile(const std::string& name);

// The same, taking only a name spelt exactly as its file (or entry) is: no part is matched without regard to
// case.
NamedFile findExactNamedFile(const std::string& name);

// The spelling of the image file a texture name names: the name as spelt when it has an extension, then the
// name with each image extension the engine reads (".tga", ".jpg", ".png", ".bmp", in that order) in place
// of its own, or added when it has none: first each spelt exactly, then each matched without regard to case;
// the first that is not missing, so a refused one ends the search. Nothing when every one is missing (an
// empty name: at once).
std::optional<std::string> findImageName(const std::string& name);

// The bytes of what a name reached: the held file read through its descriptor from its start, or the archive
// entry read into memory (charged to the load). Nothing, with why in error, when there is no such file, it is
// larger than maxBytes or cannot be read.
std::optional<std::vector<uint8_t>> readNamedFile(const NamedFile& file, uint64_t maxBytes, std::string& error);

// Whether a file (by its key) failed to load earlier in this load; markNamedFileFailed records that it did.
// Outside a load nothing is remembered.
bool namedFileFailed(const std::string& key);
void markNamedFileFailed(const std::string& key);

} // namespace qx
