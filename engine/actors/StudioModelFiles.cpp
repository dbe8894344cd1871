// StudioModelFiles: each companion file read once per load, sized and charged before its buffer is made.
#include "engine/actors/StudioModelFiles.h"

#include "engine/core/QuillmarenGlobal.h"
#include "runtime/FileStart.h"
#include "runtime/LoadBudget.h"
#include "runtime/Paths.h"

#include <sys/stat.h>
#include <unistd.h>

namespace qx::StudioModelReader {

namespace {

// A companion file is bounded by its own size.
constexpr rt::ExpansionBound kCompanionBound{16, 8u << 20};

// Closes the descriptor and deletes the archive's expansion, however the read ends.
class OpenedFile {
public:
    OpenedFile(std::string name) : name_(std::move(name)) { QuillmarenGlobal::ExtractPakFile(name_); }
    ~OpenedFile()
    {
        if (fd_ >= 0) ::close(fd_);
        QuillmarenGlobal::DeletePakTempFile(name_);
    }
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;

    // Opens a regular file only; false when there is none.
    bool open(uint64_t& size, struct stat& st)
    {
        if (name_.empty()) return false;
        std::string why;
        fd_ = rt::openRegularFile(rt::mapPath(name_), size, why);
        return fd_ >= 0 && ::fstat(fd_, &st) == 0;
    }
    int fd() const { return fd_; }

private:
    std::string name_;
    int fd_ = -1;
};

} // namespace

StudioModelFiles::Bytes StudioModelFiles::read(const std::string& name, const std::string& format, uint64_t maxBytes)
{
    OpenedFile file(name);
    uint64_t size = 0;
    struct stat st{};
    if (!file.open(size, st)) return nullptr;
    const std::pair<uint64_t, uint64_t> key{uint64_t(st.st_dev), uint64_t(st.st_ino)};
    if (const auto seen = files_.find(key); seen != files_.end()) return seen->second;
    if (size > maxBytes) return nullptr;
    rt::LoadBudget budget(format, size, rt::LoadBudget::FileIdentity{key.first, key.second}, kCompanionBound);
    budget.charge(size + 1, 1);
    auto bytes = std::make_shared<std::vector<uint8_t>>(size_t(size) + 1, uint8_t(0));
    bool failed = false;
    const size_t done = rt::readUpTo(file.fd(), bytes->data(), size_t(size), failed);
    if (failed) return nullptr;
    // A file that shrank since it was sized keeps what it held, and its NUL.
    bytes->resize(done + 1);
    (*bytes)[done] = 0;
    files_.emplace(key, bytes);
    return bytes;
}

} // namespace qx::StudioModelReader
