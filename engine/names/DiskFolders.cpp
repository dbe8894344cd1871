// DiskFolders: the disk source of a load's names, its folders walked part by part, each step taken once.
#include "engine/names/DiskFolders.h"

#include "engine/names/HeldFile.h"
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

std::string stepKey(const DiskFolders::Id& at, const std::string& part)
{
    std::string key(sizeof at.first + sizeof at.second, '\0');
    std::memcpy(key.data(), &at.first, sizeof at.first);
    std::memcpy(key.data() + sizeof at.first, &at.second, sizeof at.second);
    return key + part;
}

} // namespace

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
    bool kept = false;
    for (auto it = open_.begin(); it != open_.end(); ++it) {
        if (it->first != *id) continue;
        open_.splice(open_.begin(), open_, it);
        kept = true;
        break;
    }
    if (kept) {
        ::close(fd);
    } else {
        keepOpen(*id, fd);
    }
    return id;
}

std::optional<DiskFolders::Id> DiskFolders::start(bool fromRoot, bool& noRoom)
{
    const std::string path = fromRoot ? "/" : ".";
    const int fd = openFolderAt(AT_FDCWD, path);
    if (fd < 0) {
        noRoom = noRoom || outOfDescriptors(errno);
        return std::nullopt;
    }
    return learn(fd, std::nullopt, path);
}

int DiskFolders::descriptor(Id id, bool& noRoom)
{
    for (auto it = open_.begin(); it != open_.end(); ++it) {
        if (it->first != id) continue;
        open_.splice(open_.begin(), open_, it);
        return open_.front().second;
    }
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

std::optional<DiskFolders::Step> DiskFolders::stepExact(Id at, const std::string& part, bool& noRoom)
{
    std::string key = stepKey(at, part);
    if (const auto known = exact_.find(key); known != exact_.end()) return known->second;
    const int from = descriptor(at, noRoom);
    if (from < 0) return std::nullopt;
    const int fd = openFolderAt(from, part);
    if (fd < 0 && outOfDescriptors(errno)) {
        noRoom = true;
        return std::nullopt;
    }
    Step step{fd >= 0 ? learn(fd, at, part) : std::nullopt, part};
    charge(kStepBytes + key.size());
    exact_.emplace(std::move(key), step);
    return step;
}

std::optional<std::string> DiskFolders::matchNoCase(Id at, const std::string& part, bool& noRoom, bool& pastAllowance)
{
    Folder& folder = folders_.at(at);
    if (!folder.listed) {
        const int fd = descriptor(at, noRoom);
        if (fd < 0) return std::nullopt;
        ++openCalls;
        folder.index = rt::indexFolder(fd, room_);
        folder.listed = true;
    }
    if (!folder.index) {
        // The first name to need a folder past the allowance is refused; later ones find nothing there.
        pastAllowance = pastAllowance || !folder.refused;
        folder.refused = true;
        return std::nullopt;
    }
    const auto entry = folder.index->find(rt::upperCase(part));
    if (entry == folder.index->end() || entry->second == part) return std::nullopt;
    return entry->second;
}

std::optional<DiskFolders::Id> DiskFolders::step(Id at, const std::string& part, bool exact, bool& noRoom,
                                                 bool& pastAllowance)
{
    const std::optional<Step> spelt = stepExact(at, part, noRoom);
    if (!spelt) return std::nullopt;
    if (spelt->to || exact) return spelt->to;
    std::string key = stepKey(at, part);
    if (const auto known = byCase_.find(key); known != byCase_.end()) return known->second.to;
    const std::optional<std::string> real = matchNoCase(at, part, noRoom, pastAllowance);
    if (!real) {
        if (!noRoom) byCase_.emplace(std::move(key), Step{});
        return std::nullopt;
    }
    const std::optional<Step> matched = stepExact(at, *real, noRoom);
    if (!matched) return std::nullopt;
    charge(kStepBytes + key.size());
    byCase_.emplace(std::move(key), *matched);
    return matched->to;
}

std::optional<DiskFolders::Id> DiskFolders::folder(Id at, const std::vector<std::string>& parts, bool& noRoom,
                                                   bool& pastAllowance)
{
    std::optional<Id> here = at;
    for (const std::string& part : parts) {
        here = step(*here, part, false, noRoom, pastAllowance);
        if (!here) return std::nullopt;
    }
    return here;
}

DiskFolders::Found DiskFolders::find(Id at, const std::vector<std::string>& parts, bool exact)
{
    Found out;
    if (parts.empty()) return out;
    bool noRoom = false, pastAllowance = false;
    std::optional<Id> here = at;
    for (size_t i = 0; i + 1 < parts.size() && here; ++i) here = step(*here, parts[i], exact, noRoom, pastAllowance);
    const auto failed = [&]() {
        out.how = noRoom ? Probe::NoRoom : pastAllowance ? Probe::PastAllowance : Probe::Nothing;
        return out;
    };
    if (!here) return failed();
    const int fd = descriptor(*here, noRoom);
    if (fd < 0) return failed();
    qx::HeldFile::Opened how = qx::HeldFile::Opened::Missing;
    std::string entry = parts.back();
    ++openCalls;
    out.file = qx::HeldFile::open(fd, entry, how);
    if (how == qx::HeldFile::Opened::Missing && !exact) {
        if (const auto real = matchNoCase(*here, entry, noRoom, pastAllowance)) {
            const int again = descriptor(*here, noRoom);
            if (again >= 0) {
                entry = *real;
                ++openCalls;
                out.file = qx::HeldFile::open(again, entry, how);
            }
        }
    }
    out.folder = *here;
    out.entry = entry;
    switch (how) {
    case qx::HeldFile::Opened::File: out.how = Probe::Found; return out;
    case qx::HeldFile::Opened::NotRegular: out.how = Probe::NotRegular; return out;
    case qx::HeldFile::Opened::NoRoom: out.how = Probe::NoRoom; return out;
    case qx::HeldFile::Opened::NoProc: out.how = Probe::NoProc; return out;
    case qx::HeldFile::Opened::Missing: break;
    }
    return failed();
}

std::shared_ptr<const qx::HeldFile> DiskFolders::reopen(Id folder, const std::string& entry,
                                                        const std::pair<dev_t, ino_t>& file)
{
    bool noRoom = false;
    const int fd = descriptor(folder, noRoom);
    if (fd < 0) return nullptr;
    qx::HeldFile::Opened how = qx::HeldFile::Opened::Missing;
    ++openCalls;
    auto held = qx::HeldFile::open(fd, entry, how);
    if (!held || held->identity() != file) return nullptr;
    return held;
}

} // namespace qx
