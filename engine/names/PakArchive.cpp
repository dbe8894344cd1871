// The read-only PAK archive: opening and closing it, and finding and reading its entries for the loaders.
#include "engine/names/PakArchive.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/names/HeldFile.h"
#include "engine/names/LoadNames.h"
#include "engine/names/NameRule.h"
#include "engine/platform/image/DecodeLimits.h"
#include "engine/core/QuillmarenGlobal.h"
#include "runtime/LoadBudget.h"
#include "runtime/TextCase.h"
#include "runtime/Paths.h"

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

// An entry's name as the names rule normalises it, in parts (an entry's name is never a path on disk: one from
// the root is a name inside the archive); nothing for a name that climbs out or names nothing, which no name
// reaches.
std::optional<std::vector<std::string>> normalised(const std::string& name)
{
    const RuledName ruled = ruleName(name, NameOrigin::Client);
    if (!ruled.named() || ruled.lookups.front().parts.front() == "..") return std::nullopt;
    return ruled.lookups.front().parts;
}

// Reads header and directory of an open file into the archive; its whole entries in the directory. Throws Failure.
int32_t readArchive(PakOpened& pak, int fd, int64_t fileSize)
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
    const int32_t kept = std::min(count, kMaxEntries);
    rt::LoadBudget budget("PAK archive", uint64_t(fileSize), kPakBound);
    budget.charge(uint64_t(kept), sizeof(PakEntry) + kNameSize);
    std::vector<PakEntry> directory;
    directory.reserve(static_cast<size_t>(kept));
    PakFolders folders;
    for (int32_t i = 0; i < kept; ++i) {
        directory.push_back(readEntry(fd, int64_t{header.DirectoryOffset} + int64_t{i} * kEntrySize));
        const std::optional<std::vector<std::string>> parts = normalised(directory.back().Name);
        if (!parts) continue;
        // What the folders keep of a name is charged before they keep it.
        budget.charge(1, folders.costOf(*parts));
        folders.add(*parts, i);
    }
    pak.Header = header;
    pak.PakDirectory = std::move(directory);
    pak.Folders = std::move(folders);
    pak.Unsure = changedWithinASecond(pak.Changed) ? unsureMark() : std::string();
    return count;
}

// Whether the archive's file is still the one indexed: its identity, size and times as they were at open.
bool sameFile(const PakOpened& pak)
{
    struct stat st{};
    if (::fstat(pak.File.fd(), &st) != 0) return false;
    return uint64_t(st.st_dev) == pak.Device && uint64_t(st.st_ino) == pak.Inode && int64_t(st.st_size) == pak.FileSize &&
           nanoseconds(st.st_mtim) == pak.Modified && nanoseconds(st.st_ctim) == pak.Changed;
}

// Whether the header and the entry's directory record still say what they said at open (an archive indexed
// within a second of its change time may have changed since with the same times, on a file system of whole
// seconds).
bool sameRecord(const PakOpened& pak, size_t index)
{
    try {
        unsigned char raw[kHeaderSize];
        readAt(pak.File.fd(), 0, raw, sizeof raw);
        if (std::memcmp(raw, pak.Header.Magic, 4) != 0 || readInt32(raw + 4) != pak.Header.DirectoryOffset ||
            readInt32(raw + 8) != pak.Header.DirectoryLength)
            return false;
        const PakEntry now = readEntry(pak.File.fd(), int64_t{pak.Header.DirectoryOffset} + int64_t(index) * kEntrySize);
        const PakEntry& then = pak.PakDirectory[index];
        return now.Name == then.Name && now.Position == then.Position && now.Length == then.Length;
    } catch (const Failure&) {
        return false;
    }
}

// The archive: its device, inode, size and times (a rewritten or recreated archive is another).
std::string archiveKey(const PakOpened& pak)
{
    return "pak:" + std::to_string(pak.Device) + ":" + std::to_string(pak.Inode) + ":" + std::to_string(pak.FileSize) +
           ":" + std::to_string(pak.Modified) + ":" + std::to_string(pak.Changed);
}

// The entry's offset and length in the archive.
std::string stretchKey(const PakEntry& entry)
{
    return "@" + std::to_string(entry.Position) + "+" + std::to_string(entry.Length);
}

// The archive and the entry (its place, offset and length).
std::string keyOf(const PakOpened& pak, const PakEntry& entry)
{
    return archiveKey(pak) + "#" + std::to_string(&entry - pak.PakDirectory.data()) + stretchKey(entry) + pak.Unsure;
}

constexpr const char* kRewritten = "the archive changed since it was opened";

// The archive is read no more until it is opened again; said once.
void refuseRewritten(PakOpened& pak)
{
    if (pak.Rewritten) return;
    pak.Rewritten = true;
    WriteLog("PAK MANAGER : Pak " + pak.PakFileName +
             " changed since it was opened : nothing is read from it until it is opened again");
}

// A failed open: its line logged, and no archive left open.
void dropArchive(PakState& pak, const std::string& description)
{
    WriteLog("PAK MANAGER : Error loading PAK files " + description);
    pak.Archive.reset();
    pak.PakOpen = false;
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
        auto archive = std::make_shared<PakOpened>();
        archive->File.reset(fd);
        struct stat st{};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) throw notFound;
        archive->FileSize = st.st_size;
        archive->Device = uint64_t(st.st_dev);
        archive->Inode = uint64_t(st.st_ino);
        archive->Modified = nanoseconds(st.st_mtim);
        archive->Changed = nanoseconds(st.st_ctim);
        archive->PakFileName = fileName;
        pak.PakFileCount = readArchive(*archive, fd, archive->FileSize);
        pak.Archive = std::move(archive);
        pak.PakFileName = fileName;
        pak.PakOpen = true;
        WriteLog("PAK MANAGER : Pak " + fileName + " opened : " + std::to_string(pak.PakFileCount) +
                 " files listed");
        if (pak.PakFileCount > kMaxEntries)
            WriteLog("PAK MANAGER : Pak " + fileName + " : only its first " + std::to_string(kMaxEntries) +
                     " files can be found");
    } catch (const Failure& failure) {
        dropArchive(pak, failure.description);
    } catch (const std::exception& e) {
        dropArchive(pak, e.what());
    }
}

void close()
{
    PakState& pak = engineState().core.Pak;
    if (!pak.PakOpen) return;
    WriteLog("PAK MANAGER : Pak Closed.");
    pak.PakOpen = false;
    // The file closes here unless a running load still reads from it; it closes when that load ends.
    pak.Archive.reset();
}

std::shared_ptr<PakOpened> opened()
{
    const PakState& pak = engineState().core.Pak;
    return pak.PakOpen ? pak.Archive : nullptr;
}

std::string memberKey(const PakOpened& pak, int32_t index)
{
    if (index < 0 || size_t(index) >= pak.PakDirectory.size()) return std::string();
    return keyOf(pak, pak.PakDirectory[size_t(index)]);
}

std::string memberBytesKey(const PakOpened& pak, int32_t index)
{
    if (index < 0 || size_t(index) >= pak.PakDirectory.size()) return std::string();
    return archiveKey(pak) + stretchKey(pak.PakDirectory[size_t(index)]) + pak.Unsure;
}

std::string memberName(const PakOpened& pak, int32_t index)
{
    if (index < 0 || size_t(index) >= pak.PakDirectory.size()) return std::string();
    return pak.PakDirectory[size_t(index)].Name;
}

bool unchanged(PakOpened& pak, std::string& error)
{
    if (!sameFile(pak)) refuseRewritten(pak);
    if (pak.Rewritten) error = kRewritten;
    return !pak.Rewritten;
}

std::optional<MemberRange> memberRange(PakOpened& pak, int32_t index, const std::string& key, std::string& error)
{
    if (index < 0 || size_t(index) >= pak.PakDirectory.size() || keyOf(pak, pak.PakDirectory[size_t(index)]) != key) {
        error = image::kFileNotFound;
        return std::nullopt;
    }
    const PakEntry& entry = pak.PakDirectory[size_t(index)];
    try {
        checkRange(entry.Position, entry.Length, pak.FileSize);
    } catch (const Failure& failure) {
        error = failure.description;
        return std::nullopt;
    }
    if (!unchanged(pak, error)) return std::nullopt;
    if (!pak.Unsure.empty() && !sameRecord(pak, size_t(index))) {
        refuseRewritten(pak);
        error = kRewritten;
        return std::nullopt;
    }
    return MemberRange{pak.File.fd(), uint64_t(entry.Position), uint64_t(entry.Length)};
}

} // namespace qx::PakArchive
