// StudioModelFiles: the companion texture and sequence group files of one studio model load, each read once.
#pragma once

#include "engine/names/NamedRead.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qx::StudioModelReader {

// The files a studio model's load reads beside the model. Each name is looked up beside the model's own answer
// (findBeside: in its folder on disk, or in its folder inside the archive), or through the load's names in the
// folder of the model's path when there is no answer, and read from what it reached by readNamedFile (into one
// buffer with room for the NUL, on disk or in the archive alike), charged once;
// files are keyed by that answer's key: every name of one file shares its bytes, read once, and the file grows
// the load's bound once. The bytes are kept with a NUL after them. The names of one object are one load of names: each folder is listed at most once however many names
// are missing.
class StudioModelFiles {
public:
    using Bytes = std::shared_ptr<const std::vector<uint8_t>>;

    explicit StudioModelFiles(const NamedFile* model = nullptr);
    StudioModelFiles(const StudioModelFiles&) = delete;
    StudioModelFiles& operator=(const StudioModelFiles&) = delete;

    // The bytes of the file `name` (the companion's path beside the model's own path) names: null when
    // there is no such regular file or entry, it is larger than `maxBytes` or cannot be read. Throws
    // rt::FormatError when the load's bound refuses it.
    Bytes read(const std::string& name, const std::string& format, uint64_t maxBytes);

private:
    std::optional<NamedFile> model_;  // the model's own answer, when it has one
    std::optional<LoadNames> names_; // opened by the first read; the names' load while this object lives
    std::map<std::string, Bytes> files_;
};

} // namespace qx::StudioModelReader
