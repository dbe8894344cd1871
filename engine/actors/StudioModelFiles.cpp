// StudioModelFiles: each companion file found beside the model, read once per load and charged once.
#include "engine/actors/StudioModelFiles.h"

#include "runtime/LoadBudget.h"

namespace qx::StudioModelReader {

namespace {

// A companion file is bounded by its own size.
constexpr rt::ExpansionBound kCompanionBound{16, 8u << 20};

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
    NamedRead how = NamedRead::whole(maxBytes);
    how.nul = true;
    how.format = format;
    how.bound = kCompanionBound;
    std::string why;
    auto read = readNamedFile(found, how, why);
    if (!read) return nullptr;
    Bytes bytes = std::make_shared<const std::vector<uint8_t>>(std::move(*read));
    files_.emplace(found.key, bytes);
    return bytes;
}

} // namespace qx::StudioModelReader
