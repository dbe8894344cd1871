// The read-only PAK archive: opening and closing it, and finding and reading its entries for the loaders.
#include "engine/names/PakArchive.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/names/HeldFile.h"
#include "engine/names/LoadNames.h"
#include "engine/names/NameRule.h"
#include "engine/core/QuillmarenGlobal.h"
#include "runtime/LoadBudget.h"
#include "runtime/TextCase.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qx::PakArchive {

namespace {

using QuillmarenGlobal::WriteLog;

constexpr int32_t kHeaderSize = 12;
constexpr int32_t kEntrySize = 64;
constexpr int32_t kNameSize = 56;
constexpr int32_t kMaxEntries = 4097;
// What opening an archive may build for each byte of it: a 64-byte directory entry is kept in about 80
// (its record and its name) and indexed in about 130 more; an entry expanded is a copy of its own bytes.
constexpr rt::ExpansionBound kPakBound{2, uint64_t(1) << 20};
// What the index keeps of one entry: its upper-cased name and the map's node.
constexpr uint64_t kIndexNodeBytes = sizeof(std::string) + kNameSize + sizeof(size_t) + 4 * sizeof(void*);

// A failure of one step: the error's number and description, as the log shows them.
struct Failure {
    int32_t number;
    std::string description;
};

int32_t readInt32(const unsigned char* p)
{
    const uint32_t v = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                       (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    return static_cast<int32_t>(v);
}

// Reads exactly size bytes at offset, or fails.
void readAt(int fd, int64_t offset, void* buffer, size_t size)
{
    auto* out = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, out + done, size - done, static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw Failure{QX_ERR_INPUT_PAST_END, "Input past end of file"};
        done += static_cast<size_t>(n);
    }
}

std::string trimBlanks(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Checks that a range of the file lies inside it.
void checkRange(int64_t offset, int64_t length, int64_t fileSize)
{
    if (offset < 0 || length < 0) throw Failure{QX_ERR_BAD_RECORD_NUMBER, "Bad record number"};
    if (offset + length > fileSize) throw Failure{QX_ERR_INPUT_PAST_END, "Input past end of file"};
}

PakEntry readEntry(int fd, int64_t offset)
{
    unsigned char raw[kEntrySize];
    readAt(fd, offset, raw, sizeof raw);
    const void* nul = std::memchr(raw, 0, kNameSize);
    if (nul == nullptr) throw Failure{QX_ERR_BAD_FILE_NAME, "Bad file name"};
    const size_t nameLength = static_cast<size_t>(static_cast<const unsigned char*>(nul) - raw);
    PakEntry entry;
    entry.Name = trimBlanks(std::string(reinterpret_cast<const char*>(raw), nameLength));
    entry.Position = readInt32(raw + kNameSize);
    entry.Length = readInt32(raw + kNameSize + 4);
    return entry;
}

// An entry's name as the names rule normalises it (an entry's name is never a path on disk: one from the
// root is a name inside the archive); nothing for a name that climbs out or names nothing, which no name
// reaches.
std::optional<std::string> normalised(const std::string& name)
{
    const RuledName ruled = ruleName(name, NameOrigin::Client);
    if (!ruled.named() || ruled.lookups.front().parts.front() == "..") return std::nullopt;
    NameLookup inside = ruled.lookups.front();
    inside.fromRoot = false;
    return inside.path();
}

// Reads header and directory of an open file into the state; throws Failure.
void readArchive(PakState& pak, int fd, int64_t fileSize)
{
    if (fileSize < kHeaderSize) throw Failure{QX_ERR_INPUT_PAST_END, "Input past end of file"};
    unsigned char raw[kHeaderSize];
    readAt(fd, 0, raw, sizeof raw);
    PakHeader header;
    std::memcpy(header.Magic, raw, 4);
    header.DirectoryOffset = readInt32(raw + 4);
    header.DirectoryLength = readInt32(raw + 8);
    // The directory must lie inside the file before anything is allocated for it.
    checkRange(header.DirectoryOffset, header.DirectoryLength, fileSize);
    const int32_t count = header.DirectoryLength / kEntrySize;
    rt::LoadBudget budget("PAK archive", uint64_t(fileSize), kPakBound);
    budget.charge(uint64_t(std::min(count, kMaxEntries)), sizeof(PakEntry) + kNameSize + kIndexNodeBytes);
    std::vector<PakEntry> directory;
    directory.reserve(static_cast<size_t>(std::min(count, kMaxEntries)));
    std::unordered_map<std::string, size_t> exact, index;
    for (int32_t i = 0; i < std::min(count, kMaxEntries); ++i) {
        directory.push_back(readEntry(fd, int64_t{header.DirectoryOffset} + int64_t{i} * kEntrySize));
        const std::optional<std::string> name = normalised(directory.back().Name);
        if (!name) continue;
        // The first entry of a name is the one found; among names equal but for case, the byte-order first.
        exact.emplace(*name, directory.size() - 1);
        const auto [at, added] = index.emplace(rt::upperCase(*name), directory.size() - 1);
        if (!added && *name < normalised(directory[at->second].Name).value_or(*name)) at->second = directory.size() - 1;
    }
    pak.Header = header;
    pak.PakDirectory = std::move(directory);
    pak.PakExact = std::move(exact);
    pak.PakIndex = std::move(index);
    pak.PakFileCount = count;
}

// The entry of a normalised name.
const PakEntry* findEntry(const PakState& pak, const std::string& spelt, bool exactOnly = false)
{
    auto found = pak.PakExact.find(spelt);
    if (found == pak.PakExact.end() && !exactOnly) {
        found = pak.PakIndex.find(rt::upperCase(spelt));
        if (found == pak.PakIndex.end()) return nullptr;
    } else if (found == pak.PakExact.end()) {
        return nullptr;
    }
    if (found->second >= pak.PakDirectory.size()) return nullptr;
    return &pak.PakDirectory[found->second];
}

// The archive (its device, inode, size and times: a rewritten or recreated archive is another) and the entry
// (its place, offset and length).
std::string keyOf(const PakState& pak, const PakEntry& entry)
{
    return "pak:" + std::to_string(pak.Device) + ":" + std::to_string(pak.Inode) + ":" + std::to_string(pak.FileSize) +
           ":" + std::to_string(pak.Modified) + ":" + std::to_string(pak.Changed) + "#" +
           std::to_string(&entry - pak.PakDirectory.data()) + "@" + std::to_string(entry.Position) + "+" +
           std::to_string(entry.Length);
}

} // namespace

void open(const std::string& fileName)
{
    PakState& pak = engineState().core.Pak;
    if (pak.PakOpen) {
        WriteLog("PAK MANAGER : Error loading PAK files ");
        close();
        pak.PakOpen = false;
        return;
    }
    try {
        // The archive is a client's file on disk, found by the names rule (never inside an archive): what is no
        // regular file is never opened. The archive is read through the descriptor the door opened.
        const NamedFile answer = findClientFile(fileName);
        const std::shared_ptr<const HeldFile> held = answer.inArchive() ? nullptr : namedFileHeld(answer);
        // The name is in the description: the log line is all a client hears of a failed open.
        if (answer.status == NamedFile::Status::Refused)
            throw Failure{QX_ERR_PATH_ACCESS, fileName + " " + answer.why};
        const Failure notFound{QX_ERR_FILE_NOT_FOUND, "File not found : " + fileName};
        if (!held) throw notFound;
        const int fd = ::fcntl(held->fd(), F_DUPFD_CLOEXEC, 0);
        if (fd < 0) throw Failure{QX_ERR_PATH_ACCESS, fileName + " cannot be opened (too many files open)"};
        pak.File.reset(fd);
        struct stat st{};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) throw notFound;
        pak.FileSize = st.st_size;
        pak.Device = uint64_t(st.st_dev);
        pak.Inode = uint64_t(st.st_ino);
        pak.Modified = int64_t(st.st_mtim.tv_sec) * 1000000000 + int64_t(st.st_mtim.tv_nsec);
        pak.Changed = int64_t(st.st_ctim.tv_sec) * 1000000000 + int64_t(st.st_ctim.tv_nsec);
        readArchive(pak, fd, pak.FileSize);
        pak.PakFileName = fileName;
        pak.PakOpen = true;
        WriteLog("PAK MANAGER : Pak " + fileName + " opened : " + std::to_string(pak.PakFileCount) +
                 " files listed");
    } catch (const Failure& failure) {
        WriteLog("PAK MANAGER : Error loading PAK files " + failure.description);
        pak.File.reset();
        pak.PakDirectory.clear();
        pak.PakExact.clear();
        pak.PakIndex.clear();
        pak.PakOpen = false;
    } catch (const std::exception& e) {
        WriteLog("PAK MANAGER : Error loading PAK files " + std::string(e.what()));
        pak.File.reset();
        pak.PakDirectory.clear();
        pak.PakExact.clear();
        pak.PakIndex.clear();
        pak.PakOpen = false;
    }
}

void close()
{
    PakState& pak = engineState().core.Pak;
    if (!pak.PakOpen) return;
    WriteLog("PAK MANAGER : Pak Closed.");
    pak.PakOpen = false;
    pak.File.reset();
}

std::optional<Member> findMember(const std::string& name, bool exactOnly)
{
    const PakState& pak = engineState().core.Pak;
    if (!pak.PakOpen) return std::nullopt;
    const PakEntry* entry = findEntry(pak, name, exactOnly);
    if (entry == nullptr) return std::nullopt;
    return Member{int32_t(entry - pak.PakDirectory.data()), entry->Name, keyOf(pak, *entry)};
}

std::optional<std::vector<uint8_t>> readMember(const std::string& key, uint64_t maxBytes, std::string& error, bool charge)
{
    PakState& pak = engineState().core.Pak;
    const size_t hash = key.rfind('#'), at = key.rfind('@');
    size_t index = pak.PakDirectory.size();
    if (pak.PakOpen && hash != std::string::npos && at != std::string::npos && hash + 1 < at && at - hash < 12 &&
        key.find_first_not_of("0123456789", hash + 1) == at)
        index = size_t(std::stoull(key.substr(hash + 1, at - hash - 1)));
    if (index >= pak.PakDirectory.size() || keyOf(pak, pak.PakDirectory[index]) != key) {
        error = "file not found";
        return std::nullopt;
    }
    const PakEntry& entry = pak.PakDirectory[index];
    try {
        checkRange(entry.Position, entry.Length, pak.FileSize);
    } catch (const Failure& failure) {
        error = failure.description;
        return std::nullopt;
    }
    if (uint64_t(entry.Length) > maxBytes) {
        error = "file too large";
        return std::nullopt;
    }
    // The member's bytes are part of the load that named it, as a file of its own would be.
    if (charge) {
        rt::LoadBudget budget("PAK archive", uint64_t(entry.Length), kPakBound);
        budget.charge(uint64_t(entry.Length), 1);
    }
    std::vector<uint8_t> bytes(size_t(entry.Length));
    try {
        readAt(pak.File.fd(), entry.Position, bytes.data(), bytes.size());
    } catch (const Failure& failure) {
        error = failure.description;
        return std::nullopt;
    }
    return bytes;
}

} // namespace qx::PakArchive
