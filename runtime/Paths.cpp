// Paths from Windows-style data, the program folder, the per-user folder, and atomic file writes.
#include "runtime/Paths.h"

#include "runtime/FileStart.h"
#include "runtime/TextCase.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace rt {

namespace fs = std::filesystem;

namespace {

std::string& programFolderOverride()
{
    static std::string folder;
    return folder;
}

bool exists(const std::string& path)
{
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0;
}

thread_local uint64_t listings = 0;

// Reads the entries of an open folder (not "." and ".."), one call per entry, until `take` returns true. The
// error that kept the folder from being read, or 0.
template <typename Take>
int listFolder(int folderFd, Take take)
{
    const int fd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != ".." && take(name)) break;
    }
    ::closedir(dir);
    return 0;
}

// An open descriptor of a folder, for walking a path one component at a time.
class FolderFd {
public:
    explicit FolderFd(const char* path) : fd_(::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC)) {}
    ~FolderFd() { reset(-1); }
    FolderFd(const FolderFd&) = delete;
    FolderFd& operator=(const FolderFd&) = delete;

    int get() const { return fd_; }
    // Moves into the sub-folder (a link is followed); false when it is none.
    bool enter(const std::string& name)
    {
        reset(::openat(fd_, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        return fd_ >= 0;
    }

private:
    void reset(int fd)
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    int fd_;
};

// Whether a name can name a file at all: no longer than a path, no component longer than a file name.
bool withinNameLimits(std::string_view path)
{
    if (path.size() >= PATH_MAX) return false;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (end - start > NAME_MAX) return false;
        start = end + 1;
    }
    return true;
}

std::string errnoText(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

} // namespace

std::string normalizeSeparators(std::string_view path)
{
    std::string out(path);
    std::replace(out.begin(), out.end(), '\\', '/');
    // A drive prefix names the current directory: "c:/x" and "c:x" are "x" here.
    const char letter = out.empty() ? '\0' : upperAscii(out[0]);
    if (out.size() >= 2 && letter >= 'A' && letter <= 'Z' && out[1] == ':') {
        out.erase(0, 2);
        while (!out.empty() && out[0] == '/') {
            out.erase(0, 1);
        }
        if (out.empty()) {
            out = ".";
        }
    }
    return out;
}

namespace {

// The entry of the open folder matching the name without regard to ASCII case: the byte-order first of the
// matches, whatever order the folder lists them in.
std::optional<std::string> matchNoCase(int folderFd, std::string_view name)
{
    std::optional<std::string> found;
    const int error = listFolder(folderFd, [&](std::string_view entry) {
        if (equalNoCase(entry, name) && (!found || entry < *found)) found = std::string(entry);
        return false;
    });
    if (error == 0) ++listings;
    return found;
}

} // namespace

std::string mapPath(std::string_view path)
{
    std::string out = normalizeSeparators(path);
    if (out.empty() || !withinNameLimits(out) || exists(out)) {
        return out;
    }
    // Walk the components from an open folder; where one is missing, take a case-insensitive match in it.
    const bool absolute = out[0] == '/';
    FolderFd folder(absolute ? "/" : ".");
    std::string built = absolute ? "/" : "";
    std::string previous; // the last component taken, entered when another follows
    size_t start = absolute ? 1 : 0;
    while (start <= out.size()) {
        size_t end = out.find('/', start);
        if (end == std::string::npos) {
            end = out.size();
        }
        const std::string_view part = std::string_view(out).substr(start, end - start);
        if (!part.empty()) {
            if (previous.empty() ? folder.get() < 0 : !folder.enter(previous)) {
                return out;
            }
            std::string entry(part);
            struct stat st{};
            if (::fstatat(folder.get(), entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && part != "." && part != "..") {
                if (auto found = matchNoCase(folder.get(), part)) {
                    entry = std::move(*found);
                } else {
                    return out; // No match: keep the caller's name so messages show what was asked for.
                }
            }
            built += entry;
            if (end < out.size()) {
                built += '/';
            }
            previous = std::move(entry);
        }
        start = end + 1;
    }
    return built;
}

namespace {

// Keeps the byte-order first of the names sharing one upper-case key.
void addEntry(FolderIndex& index, std::string_view entry)
{
    const auto [at, added] = index.emplace(upperCase(entry), std::string(entry));
    if (!added && entry < at->second) at->second = std::string(entry);
}

} // namespace

uint64_t indexedEntryBytes(std::string_view name)
{
    // The node holds the pair and two links beside it.
    return sizeof(FolderIndex::value_type) + 2 * sizeof(void*) + 2 * uint64_t(name.size());
}

namespace {

// Lists the folder's entries into `add` while what they cost fits `room`, which then loses that cost; `full`
// when one did not fit. The error that kept the folder from being read, or 0.
template <typename Add>
int listWithin(int folderFd, uint64_t& room, bool& full, Add add)
{
    uint64_t left = room;
    full = false;
    const int error = listFolder(folderFd, [&](std::string_view entry) {
        const uint64_t cost = indexedEntryBytes(entry);
        full = cost > left;
        if (!full) {
            left -= cost;
            add(entry);
        }
        return full;
    });
    if (!full && error == 0) room = left;
    return error;
}

} // namespace

std::optional<FolderIndex> indexFolder(int folderFd, uint64_t& room)
{
    FolderIndex index;
    bool full = false;
    const int error = listWithin(folderFd, room, full, [&](std::string_view entry) { addEntry(index, entry); });
    if (error == 0) ++listings;
    if (full) return std::nullopt;
    return index;
}

std::optional<std::vector<std::string>> listFolderNames(int folderFd, uint64_t& room, int& error)
{
    std::vector<std::string> names;
    bool full = false;
    error = listWithin(folderFd, room, full, [&](std::string_view entry) { names.emplace_back(entry); });
    if (full || error != 0) return std::nullopt;
    return names;
}

uint64_t folderListings()
{
    return listings;
}

std::string joinPath(std::string_view folder, std::string_view name)
{
    std::string out(folder);
    std::string n = normalizeSeparators(name);
    while (!n.empty() && n[0] == '/') {
        n.erase(0, 1);
    }
    if (!out.empty() && out.back() != '/') {
        out += '/';
    }
    return out + n;
}

std::string programFolder()
{
    if (!programFolderOverride().empty()) {
        return programFolderOverride();
    }
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return fs::current_path().string();
    }
    return exe.parent_path().string();
}

void setProgramFolder(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    programFolderOverride() = std::move(folder);
}

std::string userConfigFolder(std::string_view app)
{
    std::string base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg != '\0') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        base = std::string(home) + "/.config";
    } else {
        base = "/tmp";
    }
    return joinPath(base, app);
}

bool isWritableFolder(const std::string& folder) { return ::access(folder.c_str(), W_OK | X_OK) == 0; }

bool makeFolders(const std::string& folder)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    return fs::is_directory(folder, ec);
}

bool fileExists(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::vector<uint8_t>> readWholeFile(const std::string& path, uint64_t maxBytes, std::string* error)
{
    return readWholeFileAt(AT_FDCWD, path, maxBytes, error, path);
}

std::optional<std::vector<uint8_t>> readWholeFileAt(int folder, const std::string& name, uint64_t maxBytes,
                                                    std::string* error, const std::string& shown)
{
    uint64_t size = 0;
    std::string why;
    const int fd = openRegularFileAt(folder, name, size, why);
    if (fd < 0) {
        if (error) *error = why == kNotAFile ? notARegularFile(shown) : "cannot open " + shown + ": " + why;
        return std::nullopt;
    }
    if (size > maxBytes) {
        if (error) *error = shown + " is larger than " + std::to_string(maxBytes) + " bytes";
        ::close(fd);
        return std::nullopt;
    }
    std::vector<uint8_t> data(static_cast<size_t>(size));
    // A failed read keeps what came before it, as a short file does.
    bool failed = false;
    const size_t done = readUpTo(fd, data.data(), data.size(), failed);
    ::close(fd);
    data.resize(done);
    return data;
}

namespace {

std::string cannotOpen(const std::string& path) { return "cannot open " + path + " for writing"; }

// 0 when the file may be written, else the reason. A file the user made read-only (no write bit at
// all) is not written, even by a process that could.
int writeRefusal(int folder, const std::string& entry, const struct stat& st)
{
    if ((st.st_mode & 0222) == 0) return EACCES;
    return ::faccessat(folder, entry.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

// Six letters or digits that no other writer is likely to pick at the same moment.
std::string uniqueSuffix()
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    uint8_t bytes[6] = {};
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != ssize_t(sizeof bytes)) {
        thread_local uint64_t counter = 0;
        const uint64_t mixed = (uint64_t(::getpid()) << 32) ^ uint64_t(::clock()) ^ (++counter * 0x9E3779B97F4A7C15ull);
        for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = uint8_t(mixed >> (8 * i));
    }
    std::string out;
    for (const uint8_t b : bytes) out += kLetters[b % (sizeof kLetters - 1)];
    return out;
}

// The name ".<entry>.XXXXXX" for a temporary file beside the entry (the entry's part cut so that the whole name
// stays a file name); `make` makes it and answers like openat, as many times as names are taken.
template <typename Make>
int nameTemporary(const std::string& entry, std::string& name, Make make)
{
    const std::string stem = "." + entry.substr(0, std::min<size_t>(entry.size(), NAME_MAX - 8)) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = stem + uniqueSuffix();
        const int result = make(name);
        if (result >= 0 || errno != EEXIST) {
            if (result < 0) name.clear();
            return result;
        }
    }
    name.clear();
    return -1;
}

// A new file ".<entry>.XXXXXX" beside the entry, made by this call (never through a link), its name in `name`.
int openNamedTemporary(int folder, const std::string& entry, std::string& name, mode_t mode)
{
    return nameTemporary(entry, name, [folder, mode](const std::string& n) {
        return ::openat(folder, n.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    });
}

// A new file beside the entry, made by this call with `mode` as the system makes new files (less the umask).
// Where the file system can, it has no name until commit gives it one just before the rename, so an exit or a
// kill while it is written leaves nothing beside the entry; otherwise it is named from the start, its name in
// `name`. Readable, so that its bytes can still be copied into a named file when it cannot be given a name.
int openTemporary(int folder, const std::string& entry, std::string& name, mode_t mode)
{
    name.clear();
    const int anonymous = ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (anonymous >= 0) return anonymous;
    return openNamedTemporary(folder, entry, name, mode);
}

// Gives a nameless temporary file its name beside the entry: through /proc, else (a process that may) by its
// descriptor alone.
bool linkTemporary(int fd, int folder, const std::string& entry, std::string& name)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return nameTemporary(entry, name, [&](const std::string& n) {
               if (::linkat(AT_FDCWD, self.c_str(), folder, n.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
               if (errno == EEXIST) return -1;
               return ::linkat(fd, "", folder, n.c_str(), AT_EMPTY_PATH);
           }) == 0;
}

// The replacement takes the old file's owner and group where this process may set them, then its mode
// (after the owner: a change of owner clears the set-id bits).
void keepOwnerAndMode(int fd, const struct stat& old)
{
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
        [[maybe_unused]] const int groupOnly = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    }
    ::fchmod(fd, old.st_mode & 07777);
}

// Puts every byte of `data`, each piece by `put(bytes, count, done)` (write or pwrite), again after interruptions
// and short writes.
template <typename Put>
bool putAll(std::span<const uint8_t> data, Put put)
{
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = put(data.data() + done, data.size() - done, done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool writeAll(int fd, std::span<const uint8_t> data)
{
    return putAll(data, [fd](const uint8_t* bytes, size_t count, size_t) { return ::write(fd, bytes, count); });
}

bool writeAllAt(int fd, std::span<const uint8_t> data, off_t offset)
{
    return putAll(data, [fd, offset](const uint8_t* bytes, size_t count, size_t done) {
        return ::pwrite(fd, bytes, count, offset + static_cast<off_t>(done));
    });
}

// Copies the whole file behind `from` (whatever its position) to `to`.
bool copyWhole(int from, int to)
{
    std::vector<uint8_t> buffer(size_t(1) << 16);
    uint64_t offset = 0;
    for (;;) {
        bool failed = false;
        const size_t n = readUpToAt(from, offset, buffer.data(), buffer.size(), failed);
        if (failed) return false;
        if (n == 0) return true;
        if (!writeAll(to, std::span<const uint8_t>(buffer.data(), n))) return false;
        offset += n;
    }
}

// Reserves the room of the file's first `size` bytes without changing its length: false (errno) when the file
// system has not that room. A file system that reserves nothing (ext2, some network file systems) is let go
// on: the rewrite still proves the room by writing past the old end first.
bool reserveRoom(int fd, off_t size)
{
    if (size == 0) return true;
    int result = 0;
    do {
        result = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size);
    } while (result != 0 && errno == EINTR);
    return result == 0 || errno == EOPNOTSUPP || errno == ENOSYS;
}

// Rewrites the open file of `oldSize` bytes with `data` so that running out of room (a full disk, a file size
// limit) fails with the old file whole: the room is reserved, then the part past the old end is written and
// flushed (and cut off again should it not fit) before the first old byte is overwritten. False (errno) on failure.
bool rewriteInPlace(int fd, off_t oldSize, std::span<const uint8_t> data)
{
    const off_t newSize = static_cast<off_t>(data.size());
    if (!reserveRoom(fd, newSize)) return false;
    if (newSize > oldSize &&
        (!writeAllAt(fd, data.subspan(static_cast<size_t>(oldSize)), oldSize) || ::fsync(fd) != 0)) {
        const int reason = errno;
        [[maybe_unused]] const int cut = ::ftruncate(fd, oldSize);
        errno = reason;
        return false;
    }
    const size_t head = std::min(data.size(), static_cast<size_t>(oldSize));
    return writeAllAt(fd, data.first(head), 0) && (newSize >= oldSize || ::ftruncate(fd, newSize) == 0) &&
           ::fsync(fd) == 0;
}

// What a writer may replace: a regular file, or a link (the link itself, never what it reaches).
bool replaceable(mode_t mode) { return S_ISREG(mode) || S_ISLNK(mode); }

} // namespace

AtomicFile::AtomicFile(const std::string& path) : AtomicFile(WriteTarget::ofPath(path)) {}

AtomicFile::AtomicFile(WriteTarget target) : target_(std::move(target))
{
    if (!target_.held()) {
        error_ = target_.why();
        return;
    }
    const int folder = target_.folder();
    const std::string& entry = target_.entry();
    // What stands at the name itself: a FIFO, device, socket or folder is refused and never opened.
    struct stat at{};
    if (::fstatat(folder, entry.c_str(), &at, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) {
            error_ = errnoText(cannotOpen(target_.shown()));
            return;
        }
    } else if (!replaceable(at.st_mode)) {
        error_ = notARegularFile(target_.shown());
        return;
    }
    // The file replaced, whose permission bits the replacement keeps: the entry, or the regular file a link
    // at it reaches.
    struct stat old{};
    const bool replacing = ::fstatat(folder, entry.c_str(), &old, 0) == 0 && S_ISREG(old.st_mode);
    if (const int refusal = replacing ? writeRefusal(folder, entry, old) : 0; refusal != 0) {
        errno = refusal;
        error_ = errnoText(cannotOpen(target_.shown()));
        return;
    }
    // A new file is made as the system makes new files (0666 less the umask); a replacement stays private to its
    // owner until it takes the old file's mode.
    createMode_ = replacing ? 0600 : 0666;
    fd_ = openTemporary(folder, entry, tempName_, createMode_);
    if (fd_ < 0) {
        const int reason = errno;
        // A folder that refuses new files can still hold a file that may be rewritten in place (never a link).
        if (replacing && S_ISREG(at.st_mode) && (reason == EACCES || reason == EPERM)) {
            inPlace_ = true;
            return;
        }
        errno = reason;
        error_ = errnoText(cannotOpen(target_.shown()));
        return;
    }
    anonymous_ = tempName_.empty();
    if (replacing) replaced_ = old;
}

// After the data: a write by a process without the right to keep them clears the set-id bits.
void AtomicFile::keepModeOfTheReplaced()
{
    if (replaced_) keepOwnerAndMode(fd_, *replaced_);
}

// Gives the nameless temporary file its name. Where it cannot have one (no /proc, and no right to link a file by its
// descriptor), its bytes go into a named temporary file beside the entry, which stands for it from then on.
bool AtomicFile::giveTemporaryItsName()
{
    const int folder = target_.folder();
    if (linkTemporary(fd_, folder, target_.entry(), tempName_)) return true;
    const int named = openNamedTemporary(folder, target_.entry(), tempName_, createMode_);
    if (named < 0) return false;
    const bool copied = copyWhole(fd_, named);
    const int reason = errno;
    ::close(std::exchange(fd_, named));
    anonymous_ = false;
    if (!copied) {
        errno = reason;
        return false;
    }
    keepModeOfTheReplaced();
    return ::fsync(fd_) == 0;
}

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::discard()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!tempName_.empty()) {
        ::unlinkat(target_.folder(), tempName_.c_str(), 0);
        tempName_.clear();
    }
    inPlace_ = false;
    pending_.clear();
}

bool AtomicFile::write(std::string_view data)
{
    return write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
}

bool AtomicFile::write(std::span<const uint8_t> data)
{
    if (inPlace_) {
        // Held until commit, so an abandoned write leaves the file as it was.
        pending_.insert(pending_.end(), data.begin(), data.end());
        return true;
    }
    if (fd_ < 0) {
        if (error_.empty()) error_ = "file is not open";
        return false;
    }
    if (!writeAll(fd_, data)) {
        error_ = errnoText("cannot write " + target_.shown());
        discard();
        return false;
    }
    return true;
}

bool AtomicFile::commitInPlace()
{
    // Never through a link, never waiting on or writing into what was swapped in for the file since.
    const int fd = ::openat(target_.folder(), target_.entry().c_str(),
                            O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st{};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        error_ = notARegularFile(target_.shown());
        discard();
        return false;
    }
    if (fd < 0) {
        error_ = errno == ELOOP || errno == ENXIO ? notARegularFile(target_.shown())
                                                  : errnoText(cannotOpen(target_.shown()));
        discard();
        return false;
    }
    if (!rewriteInPlace(fd, st.st_size, pending_)) error_ = errnoText("cannot write " + target_.shown());
    if (::close(fd) != 0 && error_.empty()) error_ = errnoText("cannot write " + target_.shown());
    discard();
    return error_.empty();
}

bool AtomicFile::commit()
{
    if (inPlace_) {
        return commitInPlace();
    }
    if (fd_ < 0) {
        if (error_.empty()) error_ = "file is not open";
        return false;
    }
    keepModeOfTheReplaced();
    bool written = ::fsync(fd_) == 0 && (!anonymous_ || giveTemporaryItsName());
    const int fd = std::exchange(fd_, -1);
    written = ::close(fd) == 0 && written;
    if (!written) {
        error_ = errnoText("cannot write " + target_.shown());
        discard();
        return false;
    }
    // What was swapped in at the name since it was looked at is not replaced either.
    struct stat now{};
    if (::fstatat(target_.folder(), target_.entry().c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        !replaceable(now.st_mode)) {
        error_ = notARegularFile(target_.shown());
        discard();
        return false;
    }
    if (::renameat(target_.folder(), tempName_.c_str(), target_.folder(), target_.entry().c_str()) != 0) {
        error_ = errnoText("cannot replace " + target_.shown());
        discard();
        return false;
    }
    tempName_.clear();
    return true;
}

bool writeFileAtomically(WriteTarget target, std::span<const uint8_t> data, std::string* error)
{
    AtomicFile file(std::move(target));
    const bool ok = file.write(data) && file.commit();
    if (!ok && error) {
        *error = file.error();
    }
    return ok;
}

bool writeFileAtomically(WriteTarget target, std::string_view data, std::string* error)
{
    return writeFileAtomically(std::move(target),
                               std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data.data()), data.size()),
                               error);
}

bool writeFileAtomically(const std::string& path, std::span<const uint8_t> data, std::string* error)
{
    return writeFileAtomically(WriteTarget::ofPath(path), data, error);
}

bool writeFileAtomically(const std::string& path, std::string_view data, std::string* error)
{
    return writeFileAtomically(WriteTarget::ofPath(path), data, error);
}

} // namespace rt
