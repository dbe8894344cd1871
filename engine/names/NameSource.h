// NameSource: one place a load's names are found in (the folders on disk, the open archive), behind one interface.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qx {

class HeldFile;

// Why looking for a name found nothing, gathered over every place it was looked for.
struct LookTally {
    bool notRegular = false;    // something of that name is no regular file
    bool denied = false;        // the process may not reach or read it
    bool noProc = false;        // it could not be opened through its descriptor
    bool noRoom = false;        // no file descriptor was left
    bool pastAllowance = false; // its folder was too large to list for what the load had left
    bool notFolder = false;     // a part that should be a folder named something that is none
    bool linkLoop = false;      // a part named a loop of symbolic links

    // What another walk met, added.
    LookTally& operator|=(const LookTally& more)
    {
        notRegular = notRegular || more.notRegular;
        denied = denied || more.denied;
        noProc = noProc || more.noProc;
        noRoom = noRoom || more.noRoom;
        pastAllowance = pastAllowance || more.pastAllowance;
        notFolder = notFolder || more.notFolder;
        linkLoop = linkLoop || more.linkLoop;
        return *this;
    }
};

// A folder of a source: on disk its device and inode, inside the archive its number.
struct SourceFolder {
    uint64_t first = 0, second = 0;
    bool operator==(const SourceFolder&) const = default;
};

// A step from a folder: the folder reached and the entry taken, spelt as its folder spells it (valid while the
// part stepped by and the source live).
struct SourceStep {
    SourceFolder to;
    std::string_view entry;
};

// A regular file found in a folder of a source.
struct SourceFile {
    std::shared_ptr<const HeldFile> file; // on disk: open for reading
    int32_t member = -1;                  // inside the archive: the entry
    std::string entry;                    // spelt as its folder spells it
};

// The one rule every source follows, part by part: a part spelt exactly as an entry of the folder reached takes
// that entry; otherwise (unless the lookup is exact) the byte-order first of the folder's entries equal to the
// part but for ASCII case (files and folders alike) takes it, and a walk that met a folder so goes on from it
// alone. A folder at a name is no file: looking for a file there goes on as for a name that is not there. So
// disk and archive give the same answer for one name, folders that differ only in case included.
class NameSource {
public:
    virtual ~NameSource() = default;

    // Where a walk starts: the current folder, or (a client's name on disk) the root.
    virtual std::optional<SourceFolder> start(bool fromRoot, LookTally& tally) = 0;
    // The folder `part` leads to from `at`; ".." (a client's name on disk) is the folder above it.
    virtual std::optional<SourceStep> step(SourceFolder at, const std::string& part, bool exact, LookTally& tally) = 0;
    // The regular file `name` of the folder `at`.
    virtual std::optional<SourceFile> file(SourceFolder at, const std::string& name, bool exact, LookTally& tally) = 0;
};

} // namespace qx
