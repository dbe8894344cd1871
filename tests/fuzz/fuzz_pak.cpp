// Fuzzes the PAK archive reader: opening, directory checks, its folders, and reading listed entries in memory
// (whole, as pictures, and by another case of their names).
#include "FuzzFreshEngine.h"

#include "engine/names/ClientFile.h"
#include "engine/core/EngineState.h"
#include "engine/names/PakArchive.h"
#include "runtime/TextCase.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// The archive file of the run, removed when the process ends.
struct ArchiveFile {
    std::string path;
    ArchiveFile()
    {
        const char* tmp = std::getenv("TMPDIR");
        path = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/fuzz-pak-XXXXXX";
        const int fd = ::mkstemp(path.data());
        if (fd >= 0) ::close(fd);
    }
    ~ArchiveFile() { ::unlink(path.c_str()); }
};

const std::string& archivePath()
{
    static const ArchiveFile file;
    return file.path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qxfuzz::freshEngine();
    qx::CoreState& core = qx::engineState().core;
    std::FILE* file = std::fopen(archivePath().c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    qx::PakArchive::open(archivePath());
    if (core.Pak.PakOpen) {
        const size_t count = std::min<size_t>(core.Pak.Archive->PakDirectory.size(), 16);
        std::string why;
        for (size_t i = 0; i < count; ++i) {
            const std::string name = core.Pak.Archive->PakDirectory[i].Name;
            (void)qx::readClientFile(name, 1u << 20, why);
            (void)qx::readClientImage(name, why);
            (void)qx::readClientFile(rt::upperCase(name), 1u << 20, why);
        }
        (void)qx::readClientFile("no such entry", 1u << 20, why);
    }
    qx::PakArchive::close();
    return 0;
}
