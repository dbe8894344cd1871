// LoadNames: the one door of names, resolved to files on disk or archive entries, each tried once per load.
#include "engine/names/LoadNames.h"

#include "engine/names/DiskFolders.h"
#include "engine/names/NameRule.h"
#include "engine/names/PakArchive.h"
#include "engine/core/QuillmarenGlobal.h"
#include "runtime/FileStart.h"
#include "engine/names/HeldFile.h"
#include "runtime/LoadBudget.h"
#include "runtime/Paths.h"

#include <filesystem>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace qx {

namespace fs = std::filesystem;

namespace {

// What the answers of one load cost: the record kept per distinct name, besides its text. (The work of a
// lookup is charged by the readers, per name their files give.)
constexpr uint64_t kNameRecordBytes = 48;
// A name's answer is missing unless kept in the answers.
constexpr uint32_t kMissing = UINT32_MAX;
// A file read whole is bounded by its own bytes: the reader's copy.
constexpr rt::ExpansionBound kNamedFileBound{2, uint64_t(1) << 20};

uint64_t& allowance()
{
    // 500,000 entries of names up to 32 bytes.
    static uint64_t bytes = 500000 * rt::indexedEntryBytes(std::string(32, 'n'));
    return bytes;
}

// An answer as the load keeps it: without its descriptor (the reader holding it may still have it), with where
// it lies so a later mention can open the same file again.
struct Kept {
    NamedFile answer;
    std::weak_ptr<const qx::HeldFile> held;
    DiskFolders::Id folder{};
    std::string entry;
    std::pair<dev_t, ino_t> identity{};
};

} // namespace

struct LoadMemory {
    explicit LoadMemory(bool charged = true) : disk(allowance(), charged) {}
    DiskFolders disk;
    std::unordered_map<std::string, uint32_t> names; // by place, mode and name: the answer's number
    std::vector<Kept> answers;                        // the answers found or refused
    std::unordered_map<std::string, uint32_t> places; // the current folder and the scope's folders, numbered
    std::map<std::pair<uint32_t, size_t>, std::optional<DiskFolders::Id>> roots; // by place and folder
    std::map<std::pair<dev_t, ino_t>, std::string> keys; // the key of each file the load has met
    std::unordered_set<std::string> failed;               // file keys
    std::unordered_set<std::string> read;                 // file keys charged by readNamedFile
};

namespace {

thread_local LoadNames* innermost = nullptr;

using Status = NamedFile::Status;
using Memory = LoadNames::Memory;
using Probe = DiskFolders::Probe;

// A lookup of a load's scope charges what it keeps to the running load; a one-name scope keeps nothing past
// its name.
thread_local bool chargingNames = true;

void chargeNames(uint64_t count, uint64_t itemBytes)
{
    if (chargingNames && rt::LoadBudget::current() != nullptr) rt::chargeLoad(count, itemBytes);
}

// A lookup in a one-name scope, charging nothing.
template <typename Look>
NamedFile alone(const Look& look)
{
    const bool was = chargingNames;
    chargingNames = false;
    auto memory = std::make_shared<Memory>(false);
    try {
        NamedFile out = look(memory);
        chargingNames = was;
        return out;
    } catch (...) {
        chargingNames = was;
        throw;
    }
}

// The real path of a file, for log lines.
std::string realPath(const qx::HeldFile& file, const std::string& fallback)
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

// A refused name too long to write whole into the log is cut to its start.
constexpr size_t kLoggedNameBytes = 64;

NamedFile refuse(const std::string& name, const std::string& why)
{
    const std::string logged =
        name.size() > kLoggedNameBytes && why == "is longer than a path can be" ? name.substr(0, kLoggedNameBytes) + "..." : name;
    QuillmarenGlobal::WriteLog("FILE NAMES : " + logged + " " + why + "; not opened");
    NamedFile out;
    out.status = Status::Refused;
    out.why = why;
    return out;
}

// The parts of a folder of the scope as the archive spells it; nothing for one outside the archive's tree.
std::optional<std::vector<std::string>> archiveFolder(const std::string& folder)
{
    const RuledName ruled = ruleName(folder, NameOrigin::File);
    if (ruled.kind == RuledName::Kind::Empty) return std::vector<std::string>{};
    if (!ruled.named() || ruled.lookups.size() != 1) return std::nullopt;
    return ruled.lookups.front().parts;
}

// The folder of a path of parts ("" at the top).
std::string folderOfParts(const NameLookup& lookup)
{
    NameLookup folder = lookup;
    folder.parts.pop_back();
    return folder.path();
}

// One lookup's way through the scope.
struct Lookup {
    Memory& memory;
    const std::vector<LoadNames::Folder>& folders;
    uint32_t place;
    bool exact;
    bool bareInArchive;
};

std::optional<DiskFolders::Id> rootOf(Lookup& look, size_t number, bool fromRoot, bool& noRoom, bool& pastAllowance)
{
    if (fromRoot) return look.memory.disk.start(true, noRoom);
    const auto key = std::make_pair(look.place, number);
    if (const auto known = look.memory.roots.find(key); known != look.memory.roots.end()) return known->second;
    // A folder the client gave: a path of this machine, from the current folder or the root.
    const RuledName ruled = ruleName(look.folders[number].path, NameOrigin::Client);
    std::optional<DiskFolders::Id> at;
    if (ruled.kind != RuledName::Kind::Refused) {
        const bool root = ruled.named() && ruled.lookups.front().fromRoot;
        at = look.memory.disk.start(root, noRoom);
        if (at && ruled.named()) at = look.memory.disk.folder(*at, ruled.lookups.front().parts, noRoom, pastAllowance);
    }
    if (!noRoom) {
        chargeNames(1, kNameRecordBytes);
        look.memory.roots.emplace(key, at);
    }
    return at;
}

NamedFile onDisk(Lookup& look, const std::string& name, const RuledName& ruled, bool& notRegular, bool& noRoom,
                 bool& noProc, bool& pastAllowance, Kept& kept)
{
    for (const NameLookup& candidate : ruled.lookups) {
        for (size_t number = 0; number < look.folders.size(); ++number) {
            const LoadNames::Folder& folder = look.folders[number];
            if (!folder.onDisk) continue;
            const auto root = rootOf(look, number, candidate.fromRoot, noRoom, pastAllowance);
            if (!root) continue;
            DiskFolders::Found found = look.memory.disk.find(*root, candidate.parts, look.exact);
            if (found.how == Probe::Found) {
                NamedFile out;
                out.status = Status::Found;
                const std::string base = candidate.fromRoot ? std::string() : folder.path;
                out.spelling = inFolder(base, candidate.asSpelt ? name : candidate.path());
                out.path = realPath(*found.file, inFolder(base, candidate.path()));
                out.folder = inFolder(base, folderOfParts(candidate));
                // Within the load one inode is one file, whatever happened to it since the load first met it.
                out.key = look.memory.keys.emplace(found.file->identity(), found.file->key()).first->second;
                kept.folder = found.folder;
                kept.entry = found.entry;
                kept.identity = found.file->identity();
                out.file = std::move(found.file);
                return out;
            }
            notRegular = notRegular || found.how == Probe::NotRegular;
            noRoom = noRoom || found.how == Probe::NoRoom;
            noProc = noProc || found.how == Probe::NoProc;
            pastAllowance = pastAllowance || found.how == Probe::PastAllowance;
        }
    }
    return {};
}

NamedFile inArchive(Lookup& look, const RuledName& ruled)
{
    std::vector<std::string> tried;
    const auto attempt = [&](const std::vector<std::string>& parts) -> std::optional<NamedFile> {
        const NameLookup whole{parts, false};
        const std::string path = whole.path();
        for (const std::string& done : tried)
            if (done == path) return std::nullopt;
        tried.push_back(path);
        const auto member = PakArchive::findMember(path, look.exact);
        if (!member) return std::nullopt;
        NamedFile out;
        out.status = Status::Found;
        out.member = member->index;
        out.key = member->key;
        out.path = member->name;
        out.spelling = path;
        out.folder = folderOfParts(whole);
        return out;
    };
    for (const NameLookup& candidate : ruled.lookups) {
        // An entry's name is a name inside the archive: never one from the root or above it.
        if (candidate.fromRoot || candidate.parts.front() == "..") continue;
        for (const LoadNames::Folder& folder : look.folders) {
            if (!folder.inArchive) continue;
            auto parts = archiveFolder(folder.path);
            if (!parts) continue;
            parts->insert(parts->end(), candidate.parts.begin(), candidate.parts.end());
            if (auto found = attempt(*parts)) return *found;
        }
        if (look.bareInArchive)
            if (auto found = attempt(candidate.parts)) return *found;
    }
    return {};
}

NamedFile resolve(Lookup& look, const std::string& name, NameOrigin origin, Kept& kept)
{
    const RuledName ruled = ruleName(name, origin);
    if (ruled.kind == RuledName::Kind::Empty) return {};
    if (ruled.kind == RuledName::Kind::Refused) return refuse(name, ruled.why);
    bool notRegular = false, noRoom = false, noProc = false, pastAllowance = false;
    NamedFile found = onDisk(look, name, ruled, notRegular, noRoom, noProc, pastAllowance, kept);
    if (found.found()) return found;
    // What is no regular file on disk may be an entry of the archive.
    NamedFile member = inArchive(look, ruled);
    if (member.found()) return member;
    if (notRegular) return refuse(name, kNotARegularFile);
    if (noProc) return refuse(name, "cannot be opened through its descriptor (no /proc)");
    if (noRoom) return refuse(name, "cannot be opened (no file descriptor left)");
    if (pastAllowance) return refuse(name, "needs a folder listed past the load's allowance");
    return member;
}

std::string currentFolder()
{
    std::error_code ec;
    const fs::path here = fs::current_path(ec);
    return ec ? std::string() : here.string();
}

// The number of the place a name is looked up from: the current folder and the scope's folders.
uint32_t placeOf(Memory& memory, const std::vector<LoadNames::Folder>& folders)
{
    std::string place = currentFolder();
    for (const LoadNames::Folder& folder : folders)
        place += std::string("\n") + (folder.onDisk ? 'd' : '-') + (folder.inArchive ? 'a' : '-') + folder.path;
    const auto [at, added] = memory.places.emplace(std::move(place), uint32_t(memory.places.size()));
    if (added) chargeNames(1, kNameRecordBytes + at->first.size());
    return at->second;
}

// The answer of a missing name: its spelling in the last folder tried.
NamedFile missing(const std::string& name, const std::vector<LoadNames::Folder>& folders)
{
    NamedFile out;
    out.spelling = inFolder(folders.empty() ? std::string() : folders.back().path, name);
    return out;
}

// A later mention: the first answer, touching nothing (its file while a reader still holds it).
NamedFile again(const Kept& kept)
{
    NamedFile out = kept.answer;
    out.again = true;
    out.file = kept.held.lock();
    return out;
}

struct Mode {
    bool exact;
    NameOrigin origin;
};

NamedFile lookUp(const std::string& name, Mode mode, const std::vector<LoadNames::Folder>& folders, bool bare,
                 const std::shared_ptr<Memory>& load, std::optional<uint32_t>* scopePlace)
{
    Memory& memory = *load;
    // The answer depends on where the name is looked up: the folders and the current folder are in the key.
    // A scope takes its place once: the current folder is read at its first name, not at every name.
    if (scopePlace != nullptr && !*scopePlace) *scopePlace = placeOf(memory, folders);
    const uint32_t place = scopePlace != nullptr ? **scopePlace : placeOf(memory, folders);
    std::string key(reinterpret_cast<const char*>(&place), sizeof place);
    key += mode.exact ? 'e' : 'c';
    key += mode.origin == NameOrigin::Client ? 'o' : 'f';
    key += name;
    if (const auto seen = memory.names.find(key); seen != memory.names.end()) {
        if (seen->second != kMissing) return again(memory.answers[seen->second]);
        NamedFile out = missing(name, folders);
        out.again = true;
        return out;
    }
    // The answer is kept for the rest of the load.
    chargeNames(1, kNameRecordBytes + key.size());
    Lookup look{memory, folders, place, mode.exact, bare};
    Kept kept;
    NamedFile found = resolve(look, name, mode.origin, kept);
    if (found.status == Status::Missing) {
        memory.names.emplace(std::move(key), kMissing);
        return missing(name, folders);
    }
    chargeNames(1, sizeof(Kept) + kNameRecordBytes + found.path.size() + found.key.size() + found.spelling.size() +
                       found.folder.size() + kept.entry.size());
    found.load = load;
    found.answer = uint32_t(memory.answers.size());
    kept.answer = found;
    kept.answer.file.reset();
    kept.held = found.file;
    memory.names.emplace(std::move(key), uint32_t(memory.answers.size()));
    memory.answers.push_back(std::move(kept));
    return found;
}

std::vector<LoadNames::Folder> toFolders(std::vector<std::string> paths)
{
    std::vector<LoadNames::Folder> out;
    for (std::string& path : paths) out.push_back({std::move(path), true, true});
    return out;
}

} // namespace

// The door's entry points, with access to the scope.
struct NameDoor {
    static NamedFile find(const std::string& name, Mode mode)
    {
        if (innermost == nullptr) {
            static const std::vector<LoadNames::Folder> current{{"", true, true}};
            return alone([&](const std::shared_ptr<Memory>& memory) { return lookUp(name, mode, current, true, memory, nullptr); });
        }
        return lookUp(name, mode, innermost->folders_, innermost->bareInArchive_, innermost->memory_,
                      &innermost->place_);
    }

    static NamedFile client(const std::string& name)
    {
        static const std::vector<LoadNames::Folder> current{{"", true, true}};
        const Mode mode{false, NameOrigin::Client};
        if (innermost != nullptr) return lookUp(name, mode, current, false, innermost->memory_, nullptr);
        return alone([&](const std::shared_ptr<Memory>& memory) { return lookUp(name, mode, current, false, memory, nullptr); });
    }

    static Memory* memory() { return innermost != nullptr ? innermost->memory_.get() : nullptr; }


    static NamedFile missingOf(const std::string& name)
    {
        return innermost != nullptr ? missing(name, innermost->folders_) : missing(name, {});
    }
};

LoadNames::LoadNames(std::vector<std::string> folders)
    : folders_(toFolders(std::move(folders))), outer_(innermost),
      memory_(innermost != nullptr ? innermost->memory_ : std::make_shared<Memory>())
{
    innermost = this;
}

LoadNames::LoadNames(const NamedFile& beside)
    : folders_{{beside.folder, !beside.inArchive(), true}}, bareInArchive_(false), outer_(innermost),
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
    return NameDoor::find(name, {false, NameOrigin::File});
}

NamedFile findExactNamedFile(const std::string& name)
{
    return NameDoor::find(name, {true, NameOrigin::File});
}

NamedFile findClientFile(const std::string& name)
{
    return NameDoor::client(name);
}

NamedFile findBeside(const NamedFile& model, const std::string& name)
{
    const LoadNames beside(model);
    return findNamedFile(name);
}

namespace {

// findImage's answer and the spelling that reached it.
std::pair<NamedFile, std::string> imageOf(const std::string& name)
{
    static constexpr const char* kImageExtensions[] = {".tga", ".jpg", ".png", ".bmp"};
    if (name.empty()) return {NamedFile{}, name};
    const size_t separator = name.find_last_of("/\\"), dot = name.find_last_of('.');
    const bool extension = dot != std::string::npos && (separator == std::string::npos || dot > separator + 1);
    NamedFile first;
    if (extension) {
        first = findNamedFile(name);
        if (first.status != Status::Missing) return {first, name};
    }
    const std::string stem = extension ? name.substr(0, dot) : name;
    // Every extension spelt exactly before any matched without regard to case.
    for (const bool exact : {true, false}) {
        for (const char* image : kImageExtensions) {
            const std::string spelling = stem + image;
            NamedFile file = exact ? findExactNamedFile(spelling) : findNamedFile(spelling);
            if (file.status != Status::Missing) return {file, spelling};
            if (!extension && exact && image == kImageExtensions[0]) first = file;
        }
    }
    // Missing: spelt as the name itself, said once per load.
    NamedFile out = NameDoor::missingOf(name);
    out.again = first.again;
    return {out, name};
}

} // namespace

NamedFile findImage(const std::string& name)
{
    return imageOf(name).first;
}

std::optional<std::string> findImageName(const std::string& name)
{
    auto [file, spelling] = imageOf(name);
    if (file.status == Status::Missing) return std::nullopt;
    return spelling;
}

std::shared_ptr<const qx::HeldFile> namedFileHeld(const NamedFile& file)
{
    if (file.file || !file.found() || file.inArchive()) return file.file;
    const std::shared_ptr<Memory> memory = file.load.lock();
    if (!memory || file.answer >= memory->answers.size()) return nullptr;
    Kept& kept = memory->answers[file.answer];
    if (auto held = kept.held.lock()) return held;
    auto held = memory->disk.reopen(kept.folder, kept.entry, kept.identity);
    kept.held = held;
    return held;
}

std::optional<std::vector<uint8_t>> readNamedFile(const NamedFile& file, uint64_t maxBytes, std::string& error)
{
    const std::shared_ptr<const qx::HeldFile> held = namedFileHeld(file);
    if (!file.found() || (!held && !file.inArchive())) {
        error = "file not found";
        return std::nullopt;
    }
    const uint64_t size = held ? held->size() : 0;
    if (held && size > maxBytes) {
        error = "file too large";
        return std::nullopt;
    }
    // The bytes are part of the load that named them, as a file of its own would be: once per file.
    Memory* memory = NameDoor::memory();
    const bool charged = memory != nullptr && memory->read.count(file.key) != 0;
    if (file.inArchive()) {
        auto bytes = PakArchive::readMember(file.key, maxBytes, error, !charged);
        if (bytes && memory != nullptr) memory->read.insert(file.key);
        return bytes;
    }
    if (!charged) {
        rt::LoadBudget budget("named file", size, rt::LoadBudget::FileIdentity{file.key}, kNamedFileBound);
        budget.charge(size, 1);
        if (memory != nullptr) memory->read.insert(file.key);
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    bool failed = false;
    const size_t done = rt::readUpToAt(held->fd(), 0, bytes.data(), bytes.size(), failed);
    if (failed) {
        error = "file not readable";
        return std::nullopt;
    }
    bytes.resize(done); // shrank since it was sized: what it holds
    return bytes;
}

bool namedFileFailed(const std::string& key)
{
    Memory* memory = NameDoor::memory();
    return memory != nullptr && memory->failed.count(key) != 0;
}

void markNamedFileFailed(const std::string& key)
{
    if (Memory* memory = NameDoor::memory()) memory->failed.insert(key);
}

} // namespace qx
