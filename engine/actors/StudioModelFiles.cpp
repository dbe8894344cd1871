// StudioModelFiles: each companion file found beside the model, read once per load and charged once.
#include "engine/actors/StudioModelFiles.h"

#include "runtime/FileStart.h"
#include "engine/names/HeldFile.h"
#include "runtime/LoadBudget.h"

namespace qx::StudioModelReader {

namespace {

// A companion file is bounded by its own size.
constexpr rt::ExpansionBound kCompanionBound{16, 8u << 20};

// The bytes of the file on disk with a NUL after them, charged before the buffer is made: read into that
// buffer through the answer's descriptor, so a large group file is held once.
StudioModelFiles::Bytes readDiskFile(const NamedFile& file, uint64_t maxBytes, rt::LoadBudget& budget)
{
    const uint64_t size = file.file->size();
    if (size > maxBytes) return nullptr;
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

// The archive entry read in memory (charged once, as it is read) with a NUL after it.
StudioModelFiles::Bytes readMemberFile(const NamedFile& file, uint64_t maxBytes)
{
    std::string why;
    auto bytes = readNamedFile(file, maxBytes, why);
    if (!bytes) return nullptr;
    bytes->push_back(0);
    return std::make_shared<const std::vector<uint8_t>>(std::move(*bytes));
}

} // namespace

StudioModelFiles::StudioModelFiles(const NamedFile* model)
{
    if (model != nullptr && model->found()) model_ = *model;
}

StudioModelFiles::Bytes StudioModelFiles::read(const std::string& name, const std::string& format, uint64_t maxBytes)
{
    // The name is the model's own path with another file name: that file is looked up beside the model.
    const size_t slash = name.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? "" : name.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
    if (!names_) names_.emplace();
    NamedFile found;
    if (model_) {
        found = findBeside(*model_, file);
    } else {
        const LoadNames here({folder});
        found = findNamedFile(file);
    }
    if (!found.found()) return nullptr;
    if (const auto seen = files_.find(found.key); seen != files_.end()) return seen->second;
    // The file grows the load's bound once, by its own bytes, and is charged once as it is read.
    rt::LoadBudget budget(format, found.file ? found.file->size() : 0, rt::LoadBudget::FileIdentity{found.key},
                          kCompanionBound);
    Bytes bytes = found.file ? readDiskFile(found, maxBytes, budget) : readMemberFile(found, maxBytes);
    if (bytes) files_.emplace(found.key, bytes);
    return bytes;
}

} // namespace qx::StudioModelReader
