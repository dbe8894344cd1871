// LoadNames: the one door of names, resolved to files on disk or archive entries, each tried once per load.
#pragma once

#include "engine/names/NameSource.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qx {

class HeldFile;

struct LoadMemory;
struct PakOpened;

// The reasons a name or a folder is refused, as the log gives them.
inline constexpr const char* kNotARegularFile = "is not a regular file";
inline constexpr const char* kPermissionDenied = "cannot be read (permission denied)";
inline constexpr const char* kNoDescriptorLeft = "cannot be opened (no file descriptor left)";
inline constexpr const char* kPastAllowance = "needs a folder listed past the load's allowance";

// Where an answer lies, so names can be looked up beside it: on disk its folder (known by device and inode,
// and reached again by the steps its walk took from the current folder or the root, each checked to lead to
// that folder), and inside the archive the parts of its folder. A folder on disk that lies inside the current
// folder has the parts the archive gives it too (the archive maps the current folder); any other has none.
struct NamedPlace {
    bool onDisk = false;
    SourceFolder folder;           // on disk
    std::vector<std::string> way;  // on disk: the entries its walk took, as their folders spell them
    bool fromRoot = false;         // on disk: the walk started at the root, else at the current folder
    std::optional<std::vector<std::string>> inArchive;
};

// What a name reaches: a regular file on disk, open for reading while the answer is held (the load itself
// keeps no file open), or an entry of the open PAK archive. Readers read it (readNamedFile) and never look its
// name up again.
struct NamedFile {
    enum class Status { Found, Missing, Refused };
    Status status = Status::Missing;
    std::string why;  // a refusal's reason, as the log gives it
    std::string path; // for log lines only, never opened: the file's real path, or the entry's name
    // One key per file, whatever the spelling. Within a load the file's identity (device, inode and birth time)
    // or the archive and entry decide; the key also holds what tells a rewritten file apart once the load is
    // over: "file:" and the device, inode, birth time, change time and size when the load first met it, or
    // "pak:" and the archive's device, inode, size and times and the entry's place, offset and length (and a
    // mark of its own for a key taken within a second of the change time, which no later key equals).
    std::string key;
    std::string spelling; // the name with the folder it was found in (the last one tried when none) in front
    std::string asNamed;  // the name as looked up: as given, or (findImage) with the extension that reached it
    NamedPlace place;     // where it lies
    bool again = false;   // the answer of an earlier lookup of the same name in this load
    // The file on disk, open for reading; a later mention's answer may come without it (namedFileHeld opens
    // it again while its load lasts).
    std::shared_ptr<const qx::HeldFile> file;
    int32_t member = -1; // the archive entry
    std::shared_ptr<PakOpened> archive; // the archive it lies in (the one its load began with)
    std::weak_ptr<LoadMemory> load; // the load that answered, and the answer's number in it
    uint32_t answer = UINT32_MAX;

    bool found() const { return status == Status::Found; }
    bool inArchive() const { return member >= 0; }
};

// The scope of one load on this thread while the object lives: the folders its names are looked up in and
// what it has learnt of them. A scope opened inside another joins that load: it searches its own folders,
// and what it learns is kept for the whole load. A load's archive is the one open when it began: an archive
// opened or closed while it runs (from an error handler, say) is the archive of later loads only.
//
// What a load holds: at most DiskFolders::kOpenFolders (8) folder descriptors, and while a step is taken two
// more and the one of the file being opened (11 at once); an answer holds its file's descriptor only while the
// reader holds the answer. The process's limits are never changed.
class LoadNames {
public:
    // Folders searched in order, on disk and then in the archive; "" is the current folder, read at the scope's
    // first name. A folder is a path of this machine (walked as the system walks it, from the current folder or
    // the root); inside the archive it is the folder the archive gives it: its parts below the current folder
    // when it lies there on disk, or its own parts when it is no folder on disk and names one inside the
    // current folder.
    explicit LoadNames(std::vector<std::string> folders = {""});
    // One folder: the folder an answer lies in: its folder on disk, and inside the archive only where the
    // archive gives that folder parts (below the current folder); or an entry's folder inside the archive.
    explicit LoadNames(const NamedFile& beside);
    // A model's load: the current folder, then the folder its own answer lies in (on disk, and inside the
    // archive where the archive gives it one; an entry's folder inside the archive, and the same folder below
    // the current folder on disk), whatever the client's spelling of its path.
    struct AfterCurrentFolder {};
    LoadNames(const NamedFile& model, AfterCurrentFolder);
    ~LoadNames();
    LoadNames(const LoadNames&) = delete;
    LoadNames& operator=(const LoadNames&) = delete;

    static LoadNames* current();

    // What listing folders may cost one load (their entries and names), shared by all its files; a folder
    // past what is left is refused alone (not matched without regard to case for the rest of the load) and
    // takes nothing of it. The default holds 500,000 entries; tests make it small.
    static uint64_t listingAllowance();
    static void setListingAllowance(uint64_t bytes);

    using Memory = LoadMemory;
    struct Folder {
        std::string path; // put in front of the names found there
        std::optional<NamedPlace> place; // an answer's folder, looked up by where it lies instead of by path
        bool onDisk = true;
        bool inArchive = true;
    };

private:
    friend struct NameDoor;

    LoadNames(std::vector<Folder> folders, bool bareInArchive);

    std::vector<Folder> folders_;
    bool bareInArchive_ = true; // a name not found in the archive's folders is also tried at its root
    LoadNames* outer_;
    std::shared_ptr<Memory> memory_;
    std::optional<uint32_t> place_; // the current folder and these folders, numbered in the load's memory
};

// The file a name read from a file's bytes reaches, by the names rule (NameRule.h: "\" is "/", drives in front
// name the current folder, "." and ".." taken lexically, climbing out or a drive in a later part refused, a
// path of another machine also (from the root: only) looked up by its file name, too long refused). The
// sources are asked in turn through one interface (NameSource.h), disk first, then the open archive; each
// looks in the scope's folders in turn (the archive then at its root), walked one part at a time by the one
// rule: a part as spelt, else matched without regard to ASCII case (the byte-order first of the folder's
// entries equal but for case). The answer on disk is a regular file (a link is followed wherever it leads; a
// FIFO, device or folder is never opened). A folder at a name is no file, on disk as in the archive: the
// lookup goes on as for a name not there. A refusal is logged with its cause; a missing name is not.
// Within one load a name is looked up once: its later mentions get the first answer (with `again` set). What
// the names cost counts against the load's budget.
NamedFile findNamedFile(const std::string& name);

// The same, taking only a name spelt exactly as its file (or entry) is: no part is matched without regard to
// case, folders included.
NamedFile findExactNamedFile(const std::string& name);

// The image file a texture name names: the name as spelt when it has an extension, then the name with each
// image extension the engine reads (".tga", ".jpg", ".png", ".bmp", in that order) in place of its own, or
// added when it has none: first each spelt exactly, then each matched without regard to case; the first that
// is not missing (a folder at a spelling is missing), so a refused one ends the search. A missing answer (spelt as the name) when every one is.
// One lookup: each folder is walked once for all the spellings, and a folder listed once answers for them all.
// The answer's spelling is the spelling that reached it.
NamedFile findImage(const std::string& name);

// The client's own name (a model, level, data file or pack the client passes): the same rule for a path of
// this machine (rooted and climbing paths allowed), looked up from the current folder on disk, walked as the
// system walks it (".." after a linked folder is the folder above the link's target; where the folder before
// a ".." does not exist, the two are taken lexically), and then in the open archive (lexically). Inside a load it joins the load's memory; outside, it is a scope of its own for that one name.
NamedFile findClientFile(const std::string& name);

// The regular file an entry of a folder the caller holds names, by that name alone: never ruled again as a path
// (a name "..\\x" is a name of that folder like any other), a link followed to a regular file as the door
// follows it, a folder missing, what is no regular file refused with its log line. Known to no load: the answer
// is read while it is held.
NamedFile findFolderEntry(int folderFd, const std::string& entry);

struct NameLookup;
// The folder a client's path (as the names rule gives it) reaches in a source from the current folder or the
// root, walked as findClientFile walks a client's name on disk.
std::optional<SourceFolder> walkClientFolder(NameSource& source, const NameLookup& path, LookTally& tally);

// A name looked up beside an answer: in the folder of a file on disk (then inside the archive only where the
// current folder maps that folder there), or in the entry's folder inside the archive.
NamedFile findBeside(const NamedFile& model, const std::string& name);

// The file of an answer on disk, open for reading: its own descriptor, or (a later mention's answer, inside the
// load that answered it) the same file opened again through the folder it was found in, when it is still that
// file. Null for anything else.
std::shared_ptr<const qx::HeldFile> namedFileHeld(const NamedFile& file);

// Whether a file (by its key) failed to load earlier in this load; markNamedFileFailed records that it did.
// Outside a load nothing is remembered.
bool namedFileFailed(const std::string& key);
void markNamedFileFailed(const std::string& key);

// Whether a file's bytes (by its key) were charged to this load already; markNamedFileCharged records that
// they were. Outside a load nothing is remembered.
bool namedFileCharged(const std::string& key);
void markNamedFileCharged(const std::string& key);

} // namespace qx
