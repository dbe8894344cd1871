// WriteName: the names rule for a name a writer writes: the folder it lies in, held, and its entry's name.
#include "engine/names/WriteName.h"

#include "engine/names/ClientFolder.h"
#include "engine/names/LoadNames.h"
#include "engine/names/NameRule.h"
#include "runtime/Paths.h"
#include "runtime/TextCase.h"

#include <cerrno>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qx {

namespace {

// The entry of the held folder that `part` names: spelt so when something is there, else the byte-order first
// equal to it but for ASCII case (as the readers' walk takes it), else `part` itself. Nothing past the listing
// allowance.
std::optional<std::string> entryOf(int folder, const std::string& part)
{
    struct stat st{};
    if (::fstatat(folder, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) return part;
    uint64_t room = LoadNames::listingAllowance();
    const std::optional<rt::FolderIndex> index = rt::indexFolder(folder, room);
    if (!index) return std::nullopt;
    const auto found = index->find(rt::upperCase(part));
    return found == index->end() ? part : found->second;
}

// The path of a name whose every part is spelt as it stands on disk, and where its last part begins.
std::optional<std::pair<std::string, size_t>> spelledPath(const NameLookup& lookup)
{
    if (lookup.walk.empty()) return std::nullopt;
    std::string path = lookup.fromRoot ? "/" : "";
    for (size_t i = 0; i + 1 < lookup.walk.size(); ++i) path += lookup.walk[i] + "/";
    const size_t last = path.size();
    path += lookup.walk.back();
    struct stat st{};
    if (::fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return std::make_pair(std::move(path), last);
}

} // namespace

rt::WriteTarget nameForWrite(const std::string& name) { return nameForWrite(ruleName(name, NameOrigin::Client), name); }

rt::WriteTarget nameForWrite(const RuledName& ruled, const std::string& name)
{
    if (ruled.kind == RuledName::Kind::Refused) return rt::WriteTarget::refused(name, "it " + ruled.why);
    if (!ruled.named()) return rt::WriteTarget::refused(name, "it names no file");
    // A client's name keeps its whole walk: its folders are every part but the last.
    const NameLookup& lookup = ruled.lookups.front();
    if (const auto spelled = spelledPath(lookup)) {
        const std::string folder = spelled->second == 0 ? "." : spelled->first.substr(0, spelled->second);
        const int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) return rt::WriteTarget(fd, spelled->first.substr(spelled->second), name);
    }
    std::vector<std::string> folders = lookup.walk.empty() ? lookup.parts : lookup.walk;
    const std::string last = folders.back();
    folders.pop_back();
    const ClientFolder folder(NameLookup{folders, lookup.fromRoot, true, folders});
    if (!folder.found()) {
        const bool missing = folder.why() == ClientFolder::kNotFound;
        return rt::WriteTarget::refused(name, missing ? "its folder is not found" : "its folder " + folder.why());
    }
    const std::optional<std::string> entry = entryOf(folder.fd(), last);
    if (!entry) return rt::WriteTarget::refused(name, std::string("it ") + kPastAllowance);
    const int held = ::fcntl(folder.fd(), F_DUPFD_CLOEXEC, 0);
    if (held < 0) return rt::WriteTarget::refused(name, std::string("it ") + kNoDescriptorLeft);
    return rt::WriteTarget(held, *entry, name);
}

} // namespace qx
