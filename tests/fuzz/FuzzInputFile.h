// Readers that take a path get each fuzz input through one file of the process, removed at exit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace qxfuzz {

class InputFile {
public:
    // A file in /tmp named after the target and the process, ending in `extension` (".wrl").
    InputFile(const char* target, const char* extension)
        : path_(std::string("/tmp/") + target + "_" + std::to_string(::getpid()) + extension)
    {
    }
    ~InputFile() { ::unlink(path_.c_str()); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    const std::string& path() const { return path_; }

    // Replaces the file's bytes with the input; false when it cannot be written whole.
    bool write(const uint8_t* data, size_t size) const
    {
        std::FILE* f = std::fopen(path_.c_str(), "wb");
        if (f == nullptr) return false;
        const bool ok = std::fwrite(data, 1, size, f) == size;
        return std::fclose(f) == 0 && ok;
    }

private:
    std::string path_;
};

} // namespace qxfuzz
