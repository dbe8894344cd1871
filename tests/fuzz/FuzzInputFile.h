// The readers under fuzzing open files, so each input goes through one file of the process, removed at exit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace qxfuzz {

struct InputFile {
    explicit InputFile(const std::string& extension)
        : path("/tmp/fuzz_input_" + std::to_string(::getpid()) + "." + extension)
    {
    }
    // The file `name` in `folder` (a folder of this process alone).
    InputFile(const std::string& folder, const std::string& name) : path(folder + "/" + name) {}
    ~InputFile() { ::unlink(path.c_str()); }

    // Writes the input; false when it could not be written whole.
    bool write(const uint8_t* data, size_t size) const
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) return false;
        const bool ok = std::fwrite(data, 1, size, f) == size;
        return std::fclose(f) == 0 && ok;
    }

    std::string path;
};

} // namespace qxfuzz
