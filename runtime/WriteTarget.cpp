// WriteTarget: where a writer writes: a held folder and the name of one entry in it.
#include "runtime/WriteTarget.h"

#include "runtime/Paths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace rt {

WriteTarget::WriteTarget(int folder, std::string entry, std::string shown)
    : folder_(folder), entry_(std::move(entry)), shown_(std::move(shown))
{
}

WriteTarget WriteTarget::refused(std::string shown, std::string reason)
{
    WriteTarget out;
    out.shown_ = std::move(shown);
    out.reason_ = std::move(reason);
    return out;
}

std::string WriteTarget::why() const { return "cannot open " + shown_ + " for writing: " + reason_; }

// "a/b/c.txt" gives folder "a/b" and entry "c.txt"; "/x" gives "/" and "x"; "x" gives "." and "x";
// a trailing '/' leaves an empty entry.
WriteTarget WriteTarget::ofPath(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return refused(path, std::strerror(errno));
    return WriteTarget(fd, slash == std::string::npos ? path : path.substr(slash + 1), path);
}

WriteTarget::~WriteTarget() { reset(); }

WriteTarget::WriteTarget(WriteTarget&& other) noexcept
    : folder_(std::exchange(other.folder_, -1)), entry_(std::move(other.entry_)), shown_(std::move(other.shown_)),
      reason_(std::move(other.reason_))
{
}

// Without the self check, reset() would close the descriptor this object is about to take back
// from itself.
WriteTarget& WriteTarget::operator=(WriteTarget&& other) noexcept
{
    if (this != &other) {
        reset();
        folder_ = std::exchange(other.folder_, -1);
        entry_ = std::move(other.entry_);
        shown_ = std::move(other.shown_);
        reason_ = std::move(other.reason_);
    }
    return *this;
}

// Setting -1 after closing means a later reset or the destructor never closes the same descriptor
// twice.
void WriteTarget::reset()
{
    if (folder_ >= 0) ::close(folder_);
    folder_ = -1;
}

std::optional<std::vector<uint8_t>> WriteTarget::readExisting(uint64_t maxBytes, std::string& why) const
{
    if (!held()) return std::vector<uint8_t>{}; // the write says why
    struct stat st{};
    // Flags 0 follow a link at the entry, so a link to a regular file gives that file's bytes.
    if (::fstatat(folder_, entry_.c_str(), &st, 0) != 0) {
        // Nothing there, or a link that reaches nothing: the write makes the file.
        if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR) return std::vector<uint8_t>{};
        why = "cannot open " + shown_ + ": " + std::strerror(errno);
        return std::nullopt;
    }
    // A FIFO, device or folder is never opened here, so reading cannot block on one; the writer
    // gives the refusal.
    if (!S_ISREG(st.st_mode)) return std::vector<uint8_t>{};
    return readWholeFileAt(folder_, entry_, maxBytes, &why, shown_);
}

bool WriteTarget::createIfMissing() const
{
    if (!held()) return false;
    // With O_EXCL and O_NOFOLLOW, any existing name, even a dangling link, makes this fail, so
    // nothing is truncated or made through a link.
    const int fd = ::openat(folder_, entry_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

std::string notARegularFile(const std::string& shown) { return shown + " is not a regular file"; }

} // namespace rt
