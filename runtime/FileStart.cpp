// The start of a file read into memory that is not cleared first.
#include "runtime/FileStart.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rt {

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
    while (file.size_ < wanted) {
        const ssize_t n = ::read(fd, file.data_.get() + file.size_, wanted - file.size_);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = std::strerror(errno);
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        file.size_ += static_cast<size_t>(n);
    }
    ::close(fd);
    return file;
}

} // namespace rt
