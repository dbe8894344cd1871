// DiskFolders: the disk source of a load's names, its folders walked part by part, each step taken once.
#pragma once

#include "engine/names/HeldFile.h"
#include "engine/names/NameSource.h"
#include "runtime/Paths.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qx {

// What opening a name gave, counted in a lookup's tally: true when no file is there (a folder is none).
bool countOpened(qx::HeldFile::Opened how, LookTally& tally);

// What one load has learnt of the folders on disk. A folder is known by its device and inode; a step from a
// folder by a part (as spelt, or matched without regard to ASCII case) is taken once per load and kept, so a
// name costs at most its parts however its folders link back (a link to "." walks in place). Exact and by-case
// walks share the steps spelt as they are. At most kOpenFolders folder descriptors stay open (the most recently
// used); a folder closed again is reopened from its nearest open ancestor along the way it was first reached,
// each step checked to reach the same folder, and charged as work. Each folder is listed at most once per
// load, against a listing allowance; a folder too large for it is refused alone, the room stays for the others.
// Once a folder is listed, its listing answers which spellings of a file are there: a name it does not hold
// costs no further call.
class DiskFolders final : public NameSource {
public:
    using Id = std::pair<dev_t, ino_t>;
    static constexpr size_t kOpenFolders = 8;

    // `charged`: what the load keeps is charged to the running load (a one-name scope keeps nothing).
    DiskFolders(uint64_t listingRoom, bool charged);
    ~DiskFolders() override;
    DiskFolders(const DiskFolders&) = delete;
    DiskFolders& operator=(const DiskFolders&) = delete;

    std::optional<SourceFolder> start(bool fromRoot, LookTally& tally) override;
    std::optional<SourceStep> step(SourceFolder at, const std::string& part, bool exact, LookTally& tally) override;
    std::optional<SourceFile> file(SourceFolder at, const std::string& name, bool exact, LookTally& tally) override;

    // The file `entry` of a known folder opened again, when it is still the file of that identity.
    std::shared_ptr<const qx::HeldFile> reopen(SourceFolder folder, const std::string& entry, const FileIdentity& file);

    static Id idOf(SourceFolder folder) { return {dev_t(folder.first), ino_t(folder.second)}; }
    static SourceFolder folderOf(Id id) { return {uint64_t(id.first), uint64_t(id.second)}; }

    // The opens this thread's walks have made (folders and files), for tests and benches counting work.
    static uint64_t opens();
    // The descriptors this object holds now.
    size_t heldDescriptors() const { return open_.size(); }
    // A descriptor of a known folder (O_PATH), kept by this object: reopened along its first way when it was
    // closed, each step checked to reach the same folder. -1 when it cannot be.
    int descriptor(Id id, bool& noRoom);

private:
    struct Way {
        std::optional<Id> parent; // none: `name` is a start path ("." or "/")
        std::string name;
    };
    struct Folder {
        Way way;
        bool listed = false;
        bool refused = false; // past the allowance, and a name was refused for it
        std::optional<rt::FolderIndex> index;
    };
    struct Step {
        std::optional<Id> to;
        std::string name; // the entry taken
        int error = 0;    // why opening it reached no folder (errno); 0 when it was not opened
    };
    // Steps are kept by folder and part, and found without making a key of their own.
    struct StepKey {
        Id at;
        std::string part;
    };
    struct StepLook {
        Id at;
        std::string_view part;
    };
    struct StepHash {
        using is_transparent = void;
        size_t operator()(const StepLook& key) const;
        size_t operator()(const StepKey& key) const { return (*this)(StepLook{key.at, key.part}); }
    };
    struct StepEqual {
        using is_transparent = void;
        template <typename A, typename B>
        bool operator()(const A& a, const B& b) const
        {
            return a.at == b.at && std::string_view(a.part) == std::string_view(b.part);
        }
    };
    using Steps = std::unordered_map<StepKey, Step, StepHash, StepEqual>;

    void charge(uint64_t bytes) const;
    void keepOpen(Id id, int fd);
    // The folder's descriptor when it is held, made the most recently used; -1 when it is not held.
    int openFirst(Id id);
    std::optional<Id> learn(int fd, std::optional<Id> parent, const std::string& name);
    const Step* stepExact(Id at, const std::string& part, bool& noRoom);
    const Step& keep(Steps& steps, Id at, const std::string& part, Step step);
    // What a step that reached no folder met there: something that is no folder, or a loop of links.
    static void noteNoFolder(const Step& step, LookTally& tally);
    std::optional<std::string> matchNoCase(Id at, const std::string& part, LookTally& tally);
    std::shared_ptr<const qx::HeldFile> openIn(Id at, const std::string& name, LookTally& tally, bool& missing);

    std::map<Id, Folder> folders_;
    Steps exact_, byCase_; // by folder and part
    std::list<std::pair<Id, int>> open_;                   // most recently used first
    uint64_t room_;
    bool charged_;
};

} // namespace qx
