// LoadNames: the names a load's files give, resolved to files inside the load's folders, each tried once.
#include "engine/core/LoadNames.h"

#include "engine/core/PakArchive.h"
#include "engine/core/QuillmarenGlobal.h"
#include "runtime/LoadBudget.h"
#include "runtime/Paths.h"
#include "runtime/TextCase.h"

#include <cctype>
#include <climits>
#include <filesystem>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unordered_map>
#include <unordered_set>

namespace qx {

namespace fs = std::filesystem;

struct LoadNames::Memory {
    std::unordered_map<std::string, NamedFile> names; // by folders, current folder and name
    std::unordered_set<std::string> failed;           // file keys
    std::map<std::pair<dev_t, ino_t>, rt::FolderIndex> folders; // each folder listed once per load
};

namespace {

thread_local LoadNames* innermost = nullptr;

using Status = NamedFile::Status;

enum class Probe { Nothing, Found, NotRegular };

// Looks for the name (relative, in "/" form) in one folder; `real` is the file's real path. A link is
// followed wherever it leads.
Probe probe(const std::string& folder, const std::string& name, const rt::NoCaseMatch& match, std::string& real)
{
    const std::string mapped = rt::mapPath(folder.empty() ? name : rt::joinPath(folder, name), match);
    struct stat st{};
    if (::stat(mapped.c_str(), &st) != 0) return Probe::Nothing; // nothing there, or a link to nothing
    if (!S_ISREG(st.st_mode)) return Probe::NotRegular;
    std::error_code ec;
    real = fs::canonical(mapped, ec).string();
    return ec ? Probe::Nothing : Probe::Found;
}

// The folder and the name as one path, as the Windows readers put them together.
std::string inFolder(const std::string& folder, const std::string& name)
{
    if (folder.empty() || folder.back() == '/' || folder.back() == '\\') return folder + name;
    return folder + "/" + name;
}

NamedFile refuse(const std::string& name, const std::string& why)
{
    QuillmarenGlobal::WriteLog("FILE NAMES : " + name + " " + why + "; not opened");
    NamedFile out;
    out.status = Status::Refused;
    return out;
}

// A drive letter in front ("c:"): a name written on another machine.
bool hasDrive(const std::string& name)
{
    return name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
}

// The name as a relative path without "." parts and with ".." taken lexically, in one pass; nothing when
// it climbs above its folder.
std::optional<std::string> relativeName(std::string_view spelt)
{
    std::string out;
    size_t start = 0;
    while (start <= spelt.size()) {
        size_t end = spelt.find('/', start);
        if (end == std::string_view::npos) end = spelt.size();
        const std::string_view part = spelt.substr(start, end - start);
        if (part == "..") {
            if (out.empty()) return std::nullopt;
            const size_t slash = out.find_last_of('/');
            out.erase(slash == std::string::npos ? 0 : slash);
        } else if (!part.empty() && part != ".") {
            if (!out.empty()) out += '/';
            out += part;
        }
        start = end + 1;
    }
    return out;
}

// The spellings a name is looked up by: a relative name as it is (after a drive letter, which names the
// current folder); a foreign one (with a drive letter or from the root) then by its file name alone, never
// at the path itself.
std::vector<std::string> lookupNames(const std::string& relative, bool drive, bool rooted)
{
    std::vector<std::string> names;
    if (!rooted) names.push_back(relative);
    const size_t slash = relative.find_last_of('/');
    if (rooted || (drive && slash != std::string::npos))
        names.push_back(slash == std::string::npos ? relative : relative.substr(slash + 1));
    return names;
}

// Charges the running load for its names' work and memory when a budget is open: some loads look names up
// outside any reader's budget (the sector builder's textures).
void chargeNames(uint64_t count, uint64_t itemBytes)
{
    if (rt::LoadBudget::current() != nullptr) rt::chargeLoad(count, itemBytes);
}

// A folder's index, charged to the load: a huge folder counts against it.
rt::FolderIndex chargedIndex(int folderFd)
{
    rt::FolderIndex index = rt::indexFolder(folderFd);
    uint64_t bytes = 0;
    for (const auto& [upper, real] : index) bytes += upper.size() + real.size();
    chargeNames(index.size(), sizeof(rt::FolderIndex::value_type));
    chargeNames(1, bytes);
    return index;
}

// The matcher of a load: each folder (by its device and inode, whatever the spelling) is listed once.
rt::NoCaseMatch loadMatcher(LoadNames::Memory* memory)
{
    if (memory == nullptr) return rt::findNoCase;
    return [memory](int fd, std::string_view name) -> std::optional<std::string> {
        struct stat st{};
        if (::fstat(fd, &st) != 0) return std::nullopt;
        const std::pair<dev_t, ino_t> folder{st.st_dev, st.st_ino};
        auto it = memory->folders.find(folder);
        if (it == memory->folders.end()) it = memory->folders.emplace(folder, chargedIndex(fd)).first;
        const auto entry = it->second.find(rt::upperCase(name));
        if (entry == it->second.end()) return std::nullopt;
        return entry->second;
    };
}

// A refused name too long to write whole into the log is cut to its start.
constexpr size_t kLoggedNameBytes = 64;

// Whether a name is longer than any path can be: it names no file, and is not walked.
bool tooLong(const std::string& name)
{
    if (name.size() >= PATH_MAX) return true;
    size_t part = 0;
    for (const char c : name) {
        part = c == '/' || c == '\\' ? 0 : part + 1;
        if (part > NAME_MAX) return true;
    }
    return false;
}

NamedFile resolve(const std::string& name, const std::vector<std::string>& folders, LoadNames::Memory* memory)
{
    NamedFile out;
    out.spelling = inFolder(folders.empty() ? std::string() : folders.back(), name);
    if (name.empty() || name.find('\0') != std::string::npos) return out;
    if (tooLong(name)) return refuse(name.substr(0, kLoggedNameBytes) + "...", "is longer than a path can be");
    const std::string spelt = rt::normalizeSeparators(name);
    const std::optional<std::string> relative = relativeName(spelt);
    // A name that climbs out of every folder lexically is refused before anything on disk is looked at.
    if (!relative) return refuse(name, "leads outside the load's folders");
    const rt::NoCaseMatch match = loadMatcher(memory);
    bool notRegular = false;
    const bool rooted = !spelt.empty() && spelt[0] == '/';
    for (const std::string& candidate : lookupNames(*relative, hasDrive(name), rooted)) {
        for (const std::string& folder : folders) {
            if (candidate.empty()) continue;
            std::string real;
            const Probe p = probe(folder, candidate, match, real);
            if (p == Probe::Found) {
                out.status = Status::Found;
                out.path = real;
                out.key = "file:" + real;
                out.spelling = inFolder(folder, candidate == *relative ? name : candidate);
                return out;
            }
            notRegular = notRegular || p == Probe::NotRegular;
        }
    }
    if (notRegular) return refuse(name, "is not a regular file");
    const std::string member = PakArchive::memberKey(name);
    if (!member.empty()) {
        out.status = Status::Found;
        out.path = name;
        out.key = member;
        out.spelling = name;
    }
    return out;
}

std::string currentFolder()
{
    std::error_code ec;
    const fs::path here = fs::current_path(ec);
    return ec ? std::string() : here.string();
}

} // namespace

LoadNames::LoadNames(std::vector<std::string> folders)
    : folders_(std::move(folders)), outer_(innermost),
      memory_(innermost != nullptr ? innermost->memory_ : std::make_shared<Memory>())
{
    innermost = this;
}

LoadNames::~LoadNames()
{
    innermost = outer_;
}

LoadNames* LoadNames::current()
{
    return innermost;
}

NamedFile findNamedFile(const std::string& name)
{
    static const std::vector<std::string> currentOnly{""};
    const std::vector<std::string>& folders = innermost != nullptr ? innermost->folders_ : currentOnly;
    if (innermost == nullptr) return resolve(name, folders, nullptr);
    // The answer depends on where the name is looked up: the folders and the current folder are in the key.
    std::string key = currentFolder();
    for (const std::string& folder : folders) key += '\n' + folder;
    key += '\0' + name;
    LoadNames::Memory& memory = *innermost->memory_;
    if (const auto seen = memory.names.find(key); seen != memory.names.end()) {
        NamedFile again = seen->second;
        again.again = true;
        return again;
    }
    // The answer is kept for the rest of the load.
    chargeNames(1, sizeof(NamedFile) + key.size());
    NamedFile found = resolve(name, folders, &memory);
    chargeNames(1, found.path.size() + found.key.size() + found.spelling.size());
    return memory.names.emplace(std::move(key), std::move(found)).first->second;
}

std::optional<std::string> findImageName(const std::string& name)
{
    static constexpr const char* kImageExtensions[] = {".TGA", ".JPG", ".PNG", ".BMP"};
    if (name.empty()) return std::nullopt;
    const auto named = [](const std::string& spelling) { return findNamedFile(spelling).status != Status::Missing; };
    const size_t separator = name.find_last_of("/\\"), dot = name.find_last_of('.');
    const bool extension = dot != std::string::npos && (separator == std::string::npos || dot > separator + 1);
    if (extension && named(name)) return name;
    const std::string stem = extension ? name.substr(0, dot) : name;
    for (const char* image : kImageExtensions)
        if (named(stem + image)) return stem + image;
    return std::nullopt;
}

bool namedFileFailed(const std::string& key)
{
    return innermost != nullptr && innermost->memory_->failed.count(key) != 0;
}

void markNamedFileFailed(const std::string& key)
{
    if (innermost != nullptr) innermost->memory_->failed.insert(key);
}

} // namespace qx
