// The start of a file read into memory that is not cleared first.
#include "runtime/FileStart.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rt {

namespace {

// Reads until `wanted` bytes, the end of the file or a failure, again after interruptions and short reads;
// `read(into, count, done)` reads once.
template <typename Read>
size_t readAll(const Read& read, uint8_t* into, size_t wanted, bool& failed)
{
    size_t done = 0;
    failed = false;
    while (done < wanted) {
        const ssize_t n = read(into + done, wanted - done, done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            failed = true;
            break;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

} // namespace

size_t readUpTo(int fd, uint8_t* into, size_t wanted, bool& failed)
{
    return readAll([fd](uint8_t* at, size_t count, size_t) { return ::read(fd, at, count); }, into, wanted, failed);
}

size_t readUpToAt(int fd, uint64_t offset, uint8_t* into, size_t wanted, bool& failed)
{
    return readAll([fd, offset](uint8_t* at, size_t count, size_t done) {
        return ::pread(fd, at, count, static_cast<off_t>(offset + done));
    }, into, wanted, failed);
}

int openRegularFile(const std::string& path, uint64_t& size, std::string& error)
{
    return openRegularFileAt(AT_FDCWD, path, size, error);
}

int openRegularFileAt(int folder, const std::string& path, uint64_t& size, std::string& error)
{
    struct stat st{};
    if (::fstatat(folder, path.c_str(), &st, 0) != 0) {
        error = std::strerror(errno);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        error = kNotAFile;
        return -1;
    }
    // Not blocking, should the name have become a FIFO since; the open file must be the one looked at.
    const int fd = ::openat(folder, path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        error = std::strerror(errno);
        return -1;
    }
    struct stat opened{};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != st.st_dev ||
        opened.st_ino != st.st_ino) {
        error = kNotAFile;
        ::close(fd);
        return -1;
    }
    size = static_cast<uint64_t>(opened.st_size);
    return fd;
}

std::optional<FileStart> FileStart::read(const std::string& path, uint64_t maxBytes, std::string& error)
{
    uint64_t fileSize = 0;
    const int fd = openRegularFile(path, fileSize, error);
    if (fd < 0) return std::nullopt;
    const auto wanted = static_cast<size_t>(std::min<uint64_t>(fileSize, maxBytes));
    FileStart file;
    file.fileSize_ = fileSize;
    // new[] of bytes leaves them as they are: the bytes past what the reads fill are never shown.
    file.data_.reset(new uint8_t[wanted]);
    bool failed = false;
    file.size_ = readUpTo(fd, file.data_.get(), wanted, failed);
    if (failed) {
        error = std::strerror(errno);
        ::close(fd);
        return std::nullopt;
    }
    ::close(fd);
    return file;
}

} // namespace rt
