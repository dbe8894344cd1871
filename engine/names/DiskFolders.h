// DiskFolders: the disk source of a load's names, its folders walked part by part, each step taken once.
#pragma once

#include "runtime/Paths.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qx {

class HeldFile;

// What one load has learnt of the folders on disk. A folder is known by its device and inode; a step from a
// folder by a part (as spelt, or matched without regard to ASCII case) is taken once per load and kept, so a
// name costs at most its parts however its folders link back (a link to "." walks in place). Exact and by-case
// walks share the steps spelt as they are. At most kOpenFolders folder descriptors stay open (the most recently
// used); a folder closed again is reopened from its nearest open ancestor along the way it was first reached,
// each step checked to reach the same folder, and charged as work. Each folder is listed at most once per
// load, against a listing allowance; a folder too large for it is refused alone, the room stays for the others.
class DiskFolders {
public:
    using Id = std::pair<dev_t, ino_t>;
    static constexpr size_t kOpenFolders = 8;

    // How looking for a name in one folder ended.
    enum class Probe { Nothing, Found, NotRegular, NoRoom, NoProc, PastAllowance };
    struct Found {
        Probe how = Probe::Nothing;
        std::shared_ptr<const qx::HeldFile> file;
        Id folder{};       // the folder it lies in
        std::string entry; // its entry there, as the folder spells it
    };

    // `charged`: what the load keeps is charged to the running load (a one-name scope keeps nothing).
    DiskFolders(uint64_t listingRoom, bool charged);
    ~DiskFolders();
    DiskFolders(const DiskFolders&) = delete;
    DiskFolders& operator=(const DiskFolders&) = delete;

    // The current folder ("." ) or the root ("/"), opened afresh.
    std::optional<Id> start(bool fromRoot, bool& noRoom);
    // The folder `parts` lead to from `at` (each part as spelt, else matched by case).
    std::optional<Id> folder(Id at, const std::vector<std::string>& parts, bool& noRoom, bool& pastAllowance);
    // Looks for the file `parts` names from the folder `at`: its folders and then the file as spelt, else (unless
    // `exact`) matched without regard to case.
    Found find(Id at, const std::vector<std::string>& parts, bool exact);
    // The file `entry` of a known folder opened again, when it is still the file of that identity.
    std::shared_ptr<const qx::HeldFile> reopen(Id folder, const std::string& entry, const std::pair<dev_t, ino_t>& file);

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
    };

    void charge(uint64_t bytes) const;
    void keepOpen(Id id, int fd);
    std::optional<Id> learn(int fd, std::optional<Id> parent, const std::string& name);
    std::optional<Step> stepExact(Id at, const std::string& part, bool& noRoom);
    std::optional<Id> step(Id at, const std::string& part, bool exact, bool& noRoom, bool& pastAllowance);
    std::optional<std::string> matchNoCase(Id at, const std::string& part, bool& noRoom, bool& pastAllowance);

    std::map<Id, Folder> folders_;
    std::unordered_map<std::string, Step> exact_, byCase_; // by folder and part
    std::list<std::pair<Id, int>> open_;                   // most recently used first
    uint64_t room_;
    bool charged_;
};

} // namespace qx
