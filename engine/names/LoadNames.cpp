// LoadNames: the one door of names, resolved to files on disk or archive entries, each tried once per load.
#include "engine/names/LoadNames.h"

#include "engine/core/QuillmarenGlobal.h"
#include "engine/names/DiskFolders.h"
#include "engine/names/HeldFile.h"
#include "engine/names/NameRule.h"
#include "engine/names/PakArchive.h"
#include "engine/names/PakState.h"
#include "runtime/LoadBudget.h"
#include "runtime/Paths.h"

#include <climits>
#include <filesystem>
#include <map>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <sys/stat.h>
#include <unistd.h>

namespace qx {

namespace fs = std::filesystem;

namespace {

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

// An answer as the load keeps it: without its descriptor (the reader holding it may still have it), with where
// it lies so a later mention can open the same file again.
struct Kept {
    NamedFile answer;
    std::weak_ptr<const qx::HeldFile> held;
    SourceFolder folder;
    std::string entry;
    FileIdentity identity;
};

// Where a walk went: the steps from its start to the folder it reached, without the loops it made (a step back
// to a folder it passed cuts the steps after it), and (on disk) the folders below the current folder it is in;
// none once it is outside the current folder.
struct Track {
    using Steps = std::vector<std::pair<SourceFolder, std::string>>;
    bool fromRoot = false;
    SourceFolder start;
    Steps way;
    std::optional<Steps> under;

    static std::vector<std::string> entries(const Steps& steps)
    {
        std::vector<std::string> out;
        for (const auto& [folder, entry] : steps) out.push_back(entry);
        return out;
    }
    std::optional<std::vector<std::string>> underParts() const
    {
        if (!under) return std::nullopt;
        return entries(*under);
    }
};

// A folder of the scope in one source: where the walk of its names starts, and how it was reached.
struct Root {
    std::optional<SourceFolder> at;
    Track track;
};

enum Source { kDisk = 0, kArchive = 1 };

} // namespace

struct LoadMemory {
    explicit LoadMemory(bool charged = true) : disk(allowance(), charged), archive(PakArchive::opened()) {}
    DiskFolders disk;
    std::shared_ptr<PakOpened> archive; // the archive open when the load began: its archive throughout
    std::unordered_map<std::string, uint32_t> names; // by place, mode and name: the answer's number
    std::vector<Kept> answers;                        // the answers found or refused
    std::unordered_map<std::string, uint32_t> places; // the current folder and the scope's folders, numbered
    std::map<std::tuple<uint32_t, size_t, int>, Root> roots; // by place, folder and source
    std::map<uint32_t, std::optional<SourceFolder>> currents; // the current folder of each place
    std::map<FileIdentity, std::string> keys;                  // the key of each file the load has met
    std::unordered_set<std::string> failed;                    // file keys
    std::unordered_set<std::string> read;                      // file keys charged by a read
};

namespace {

thread_local LoadNames* innermost = nullptr;

using Status = NamedFile::Status;
using Memory = LoadNames::Memory;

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
    char real[PATH_MAX];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(file.fd())).c_str(), real, sizeof real);
    return n > 0 && size_t(n) < sizeof real ? std::string(real, size_t(n)) : fallback;
}

// The folder and the name as one path, as the Windows readers put them together.
std::string inFolder(const std::string& folder, const std::string& name)
{
    if (folder.empty() || folder.back() == '/' || folder.back() == '\\') return folder + name;
    return folder + "/" + name;
}

std::string joined(const std::vector<std::string>& parts)
{
    return NameLookup{parts, false, true, {}}.path();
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

// The part that takes part `i` back lexically (its ".."), among the first `count`; none when no part does.
size_t cancelling(const std::vector<std::string>& parts, size_t i, size_t count)
{
    size_t depth = 0;
    for (size_t j = i + 1; j < count; ++j) {
        if (parts[j] != "..") {
            ++depth;
        } else if (depth == 0) {
            return j;
        } else {
            --depth;
        }
    }
    return std::string::npos;
}

// Cuts the steps after the one that reached `folder`; false when none did.
bool backTo(Track::Steps& steps, SourceFolder folder)
{
    for (size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].first != folder) continue;
        steps.resize(i + 1);
        return true;
    }
    return false;
}

// The step into the track: a walk that reaches the current folder is inside it again; one that reaches a
// folder it passed is back there; any other ".." leaves the current folder.
void follow(Track& track, const SourceStep& step, const std::optional<SourceFolder>& current)
{
    if (step.to == track.start) {
        track.way.clear();
    } else if (!backTo(track.way, step.to)) {
        track.way.emplace_back(step.to, step.entry);
    }
    if (current && step.to == *current) {
        track.under.emplace();
        return;
    }
    if (!track.under || backTo(*track.under, step.to)) return;
    if (step.entry == "..") {
        track.under.reset();
    } else {
        track.under->emplace_back(step.to, step.entry);
    }
}

// Walks the first `count` parts from `at`, one step each. A part that leads nowhere and is taken back by a
// later ".." (a client's name on disk) goes with that ".." lexically, as the original platform took such names.
std::optional<SourceFolder> walk(NameSource& source, SourceFolder at, const std::vector<std::string>& parts, size_t count,
                                 bool exact, LookTally& tally, Track* track = nullptr,
                                 const std::optional<SourceFolder>& current = std::nullopt)
{
    for (size_t i = 0; i < count; ++i) {
        const std::optional<SourceStep> next = source.step(at, parts[i], exact, tally);
        if (!next) {
            const size_t back = parts[i] == ".." ? std::string::npos : cancelling(parts, i, count);
            if (back == std::string::npos) return std::nullopt;
            i = back;
            continue;
        }
        if (track != nullptr) follow(*track, *next, current);
        at = next->to;
    }
    return at;
}

// One lookup's way through the scope.
struct Lookup {
    Memory& memory;
    const std::vector<LoadNames::Folder>& folders;
    uint32_t place;
    bool bareInArchive;
};

NameSource* sourceOf(Lookup& look, int source)
{
    if (source == kDisk) return &look.memory.disk;
    return look.memory.archive ? &look.memory.archive->Folders : nullptr;
}

// The current folder's identity (looked at, not opened, when no walk has started there yet).
std::optional<SourceFolder> currentOf(Lookup& look)
{
    const auto known = look.memory.currents.find(look.place);
    if (known != look.memory.currents.end()) return known->second;
    struct stat st{};
    if (::stat(".", &st) != 0) return std::nullopt;
    const SourceFolder current = DiskFolders::folderOf({st.st_dev, st.st_ino});
    look.memory.currents.emplace(look.place, current);
    return current;
}

// A disk walk from the current folder or the root, tracked.
Root walkOnDisk(Lookup& look, bool fromRoot, const std::vector<std::string>& parts, bool exact, LookTally& tally)
{
    Root root;
    root.track.fromRoot = fromRoot;
    std::optional<SourceFolder> at = look.memory.disk.start(fromRoot, tally);
    if (at && !fromRoot) look.memory.currents.emplace(look.place, *at);
    const std::optional<SourceFolder> current = currentOf(look);
    if (at) root.track.start = *at;
    if (at && !fromRoot) root.track.under.emplace();
    if (at && fromRoot && current && *at == *current) root.track.under.emplace();
    if (at) at = walk(look.memory.disk, *at, parts, parts.size(), exact, tally, &root.track, current);
    root.at = at;
    return root;
}

// The disk folder of a folder of the scope: an answer's folder reached again by its way (and checked to be
// that folder), or a path of this machine walked as the system walks it.
Root diskRoot(Lookup& look, const LoadNames::Folder& folder, LookTally& tally)
{
    if (!folder.onDisk) return {};
    if (folder.place) {
        const NamedPlace& place = *folder.place;
        if (!place.onDisk) return {};
        Root root = walkOnDisk(look, place.fromRoot, place.way, true, tally);
        if (root.at != place.folder) return {};
        return root;
    }
    const RuledName ruled = ruleName(folder.path, NameOrigin::Client);
    if (ruled.kind == RuledName::Kind::Refused) return {};
    if (!ruled.named()) return walkOnDisk(look, false, {}, false, tally);
    const NameLookup& path = ruled.lookups.front();
    return walkOnDisk(look, path.fromRoot, path.walk, false, tally);
}

// The parts a folder of the scope has inside the archive: an answer's, the parts of a folder on disk below the
// current folder, or for a path that is no folder on disk its own parts below the current folder.
std::optional<std::vector<std::string>> archiveParts(Lookup& look, size_t number);

// The start of the scope's folder `number` in a source, kept for the load; one that met no free descriptor is
// not kept (a later name looks again) and is given in `unkept`.
const Root& rootOf(Lookup& look, size_t number, int source, LookTally& tally, Root& unkept);

std::optional<std::vector<std::string>> archiveParts(Lookup& look, size_t number)
{
    const LoadNames::Folder& folder = look.folders[number];
    if (!folder.inArchive) return std::nullopt;
    if (folder.place) return folder.place->inArchive;
    LookTally ignored;
    Root unkept;
    const Root& disk = rootOf(look, number, kDisk, ignored, unkept);
    if (disk.at) return disk.track.underParts();
    const RuledName ruled = ruleName(folder.path, NameOrigin::File);
    if (ruled.kind == RuledName::Kind::Empty) return std::vector<std::string>{};
    if (!ruled.named() || ruled.lookups.size() != 1 || !ruled.lookups.front().asSpelt) return std::nullopt;
    return ruled.lookups.front().parts;
}

const Root& rootOf(Lookup& look, size_t number, int source, LookTally& tally, Root& unkept)
{
    const auto key = std::make_tuple(look.place, number, source);
    if (const auto known = look.memory.roots.find(key); known != look.memory.roots.end()) return known->second;
    Root root;
    LookTally own;
    if (source == kDisk) {
        root = diskRoot(look, look.folders[number], own);
    } else if (NameSource* archive = sourceOf(look, kArchive)) {
        if (const auto parts = archiveParts(look, number)) {
            LookTally ignored;
            root.at = archive->start(false, ignored);
            if (root.at) root.at = walk(*archive, *root.at, *parts, parts->size(), false, ignored, &root.track);
        }
    }
    tally |= own;
    if (own.noRoom) {
        unkept = std::move(root);
        return unkept;
    }
    chargeNames(1, kNameRecordBytes);
    return look.memory.roots.emplace(key, std::move(root)).first->second;
}

// The answer of a file found on disk.
NamedFile foundOnDisk(Lookup& look, const std::string& spelling, const NameLookup& candidate, size_t number,
                      const Root& root, const std::vector<std::string>& parts, bool exact, SourceFile& found, Kept& kept)
{
    NamedFile out;
    out.status = Status::Found;
    const std::string base = candidate.fromRoot ? std::string() : look.folders[number].path;
    out.spelling = inFolder(base, candidate.asSpelt ? spelling : candidate.path());
    out.path = realPath(*found.file, inFolder(base, candidate.path()));
    // Within the load one file is one key, whatever happened to it since the load first met it.
    out.key = look.memory.keys.emplace(found.file->identity(), found.file->key()).first->second;
    // Where it lies: the walk again (its steps are known), tracked.
    Track track = root.track;
    LookTally ignored;
    const std::optional<SourceFolder> at = walk(look.memory.disk, *root.at, parts, parts.size() - 1, exact, ignored,
                                                &track, currentOf(look));
    out.place.onDisk = true;
    out.place.folder = at.value_or(SourceFolder{});
    out.place.way = Track::entries(track.way);
    out.place.fromRoot = track.fromRoot;
    out.place.inArchive = track.underParts();
    kept.folder = out.place.folder;
    kept.entry = found.entry;
    kept.identity = found.file->identity();
    out.file = std::move(found.file);
    return out;
}

// The answer of an entry found in the load's archive.
NamedFile foundInArchive(Lookup& look, const Root& root, const std::vector<std::string>& parts, const SourceFile& found)
{
    NamedFile out;
    out.status = Status::Found;
    out.member = found.member;
    out.archive = look.memory.archive;
    out.key = PakArchive::memberKey(*out.archive, found.member);
    out.path = PakArchive::memberName(*out.archive, found.member);
    std::vector<std::string> whole = Track::entries(root.track.way);
    whole.insert(whole.end(), parts.begin(), parts.end());
    out.spelling = joined(whole);
    whole.pop_back();
    out.place.inArchive = std::move(whole);
    return out;
}

// One spelling through the sources in turn, each through the scope's folders in turn (the archive then at its
// root); nothing found gives the causes in the tally.
NamedFile trySpelling(Lookup& look, const std::string& spelling, const RuledName& ruled, bool exact, LookTally& tally,
                      Kept& kept)
{
    for (const int source : {kDisk, kArchive}) {
        NameSource* from = sourceOf(look, source);
        if (from == nullptr) continue;
        for (const NameLookup& candidate : ruled.lookups) {
            // An entry's name is a name inside the archive: never one from the root or above it.
            if (source == kArchive && (candidate.fromRoot || candidate.parts.front() == "..")) continue;
            const std::vector<std::string>& parts =
                source == kDisk && !candidate.walk.empty() ? candidate.walk : candidate.parts;
            const size_t places = look.folders.size() + (source == kArchive && look.bareInArchive ? 1 : 0);
            for (size_t number = 0; number < places; ++number) {
                Root bare;
                const Root* root = &bare;
                if (candidate.fromRoot) {
                    if (number > 0) break; // from the root, the scope's folders are one place
                    bare = walkOnDisk(look, true, {}, exact, tally);
                } else if (number < look.folders.size()) {
                    root = &rootOf(look, number, source, tally, bare);
                } else {
                    bare.at = from->start(false, tally);
                }
                if (!root->at) continue;
                const std::optional<SourceFolder> at = walk(*from, *root->at, parts, parts.size() - 1, exact, tally);
                if (!at) continue;
                std::optional<SourceFile> found = from->file(*at, parts.back(), exact, tally);
                if (!found) continue;
                if (source == kArchive) return foundInArchive(look, *root, parts, *found);
                return foundOnDisk(look, spelling, candidate, std::min(number, look.folders.size() - 1), *root, parts,
                                   exact, *found, kept);
            }
        }
    }
    return {};
}

// Why nothing was found, when something was refused.
std::optional<std::string> refusal(const LookTally& tally)
{
    if (tally.notRegular) return std::string(kNotARegularFile);
    if (tally.denied) return std::string(kPermissionDenied);
    if (tally.noProc) return std::string("cannot be opened through its descriptor (no /proc)");
    if (tally.noRoom) return std::string(kNoDescriptorLeft);
    if (tally.pastAllowance) return std::string(kPastAllowance);
    return std::nullopt;
}

// The spellings a lookup tries in turn, each exactly or by case; an image name's stem with one of the image
// extensions is ruled once for them all (the extensions are of one length, so only the last part differs).
struct Spelling {
    std::string name;
    bool exact;
    bool stemAndExtension = false;
};

std::vector<Spelling> imageSpellings(const std::string& name)
{
    static constexpr const char* kImageExtensions[] = {".tga", ".jpg", ".png", ".bmp"};
    std::vector<Spelling> out;
    if (name.empty()) return out;
    const size_t separator = name.find_last_of("/\\"), dot = name.find_last_of('.');
    const bool extension = dot != std::string::npos && (separator == std::string::npos || dot > separator + 1);
    if (extension) out.push_back({name, false});
    const std::string stem = extension ? name.substr(0, dot) : name;
    // Every extension spelt exactly before any matched without regard to case.
    for (const bool exact : {true, false})
        for (const char* image : kImageExtensions) out.push_back({stem + image, exact, true});
    return out;
}

// The first spelling that is not missing.
NamedFile resolve(Lookup& look, const std::vector<Spelling>& spellings, NameOrigin origin, Kept& kept)
{
    std::optional<RuledName> stem;
    for (const Spelling& spelling : spellings) {
        RuledName ruled;
        if (spelling.stemAndExtension && stem) {
            // The stem's rule with this extension at the end of each lookup's last part.
            ruled = *stem;
            for (NameLookup& lookup : ruled.lookups)
                lookup.parts.back().replace(lookup.parts.back().size() - 4, 4, spelling.name, spelling.name.size() - 4, 4);
        } else {
            ruled = ruleName(spelling.name, origin);
            if (spelling.stemAndExtension && ruled.named()) stem = ruled;
        }
        if (ruled.kind == RuledName::Kind::Empty) continue;
        std::optional<std::string> why;
        if (ruled.kind == RuledName::Kind::Refused) why = ruled.why;
        LookTally tally;
        if (!why) {
            NamedFile found = trySpelling(look, spelling.name, ruled, spelling.exact, tally, kept);
            if (found.found()) {
                found.asNamed = spelling.name;
                return found;
            }
            why = refusal(tally);
        }
        if (!why) continue;
        NamedFile refused = refuse(spelling.name, *why);
        refused.spelling = refused.asNamed = spelling.name;
        return refused;
    }
    return {};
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
    for (const LoadNames::Folder& folder : folders) {
        place += std::string("\n") + (folder.onDisk ? 'd' : '-') + (folder.inArchive ? 'a' : '-') + folder.path;
        if (!folder.place) continue;
        const NamedPlace& at = *folder.place;
        place += "\t" + std::to_string(at.folder.first) + ":" + std::to_string(at.folder.second) +
                 (at.fromRoot ? "/" : ".") + joined(at.way);
        if (at.inArchive) place += "\t" + joined(*at.inArchive);
    }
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

// What a name is looked up as.
enum class Mode : char { Exact = 'e', ByCase = 'c', Image = 'i' };

NamedFile lookUp(const std::string& name, Mode mode, NameOrigin origin, const std::vector<LoadNames::Folder>& folders,
                 bool bare, const std::shared_ptr<Memory>& load, std::optional<uint32_t>* scopePlace)
{
    Memory& memory = *load;
    // The answer depends on where the name is looked up: the folders and the current folder are in the key.
    // A scope takes its place once: the current folder is read at its first name, not at every name.
    if (scopePlace != nullptr && !*scopePlace) *scopePlace = placeOf(memory, folders);
    const uint32_t place = scopePlace != nullptr ? **scopePlace : placeOf(memory, folders);
    std::string key(reinterpret_cast<const char*>(&place), sizeof place);
    key += char(mode);
    key += origin == NameOrigin::Client ? 'o' : 'f';
    key += name;
    if (const auto seen = memory.names.find(key); seen != memory.names.end()) {
        if (seen->second != kMissing) return again(memory.answers[seen->second]);
        NamedFile out = missing(name, folders);
        out.again = true;
        return out;
    }
    // The answer is kept for the rest of the load.
    chargeNames(1, kNameRecordBytes + key.size());
    Lookup look{memory, folders, place, bare};
    Kept kept;
    const std::vector<Spelling> spellings =
        mode == Mode::Image ? imageSpellings(name) : std::vector<Spelling>{{name, mode == Mode::Exact}};
    NamedFile found = resolve(look, spellings, origin, kept);
    if (found.status == Status::Missing) {
        memory.names.emplace(std::move(key), kMissing);
        return missing(name, folders);
    }
    uint64_t placeBytes = 0;
    for (const std::string& part : found.place.way) placeBytes += sizeof part + part.size();
    if (found.place.inArchive)
        for (const std::string& part : *found.place.inArchive) placeBytes += sizeof part + part.size();
    chargeNames(1, sizeof(Kept) + kNameRecordBytes + found.path.size() + found.key.size() + found.spelling.size() +
                       placeBytes + kept.entry.size());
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
    for (std::string& path : paths) out.push_back({std::move(path), std::nullopt, true, true});
    return out;
}

// The folder of a client's spelling of a path, with its separator ("" when it has none).
std::string spelledFolder(const std::string& spelling)
{
    const size_t separator = spelling.find_last_of("/\\");
    return separator == std::string::npos ? std::string() : spelling.substr(0, separator + 1);
}

// The folders of a model's load: the current folder, then the model's own.
std::vector<LoadNames::Folder> modelFolders(const NamedFile& model)
{
    std::vector<LoadNames::Folder> out{{"", std::nullopt, true, true}};
    if (!model.found()) return out;
    const std::string path = spelledFolder(model.spelling);
    if (!model.inArchive()) {
        out.push_back({path, model.place, true, model.place.inArchive.has_value()});
        return out;
    }
    // An entry's folder inside the archive, and the same folder below the current folder on disk.
    NamedPlace inside;
    inside.inArchive = model.place.inArchive;
    out.push_back({path, inside, false, true});
    if (inside.inArchive && !inside.inArchive->empty()) out.push_back({joined(*inside.inArchive), std::nullopt, true, false});
    return out;
}

} // namespace

// The door's entry points, with access to the scope.
struct NameDoor {
    static NamedFile find(const std::string& name, Mode mode)
    {
        if (innermost == nullptr) {
            // Never destroyed: a client's thread may look a name up while the exit destroys the statics.
            static const auto& current = *new const std::vector<LoadNames::Folder>{{"", std::nullopt, true, true}};
            return alone([&](const std::shared_ptr<Memory>& memory) {
                return lookUp(name, mode, NameOrigin::File, current, true, memory, nullptr);
            });
        }
        return lookUp(name, mode, NameOrigin::File, innermost->folders_, innermost->bareInArchive_, innermost->memory_,
                      &innermost->place_);
    }

    static NamedFile client(const std::string& name)
    {
        static const auto& current = *new const std::vector<LoadNames::Folder>{{"", std::nullopt, true, true}};
        if (innermost != nullptr)
            return lookUp(name, Mode::ByCase, NameOrigin::Client, current, false, innermost->memory_, nullptr);
        return alone([&](const std::shared_ptr<Memory>& memory) {
            return lookUp(name, Mode::ByCase, NameOrigin::Client, current, false, memory, nullptr);
        });
    }

    static Memory* memory() { return innermost != nullptr ? innermost->memory_.get() : nullptr; }
};

LoadNames::LoadNames(std::vector<Folder> folders, bool bareInArchive)
    : folders_(std::move(folders)), bareInArchive_(bareInArchive), outer_(innermost),
      memory_(innermost != nullptr ? innermost->memory_ : std::make_shared<Memory>())
{
    innermost = this;
}

LoadNames::LoadNames(std::vector<std::string> folders) : LoadNames(toFolders(std::move(folders)), true) {}

LoadNames::LoadNames(const NamedFile& beside)
    : LoadNames({{spelledFolder(beside.spelling), beside.place, !beside.inArchive(),
                  beside.inArchive() || beside.place.inArchive.has_value()}},
                false)
{
}

LoadNames::LoadNames(const NamedFile& model, AfterCurrentFolder) : LoadNames(modelFolders(model), false) {}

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
    return NameDoor::find(name, Mode::ByCase);
}

NamedFile findExactNamedFile(const std::string& name)
{
    return NameDoor::find(name, Mode::Exact);
}

NamedFile findImage(const std::string& name)
{
    return NameDoor::find(name, Mode::Image);
}

NamedFile findClientFile(const std::string& name)
{
    return NameDoor::client(name);
}

NamedFile findFolderEntry(int folderFd, const std::string& entry)
{
    HeldFile::Opened how = HeldFile::Opened::Missing;
    std::shared_ptr<const HeldFile> held = HeldFile::open(folderFd, entry, how);
    LookTally tally;
    if (countOpened(how, tally)) return {};
    if (!held) {
        NamedFile refused = refuse(entry, refusal(tally).value_or(kNotARegularFile));
        refused.spelling = refused.asNamed = entry;
        return refused;
    }
    NamedFile out;
    out.status = Status::Found;
    out.spelling = out.asNamed = entry;
    out.path = realPath(*held, entry);
    out.key = held->key();
    out.file = std::move(held);
    return out;
}

std::optional<SourceFolder> walkClientFolder(NameSource& source, const NameLookup& path, LookTally& tally)
{
    const std::optional<SourceFolder> at = source.start(path.fromRoot, tally);
    if (!at) return std::nullopt;
    const std::vector<std::string>& parts = path.walk.empty() ? path.parts : path.walk;
    return walk(source, *at, parts, parts.size(), false, tally);
}

NamedFile findBeside(const NamedFile& model, const std::string& name)
{
    if (!model.found()) return {};
    const LoadNames beside(model);
    return findNamedFile(name);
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

bool namedFileFailed(const std::string& key)
{
    Memory* memory = NameDoor::memory();
    return memory != nullptr && memory->failed.count(key) != 0;
}

void markNamedFileFailed(const std::string& key)
{
    if (Memory* memory = NameDoor::memory()) memory->failed.insert(key);
}

bool namedFileCharged(const std::string& key)
{
    Memory* memory = NameDoor::memory();
    return memory != nullptr && memory->read.count(key) != 0;
}

void markNamedFileCharged(const std::string& key)
{
    if (Memory* memory = NameDoor::memory()) memory->read.insert(key);
}

} // namespace qx
