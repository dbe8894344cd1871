// The start of a file read into memory that is not cleared first: the read fills every byte kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace rt {

// Reads up to `wanted` bytes from fd into `into`, again after interruptions and short reads, until the
// end of the file. Gives the bytes read; `failed` tells whether a read failed (errno holds why).
size_t readUpTo(int fd, uint8_t* into, size_t wanted, bool& failed);

// The same from `offset` with pread, whatever the descriptor's position (which is left as it was).
size_t readUpToAt(int fd, uint64_t offset, uint8_t* into, size_t wanted, bool& failed);

// What openRegularFile says of a path that names no regular file (a folder, a FIFO, a device).
inline constexpr const char* kNotAFile = "it is not a file";

// Opens a regular file for reading and gives its descriptor and size. A path that names anything else is
// never opened (opening a FIFO waits for a writer, a device may act on being opened): -1, with error
// kNotAFile, or the system's text when the file cannot be reached.
int openRegularFile(const std::string& path, uint64_t& size, std::string& error);
// The same for a path relative to an open folder (a link at the path is followed, as it is by openRegularFile).
int openRegularFileAt(int folder, const std::string& path, uint64_t& size, std::string& error);

class FileStart {
public:
    std::span<const uint8_t> bytes() const { return {data_.get(), size_}; }
    size_t size() const { return size_; }
    // The whole file's size when it was read.
    uint64_t fileSize() const { return fileSize_; }

    // Up to maxBytes from the start of the regular file at path, with as many read calls as the system
    // needs; a shorter file gives what it holds. Nothing when the file cannot be opened or read (error: the
    // system's text) or is no regular file (error: kNotAFile; such a file is not opened).
    static std::optional<FileStart> read(const std::string& path, uint64_t maxBytes, std::string& error);

private:
    std::unique_ptr<uint8_t[]> data_;
    size_t size_ = 0;
    uint64_t fileSize_ = 0;
};

} // namespace rt
