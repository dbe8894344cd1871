// ClientFolder: a folder the client names, reached through the names door.
#include "engine/names/ClientFolder.h"

#include "engine/names/DiskFolders.h"
#include "engine/names/HeldFile.h"
#include "engine/names/LoadNames.h"
#include "engine/names/NameRule.h"
#include "runtime/Paths.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace qx {

// Resolves a client's folder name to a held descriptor. The name constructor runs the names rule
// and stops at a refusal; otherwise both constructors meet in reach, which walks the disk to the
// folder and duplicates its descriptor into fd_ with close-on-exec. When no descriptor results,
// why_ takes one reason by a fixed priority. entries then answers with that reason instead of
// listing, and the destructor closes fd_ only when one is held.
ClientFolder::ClientFolder(const std::string& name)
{
    const RuledName ruled = ruleName(name, NameOrigin::Client);
    if (ruled.kind == RuledName::Kind::Refused) {
        why_ = ruled.why;
        return;
    }
    // A ruled name that is not named() passes a null path, so reach starts at the current folder.
    reach(ruled.named() ? &ruled.lookups.front() : nullptr);
}

ClientFolder::ClientFolder(const NameLookup& path)
{
    reach(&path);
}

void ClientFolder::reach(const NameLookup* path)
{
    // A one-name walk: what it learns is not kept, so nothing is charged.
    DiskFolders disk(LoadNames::listingAllowance(), false);
    LookTally tally;
    const std::optional<SourceFolder> at = path != nullptr ? walkClientFolder(disk, *path, tally) : disk.start(false, tally);
    bool noRoom = tally.noRoom;
    // The descriptor belongs to disk, which closes its open folders when reach returns, so it is
    // duplicated rather than kept.
    const int held = at ? disk.descriptor(DiskFolders::idOf(*at), noRoom) : -1;
    if (held >= 0) {
        fd_ = ::fcntl(held, F_DUPFD_CLOEXEC, 0);
        // A failed duplicate counts as no room only when errno says descriptors are exhausted.
        noRoom = fd_ < 0 && outOfDescriptors(errno);
    }
    if (fd_ >= 0) return;
    // Descriptor exhaustion wins over the allowance, then permission, link loop and not-a-folder;
    // a failure with no tally flag set still reads as kNotFound.
    why_ = noRoom               ? kNoDescriptorLeft
           : tally.pastAllowance ? kPastAllowance
           : tally.denied        ? kPermissionDenied
           : tally.linkLoop      ? kLinkLoop
           : tally.notFolder     ? kNotAFolder
                                 : kNotFound;
}

ClientFolder::~ClientFolder()
{
    if (fd_ >= 0) ::close(fd_);
}

std::optional<std::vector<std::string>> ClientFolder::entries(std::string& why) const
{
    if (fd_ < 0) {
        why = why_;
        return std::nullopt;
    }
    // Each call starts from the full allowance, so one listing is measured alone.
    uint64_t room = LoadNames::listingAllowance();
    int error = 0;
    auto names = rt::listFolderNames(fd_, room, error);
    if (!names)
        why = error == 0              ? "holds more entries than a load may list"
              : outOfDescriptors(error) ? kNoDescriptorLeft
              : error == EACCES || error == EPERM ? kPermissionDenied
                                                  : "cannot be read";
    return names;
}

} // namespace qx
