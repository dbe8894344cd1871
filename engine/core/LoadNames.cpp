// LoadNames: the names a load's files give, resolved to files inside the load's folders, each tried once.
#include "engine/core/LoadNames.h"

#include "engine/core/PakArchive.h"
#include "engine/core/QuillmarenGlobal.h"
#include "runtime/FileStart.h"
#include "runtime/HeldFile.h"
#include "runtime/LoadBudget.h"
#include "runtime/Paths.h"
#include "runtime/TextCase.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace qx {

namespace fs = std::filesystem;

namespace {

// A folder on disk as the load has seen it: its index of names by case, or none when listing it would have
// passed the load's listing allowance.
struct ListedFolder {
    std::optional<rt::FolderIndex> index;
};

// A folder held open while the load walks names through it, known by its device and inode.
class OpenFolder {
public:
    explicit OpenFolder(int fd) : fd_(fd)
    {
        struct stat st{};
        if (::fstat(fd_, &st) == 0) id_ = {st.st_dev, st.st_ino};
    }
    ~OpenFolder() { ::close(fd_); }
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
    int fd() const { return fd_; }
    const std::pair<dev_t, ino_t>& id() const { return id_; }

private:
    int fd_;
    std::pair<dev_t, ino_t> id_{};
};

// The folders a load keeps open for its later names (each holds a descriptor).
constexpr size_t kOpenFolders = 256;

// What the answers of one load cost: the record kept per distinct name, besides its text. (The work of a
// lookup is charged by the readers, per name their files give.)
constexpr uint64_t kNameRecordBytes = 48;
// A name's answer is missing unless kept in the answers.
constexpr uint32_t kMissing = UINT32_MAX;

uint64_t& allowance()
{
    // 500,000 entries of names up to 32 bytes.
    static uint64_t bytes = 500000 * rt::indexedEntryBytes(std::string(32, 'n'));
    return bytes;
}

} // namespace

struct LoadNames::Memory {
    std::unordered_map<std::string, uint32_t> names; // by place, mode and name: the answer's number
    std::vector<NamedFile> answers;                  // the answers found or refused
    std::unordered_map<std::string, uint32_t> paths; // an answer by the text of its path
    std::unordered_map<std::string, uint32_t> places; // the current folder and the load's folders, numbered
    std::unordered_set<std::string> failed;           // file keys
    std::unordered_map<std::string, std::shared_ptr<const rt::HeldFile>> held; // the files found, by key
    std::map<std::pair<dev_t, ino_t>, ListedFolder> folders; // each folder listed once per load
    // The folders walked, by place, load folder, way of matching and path in it (null: no such folder).
    std::unordered_map<std::string, std::shared_ptr<const OpenFolder>> open;
    uint64_t listingRoom = allowance();
};

namespace {

thread_local LoadNames* innermost = nullptr;

using Status = NamedFile::Status;
using Memory = LoadNames::Memory;

// Charges the running load for its names' work and memory when a budget is open: some loads look names up
// outside any reader's budget (the sector builder's textures).
void chargeNames(uint64_t count, uint64_t itemBytes)
{
    if (rt::LoadBudget::current() != nullptr) rt::chargeLoad(count, itemBytes);
}

// How looking in one folder ended.
enum class Probe { Nothing, Found, NotRegular, NoRoom, PastAllowance };

// One lookup's way through the folders: the load's memory, whether parts must be spelt exactly, and the
// folders that could not be listed on this lookup's way.
struct Walk {
    Memory& memory;
    bool exact;
    uint32_t place = 0;
    bool pastAllowance = false;
    bool noRoom = false; // a folder could not be opened for want of descriptors
};

// The entry of the open folder named as `part` without regard to case (the byte-order first of equals),
// from the folder's one listing in this load.
std::optional<std::string> matchNoCase(Walk& walk, const OpenFolder& folder, const std::string& part)
{
    auto it = walk.memory.folders.find(folder.id());
    if (it == walk.memory.folders.end()) {
        ListedFolder listed;
        listed.index = rt::indexFolder(folder.fd(), walk.memory.listingRoom);
        // The load's first name to need a folder past the allowance is refused; later ones find nothing there.
        walk.pastAllowance = !listed.index;
        it = walk.memory.folders.emplace(folder.id(), std::move(listed)).first;
    }
    if (!it->second.index) return std::nullopt;
    const auto entry = it->second.index->find(rt::upperCase(part));
    if (entry == it->second.index->end() || entry->second == part) return std::nullopt;
    return entry->second;
}

// The parts of a "/" path, without empty ones.
std::vector<std::string> partsOf(std::string_view path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Enters the sub-folder `part` of the open folder (a link is followed), as spelt or else matched by case.
std::shared_ptr<const OpenFolder> enterFolder(Walk& walk, const OpenFolder& folder, const std::string& part, bool exact)
{
    constexpr int kFolder = O_PATH | O_DIRECTORY | O_CLOEXEC;
    int fd = ::openat(folder.fd(), part.c_str(), kFolder);
    if (fd < 0 && (errno == EMFILE || errno == ENFILE) && rt::raiseOpenFileLimit())
        fd = ::openat(folder.fd(), part.c_str(), kFolder);
    if (fd < 0 && errno == ENOENT && !exact) {
        if (const auto real = matchNoCase(walk, folder, part)) fd = ::openat(folder.fd(), real->c_str(), kFolder);
    }
    if (fd < 0) {
        walk.noRoom = walk.noRoom || errno == EMFILE || errno == ENFILE;
        return nullptr;
    }
    return std::make_shared<const OpenFolder>(fd);
}

// One of the load's folders: a folder its loader gave (from the client's own name: it may climb).
std::shared_ptr<const OpenFolder> openLoadFolder(Walk& walk, const std::string& folder)
{
    const std::string path = rt::normalizeSeparators(folder);
    const int start = ::open(!path.empty() && path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (start < 0) {
        walk.noRoom = errno == EMFILE || errno == ENFILE;
        return nullptr;
    }
    auto at = std::make_shared<const OpenFolder>(start);
    for (const std::string& part : partsOf(path)) {
        at = enterFolder(walk, *at, part, false);
        if (!at) break;
    }
    return at;
}

// The folder `path` (its parts joined by "/") inside the load's folder `folder`, walked once per load.
std::shared_ptr<const OpenFolder> folderOf(Walk& walk, size_t folderNumber, const std::string& folder,
                                           const std::string& path)
{
    std::string key = std::to_string(walk.place) + ':' + std::to_string(folderNumber) + (walk.exact ? 'e' : 'c') + path;
    if (const auto known = walk.memory.open.find(key); known != walk.memory.open.end()) return known->second;
    std::shared_ptr<const OpenFolder> at;
    const size_t slash = path.find_last_of('/');
    if (path.empty()) {
        at = openLoadFolder(walk, folder);
    } else if (const auto parent = folderOf(walk, folderNumber, folder, slash == std::string::npos ? "" : path.substr(0, slash))) {
        at = enterFolder(walk, *parent, slash == std::string::npos ? path : path.substr(slash + 1), walk.exact);
    }
    // A folder found missing stays missing for the load; one out of descriptors is tried again.
    if (walk.memory.open.size() < kOpenFolders && !walk.noRoom) {
        chargeNames(1, kNameRecordBytes + key.size());
        walk.memory.open.emplace(std::move(key), at);
    }
    return at;
}

// Looks for the relative name (in "/" form, no "." or ".." parts) in the load's folder `folderNumber`.
Probe probe(Walk& walk, size_t folderNumber, const std::string& folder, const std::string& name,
            std::shared_ptr<const rt::HeldFile>& held)
{
    const size_t slash = name.find_last_of('/');
    const std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
    if (file.empty()) return Probe::Nothing;
    const auto at = folderOf(walk, folderNumber, folder, slash == std::string::npos ? "" : name.substr(0, slash));
    if (!at) return walk.noRoom ? Probe::NoRoom : walk.pastAllowance ? Probe::PastAllowance : Probe::Nothing;
    rt::HeldFile::Opened how = rt::HeldFile::Opened::Missing;
    held = rt::HeldFile::open(at->fd(), file, how);
    if (how == rt::HeldFile::Opened::Missing && !walk.exact) {
        if (const auto real = matchNoCase(walk, *at, file)) held = rt::HeldFile::open(at->fd(), *real, how);
    }
    switch (how) {
    case rt::HeldFile::Opened::File: return Probe::Found;
    case rt::HeldFile::Opened::NotRegular: return Probe::NotRegular;
    case rt::HeldFile::Opened::NoRoom: return Probe::NoRoom;
    case rt::HeldFile::Opened::Missing: break;
    }
    return walk.pastAllowance ? Probe::PastAllowance : Probe::Nothing;
}

// The real path of a held file, for log lines.
std::string realPath(const rt::HeldFile& file, const std::string& fallback)
{
    std::error_code ec;
    const fs::path real = fs::read_symlink("/proc/self/fd/" + std::to_string(file.fd()), ec);
    return ec ? fallback : real.string();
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
bool hasDrive(std::string_view name)
{
    return name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
}

// The name as a relative path without "." parts and with ".." taken lexically, in one pass; nothing when
// it climbs above its folder.
std::optional<std::string> relativeName(std::string_view spelt)
{
    std::string out;
    for (const std::string& part : partsOf(spelt)) {
        if (part == "..") {
            if (out.empty()) return std::nullopt;
            const size_t slash = out.find_last_of('/');
            out.erase(slash == std::string::npos ? 0 : slash);
        } else if (part != ".") {
            if (!out.empty()) out += '/';
            out += part;
        }
    }
    return out;
}

// Whether a part of the normalised name still holds a drive ("c:..", "c:x"): a second normalisation would
// read it as a folder of its own, so the name is refused rather than read two ways.
bool holdsDrive(const std::string& relative)
{
    for (const std::string& part : partsOf(relative))
        if (hasDrive(part)) return true;
    return false;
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

// The name as the archive's entries are spelt ("\" is "/"), in the load's folders in turn, then alone.
NamedFile inArchive(const std::string& spelt, const std::vector<std::string>& folders, bool exact)
{
    NamedFile out;
    std::vector<std::string> names;
    for (const std::string& folder : folders) {
        std::string name = inFolder(folder, spelt);
        std::replace(name.begin(), name.end(), '\\', '/');
        names.push_back(std::move(name));
    }
    if (std::find(names.begin(), names.end(), spelt) == names.end()) names.push_back(spelt);
    for (const std::string& name : names) {
        if (const auto member = PakArchive::findMember(name, exact)) {
            out.status = Status::Found;
            out.member = member->index;
            out.key = member->key;
            out.path = member->name;
            out.spelling = name;
            return out;
        }
    }
    return out;
}

NamedFile resolve(const std::string& name, const std::vector<std::string>& folders, Walk& walk)
{
    NamedFile out;
    if (name.empty() || name.find('\0') != std::string::npos) return out;
    if (tooLong(name)) return refuse(name.substr(0, kLoggedNameBytes) + "...", "is longer than a path can be");
    // The one normalisation: separators, a drive prefix (the current folder) and the slashes after it.
    std::string spelt = name;
    std::replace(spelt.begin(), spelt.end(), '\\', '/');
    const bool drive = hasDrive(spelt);
    const size_t start = drive ? spelt.find_first_not_of('/', 2) : 0;
    const std::string_view rest = start == std::string::npos ? std::string_view() : std::string_view(spelt).substr(start);
    const bool rooted = !drive && !spelt.empty() && spelt[0] == '/';
    const std::optional<std::string> relative = relativeName(rest);
    // A name that climbs out of every folder is refused before anything on disk is looked at.
    if (!relative || holdsDrive(*relative)) return refuse(name, "leads outside the load's folders");
    bool notRegular = false, noRoom = false;
    for (const std::string& candidate : lookupNames(*relative, drive, rooted)) {
        for (size_t number = 0; number < folders.size(); ++number) {
            const std::string& folder = folders[number];
            if (candidate.empty()) continue;
            std::shared_ptr<const rt::HeldFile> held;
            const Probe p = probe(walk, number, folder, candidate, held);
            if (p == Probe::Found) {
                out.status = Status::Found;
                out.spelling = inFolder(folder, candidate == *relative ? name : candidate);
                out.path = realPath(*held, inFolder(folder, candidate));
                out.key = held->key();
                out.file = std::move(held);
                return out;
            }
            notRegular = notRegular || p == Probe::NotRegular;
            noRoom = noRoom || p == Probe::NoRoom;
        }
    }
    // What is no regular file on disk may be an entry of the archive.
    NamedFile member = inArchive(spelt, folders, walk.exact);
    if (member.found()) return member;
    if (notRegular) return refuse(name, "is not a regular file");
    if (noRoom) return refuse(name, "cannot be held open (no file descriptor left)");
    if (walk.pastAllowance) return refuse(name, "needs a folder listed past the load's allowance");
    return member;
}

std::string currentFolder()
{
    std::error_code ec;
    const fs::path here = fs::current_path(ec);
    return ec ? std::string() : here.string();
}

// The number of the place a name is looked up from: the current folder and the load's folders.
uint32_t placeOf(Memory& memory, const std::vector<std::string>& folders)
{
    std::string place = currentFolder();
    for (const std::string& folder : folders) place += '\n' + folder;
    const auto [at, added] = memory.places.emplace(std::move(place), uint32_t(memory.places.size()));
    if (added) chargeNames(1, kNameRecordBytes + at->first.size());
    return at->second;
}

// The answer of a missing name: its spelling in the last folder tried.
NamedFile missing(const std::string& name, const std::vector<std::string>& folders)
{
    NamedFile out;
    out.spelling = inFolder(folders.empty() ? std::string() : folders.back(), name);
    return out;
}

// Looks the name up in the load's folders (none: outside a load, where the name is a load of its own in
// the current folder).
NamedFile lookUp(const std::string& name, bool exact, const std::vector<std::string>* loadFolders, Memory* loadMemory,
                 std::optional<uint32_t>* scopePlace)
{
    static const std::vector<std::string> currentOnly{""};
    const std::vector<std::string>& folders = loadFolders != nullptr ? *loadFolders : currentOnly;
    Memory alone;
    Memory& memory = loadMemory != nullptr ? *loadMemory : alone;
    // The answer depends on where the name is looked up: the folders and the current folder are in the key.
    // A scope takes its place once: the current folder is read at its first name, not at every name.
    if (scopePlace != nullptr && !*scopePlace) *scopePlace = placeOf(memory, folders);
    const uint32_t place = scopePlace != nullptr ? **scopePlace : placeOf(memory, folders);
    std::string key(reinterpret_cast<const char*>(&place), sizeof place);
    key += exact ? 'e' : 'c';
    key += name;
    if (const auto seen = memory.names.find(key); seen != memory.names.end()) {
        NamedFile again = seen->second == kMissing ? missing(name, folders) : memory.answers[seen->second];
        again.again = true;
        return again;
    }
    if (const auto held = memory.paths.find(name); held != memory.paths.end()) {
        NamedFile again = memory.answers[held->second];
        again.again = true;
        return again;
    }
    // The answer is kept for the rest of the load.
    chargeNames(1, kNameRecordBytes + key.size());
    Walk walk{memory, exact, place};
    NamedFile found = resolve(name, folders, walk);
    if (found.status == Status::Missing) {
        memory.names.emplace(std::move(key), kMissing);
        return missing(name, folders);
    }
    // The answer, and its path's entry among the answers by path.
    chargeNames(1, sizeof(NamedFile) + kNameRecordBytes + 2 * found.path.size() + found.key.size() +
                       found.spelling.size());
    // Every spelling of one file shares one descriptor.
    if (found.file) found.file = memory.held.emplace(found.key, found.file).first->second;
    const auto number = uint32_t(memory.answers.size());
    memory.answers.push_back(found);
    memory.names.emplace(std::move(key), number);
    if (found.found()) memory.paths.emplace(found.path, number);
    return found;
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

uint64_t LoadNames::listingAllowance()
{
    return allowance();
}

void LoadNames::setListingAllowance(uint64_t bytes)
{
    allowance() = bytes;
}

NamedFile findNamedFile(const std::string& name)
{
    if (innermost == nullptr) return lookUp(name, false, nullptr, nullptr, nullptr);
    return lookUp(name, false, &innermost->folders_, innermost->memory_.get(), &innermost->place_);
}

NamedFile findExactNamedFile(const std::string& name)
{
    if (innermost == nullptr) return lookUp(name, true, nullptr, nullptr, nullptr);
    return lookUp(name, true, &innermost->folders_, innermost->memory_.get(), &innermost->place_);
}

std::optional<std::vector<uint8_t>> readNamedFile(const NamedFile& file, uint64_t maxBytes, std::string& error)
{
    if (!file.file) {
        if (file.inArchive()) return PakArchive::readMember(file.key, maxBytes, error);
        error = "file not found";
        return std::nullopt;
    }
    if (file.file->size() > maxBytes) {
        error = "file too large";
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(size_t(file.file->size()));
    bool failed = false;
    const size_t done = rt::readUpToAt(file.file->fd(), 0, bytes.data(), bytes.size(), failed);
    if (failed) {
        error = "file not readable";
        return std::nullopt;
    }
    bytes.resize(done); // shrank since it was sized: what it holds
    return bytes;
}

std::optional<std::string> findImageName(const std::string& name)
{
    static constexpr const char* kImageExtensions[] = {".tga", ".jpg", ".png", ".bmp"};
    if (name.empty()) return std::nullopt;
    const size_t separator = name.find_last_of("/\\"), dot = name.find_last_of('.');
    const bool extension = dot != std::string::npos && (separator == std::string::npos || dot > separator + 1);
    if (extension && findNamedFile(name).status != Status::Missing) return name;
    const std::string stem = extension ? name.substr(0, dot) : name;
    // Every extension spelt exactly before any matched without regard to case.
    for (const bool exact : {true, false}) {
        for (const char* image : kImageExtensions) {
            const std::string spelling = stem + image;
            const NamedFile file = exact ? findExactNamedFile(spelling) : findNamedFile(spelling);
            if (file.status != Status::Missing) return spelling;
        }
    }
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
