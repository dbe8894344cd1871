// StudioModelFiles: each companion file read once per load, sized and charged before its buffer is made.
#include "engine/actors/StudioModelFiles.h"

#include "engine/core/PakArchive.h"
#include "runtime/FileStart.h"
#include "runtime/HeldFile.h"
#include "runtime/LoadBudget.h"

#include <cerrno>
#include <unistd.h>

namespace qx::StudioModelReader {

namespace {

// A companion file is bounded by its own size.
constexpr rt::ExpansionBound kCompanionBound{16, 8u << 20};

// The bytes of the file on disk with a NUL after them, charged before the buffer is made.
StudioModelFiles::Bytes readDiskFile(const NamedFile& file, rt::LoadBudget& budget)
{
    const uint64_t size = file.file->size();
    budget.charge(size + 1, 1);
    auto bytes = std::make_shared<std::vector<uint8_t>>(size_t(size) + 1, uint8_t(0));
    bool failed = false;
    const size_t done = rt::readUpToAt(file.file->fd(), 0, bytes->data(), size_t(size), failed);
    if (failed) return nullptr;
    // A file that shrank since it was sized keeps what it held, and its NUL.
    bytes->resize(done + 1);
    (*bytes)[done] = 0;
    return bytes;
}

// The archive entry's bytes (charged by the archive as they are read) with a NUL after them.
StudioModelFiles::Bytes readMemberFile(const NamedFile& file, uint64_t maxBytes, rt::LoadBudget& budget)
{
    std::string why;
    auto bytes = PakArchive::readMember(file.key, maxBytes, why);
    if (!bytes) return nullptr;
    budget.charge(bytes->size() + 1, 1);
    bytes->push_back(0);
    return std::make_shared<const std::vector<uint8_t>>(std::move(*bytes));
}

} // namespace

StudioModelFiles::Bytes StudioModelFiles::read(const std::string& name, const std::string& format, uint64_t maxBytes)
{
    // The name is the model's own path with another file name: that file is looked up in the model's folder.
    const size_t slash = name.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? "" : name.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
    if (!names_) names_.emplace();
    NamedFile found;
    {
        const LoadNames here({folder});
        found = findNamedFile(file);
    }
    if (!found.found()) return nullptr;
    if (const auto seen = files_.find(found.key); seen != files_.end()) return seen->second;
    const uint64_t size = found.file ? found.file->size() : 0;
    if (size > maxBytes) return nullptr;
    rt::LoadBudget budget(format, size, rt::LoadBudget::FileIdentity{found.key}, kCompanionBound);
    Bytes bytes = found.file ? readDiskFile(found, budget) : readMemberFile(found, maxBytes, budget);
    if (bytes) files_.emplace(found.key, bytes);
    return bytes;
}

} // namespace qx::StudioModelReader
