// The start of a file read into memory that is not cleared first.
#include "runtime/FileStart.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rt {

size_t readUpTo(int fd, uint8_t* into, size_t wanted, bool& failed)
{
    size_t done = 0;
    failed = false;
    while (done < wanted) {
        const ssize_t n = ::read(fd, into + done, wanted - done);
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

std::optional<FileStart> FileStart::read(const std::string& path, uint64_t maxBytes, std::string& error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "it is not a file";
        ::close(fd);
        return std::nullopt;
    }
    const auto wanted = static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(st.st_size), maxBytes));
    FileStart file;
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
