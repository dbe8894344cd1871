// DiskFolders: the disk source of a load's names, its folders walked part by part, each step taken once.
#include "engine/names/DiskFolders.h"

#include "runtime/LoadBudget.h"
#include "runtime/TextCase.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qx {

namespace {

thread_local uint64_t openCalls = 0;

constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
// What a step kept for the load costs besides its part's text, and what reopening one folder costs.
constexpr uint64_t kStepBytes = 64;


int openFolderAt(int at, const std::string& name)
{
    ++openCalls;
    return ::openat(at, name.c_str(), kFolderFlags);
}

std::optional<DiskFolders::Id> identityOf(int fd)
{
    struct stat st{};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return DiskFolders::Id{st.st_dev, st.st_ino};
}

} // namespace

bool countOpened(qx::HeldFile::Opened how, LookTally& tally)
{
    switch (how) {
    case qx::HeldFile::Opened::File: break;
    // A folder is no file: the search goes on as for a name that is not there, on disk as in the archive.
    case qx::HeldFile::Opened::Missing:
    case qx::HeldFile::Opened::Folder: return true;
    case qx::HeldFile::Opened::NotRegular: tally.notRegular = true; break;
    case qx::HeldFile::Opened::NoRoom: tally.noRoom = true; break;
    case qx::HeldFile::Opened::NoProc: tally.noProc = true; break;
    case qx::HeldFile::Opened::Denied: tally.denied = true; break;
    }
    return false;
}

// Charges the running load when a budget is open (some loads look names up outside any reader's budget).
void DiskFolders::charge(uint64_t bytes) const
{
    if (charged_ && rt::LoadBudget::current() != nullptr) rt::chargeLoad(1, bytes);
}

DiskFolders::DiskFolders(uint64_t listingRoom, bool charged) : room_(listingRoom), charged_(charged) {}

DiskFolders::~DiskFolders()
{
    for (const auto& [id, fd] : open_) ::close(fd);
}

uint64_t DiskFolders::opens()
{
    return openCalls;
}

void DiskFolders::keepOpen(Id id, int fd)
{
    open_.emplace_front(id, fd);
    while (open_.size() > kOpenFolders) {
        ::close(open_.back().second);
        open_.pop_back();
    }
}

std::optional<DiskFolders::Id> DiskFolders::learn(int fd, std::optional<Id> parent, const std::string& name)
{
    const std::optional<Id> id = identityOf(fd);
    if (!id) {
        ::close(fd);
        return std::nullopt;
    }
    // The first way a folder was reached is the way it is reopened.
    if (folders_.emplace(*id, Folder{Way{parent, name}, false, false, std::nullopt}).second) charge(kStepBytes + name.size());
    if (openFirst(*id) >= 0) {
        ::close(fd);
    } else {
        keepOpen(*id, fd);
    }
    return id;
}

std::optional<SourceFolder> DiskFolders::start(bool fromRoot, LookTally& tally)
{
    const std::string path = fromRoot ? "/" : ".";
    const int fd = openFolderAt(AT_FDCWD, path);
    if (fd < 0) {
        tally.noRoom = tally.noRoom || outOfDescriptors(errno);
        tally.denied = tally.denied || errno == EACCES;
        return std::nullopt;
    }
    const std::optional<Id> id = learn(fd, std::nullopt, path);
    if (!id) return std::nullopt;
    return folderOf(*id);
}

int DiskFolders::openFirst(Id id)
{
    for (auto it = open_.begin(); it != open_.end(); ++it) {
        if (it->first != id) continue;
        open_.splice(open_.begin(), open_, it);
        return open_.front().second;
    }
    return -1;
}

int DiskFolders::descriptor(Id id, bool& noRoom)
{
    if (const int fd = openFirst(id); fd >= 0) return fd;
    // Up the way it was first reached to a folder still open (or a start), then down again, each step checked.
    std::vector<Id> chain{id};
    int fd = -1;
    for (;;) {
        const auto known = folders_.find(chain.back());
        if (known == folders_.end()) return -1;
        const Way& way = known->second.way;
        if (!way.parent) {
            fd = openFolderAt(AT_FDCWD, way.name);
            break;
        }
        bool open = false;
        for (const auto& [openId, openFd] : open_) {
            if (openId != *way.parent) continue;
            fd = ::dup(openFd);
            open = true;
            break;
        }
        if (open) break;
        chain.push_back(*way.parent);
    }
    // fd is the folder above chain.back() (or chain.back() itself when it is a start).
    const bool startReached = !folders_.at(chain.back()).way.parent;
    size_t next = chain.size();
    if (startReached) {
        if (fd < 0 || identityOf(fd) != chain.back()) {
            if (fd >= 0) ::close(fd);
            noRoom = noRoom || (fd < 0 && outOfDescriptors(errno));
            return -1;
        }
        --next;
    }
    while (next > 0) {
        if (fd < 0) {
            noRoom = noRoom || outOfDescriptors(errno);
            return -1;
        }
        const Id want = chain[next - 1];
        charge(kStepBytes);
        const int down = openFolderAt(fd, folders_.at(want).way.name);
        const int error = errno;
        ::close(fd);
        if (down >= 0 && identityOf(down) != want) {
            ::close(down);
            return -1; // the way leads elsewhere now
        }
        errno = error;
        fd = down;
        --next;
    }
    if (fd < 0) return -1;
    keepOpen(id, fd);
    return fd;
}

size_t DiskFolders::StepHash::operator()(const StepLook& key) const
{
    const size_t folder = std::hash<uint64_t>{}(uint64_t(key.at.first) * 0x9E3779B97F4A7C15ull ^ uint64_t(key.at.second));
    return folder ^ (std::hash<std::string_view>{}(key.part) + 0x9E3779B9 + (folder << 6) + (folder >> 2));
}

const DiskFolders::Step& DiskFolders::keep(Steps& steps, Id at, const std::string& part, Step step)
{
    charge(kStepBytes + sizeof at + part.size());
    return steps.emplace(StepKey{at, part}, std::move(step)).first->second;
}

const DiskFolders::Step* DiskFolders::stepExact(Id at, const std::string& part, bool& noRoom)
{
    if (const auto known = exact_.find(StepLook{at, part}); known != exact_.end()) return &known->second;
    // A folder listed already says whether it holds the part in any case: one it does not is not opened.
    if (const Folder& folder = folders_.at(at); folder.index && part != ".." && folder.index->count(rt::upperCase(part)) == 0)
        return &keep(exact_, at, part, Step{std::nullopt, part, 0});
    const int from = descriptor(at, noRoom);
    if (from < 0) return nullptr;
    const int fd = openFolderAt(from, part);
    const int error = fd < 0 ? errno : 0;
    if (outOfDescriptors(error)) {
        noRoom = true;
        return nullptr;
    }
    return &keep(exact_, at, part, Step{fd >= 0 ? learn(fd, at, part) : std::nullopt, part, error});
}

std::optional<std::string> DiskFolders::matchNoCase(Id at, const std::string& part, LookTally& tally)
{
    Folder& folder = folders_.at(at);
    if (!folder.listed) {
        const int fd = descriptor(at, tally.noRoom);
        if (fd < 0) return std::nullopt;
        ++openCalls;
        folder.index = rt::indexFolder(fd, room_);
        folder.listed = true;
    }
    if (!folder.index) {
        // The first name to need a folder past the allowance is refused; later ones find nothing there.
        tally.pastAllowance = tally.pastAllowance || !folder.refused;
        folder.refused = true;
        return std::nullopt;
    }
    const auto entry = folder.index->find(rt::upperCase(part));
    if (entry == folder.index->end() || entry->second == part) return std::nullopt;
    return entry->second;
}

std::optional<SourceStep> DiskFolders::step(SourceFolder from, const std::string& part, bool exact, LookTally& tally)
{
    const Id at = idOf(from);
    const Step* spelt = stepExact(at, part, tally.noRoom);
    if (spelt == nullptr) return std::nullopt;
    if (spelt->to) return SourceStep{folderOf(*spelt->to), spelt->name};
    tally.denied = tally.denied || spelt->error == EACCES;
    noteNoFolder(*spelt, tally);
    if (exact || part == "..") return std::nullopt;
    const Step* byCase = nullptr;
    if (const auto known = byCase_.find(StepLook{at, part}); known != byCase_.end()) {
        byCase = &known->second;
    } else if (const std::optional<std::string> real = matchNoCase(at, part, tally)) {
        const Step* matched = stepExact(at, *real, tally.noRoom);
        if (matched == nullptr) return std::nullopt;
        byCase = &keep(byCase_, at, part, *matched);
    } else {
        if (!tally.noRoom) keep(byCase_, at, part, Step{});
        return std::nullopt;
    }
    if (!byCase->to) {
        noteNoFolder(*byCase, tally);
        return std::nullopt;
    }
    return SourceStep{folderOf(*byCase->to), byCase->name};
}

void DiskFolders::noteNoFolder(const Step& step, LookTally& tally)
{
    tally.notFolder = tally.notFolder || step.error == ENOTDIR;
    tally.linkLoop = tally.linkLoop || step.error == ELOOP;
}

std::shared_ptr<const qx::HeldFile> DiskFolders::openIn(Id at, const std::string& name, LookTally& tally, bool& missing)
{
    missing = false;
    const int fd = descriptor(at, tally.noRoom);
    if (fd < 0) return nullptr;
    qx::HeldFile::Opened how = qx::HeldFile::Opened::Missing;
    ++openCalls;
    auto held = qx::HeldFile::open(fd, name, how);
    missing = countOpened(how, tally);
    return held;
}

std::optional<SourceFile> DiskFolders::file(SourceFolder from, const std::string& name, bool exact, LookTally& tally)
{
    const Id at = idOf(from);
    const auto known = folders_.find(at);
    if (known == folders_.end()) return std::nullopt;
    // A folder listed already says which spellings it holds: one it has no name for is not opened.
    if (known->second.index && known->second.index->count(rt::upperCase(name)) == 0) return std::nullopt;
    bool missing = false;
    auto held = openIn(at, name, tally, missing);
    if (held) return SourceFile{std::move(held), -1, name};
    if (!missing || exact) return std::nullopt;
    const std::optional<std::string> real = matchNoCase(at, name, tally);
    if (!real) return std::nullopt;
    held = openIn(at, *real, tally, missing);
    if (!held) return std::nullopt;
    return SourceFile{std::move(held), -1, *real};
}

std::shared_ptr<const qx::HeldFile> DiskFolders::reopen(SourceFolder folder, const std::string& entry,
                                                        const FileIdentity& file)
{
    bool noRoom = false;
    const int fd = descriptor(idOf(folder), noRoom);
    if (fd < 0) return nullptr;
    qx::HeldFile::Opened how = qx::HeldFile::Opened::Missing;
    ++openCalls;
    auto held = qx::HeldFile::open(fd, entry, how);
    if (!held || held->identity() != file) return nullptr;
    return held;
}

} // namespace qx
