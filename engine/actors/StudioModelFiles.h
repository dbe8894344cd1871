// StudioModelFiles: the companion texture and sequence group files of one studio model load, each read once.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qx::StudioModelReader {

// The files a studio model's load reads beside the model, keyed by the file each name reaches (device and
// inode): every name of one file shares its bytes, read once, and the file grows the load's bound once.
// A file is sized before it is read and charged to the running load before its buffer is made; the bytes
// are read straight into the buffer that is kept, with a NUL after them.
class StudioModelFiles {
public:
    using Bytes = std::shared_ptr<const std::vector<uint8_t>>;

    // The bytes of the file `name` names (expanded from the open archive when it is not on disk): null when
    // there is no such regular file, it is larger than `maxBytes` or cannot be read. Throws rt::FormatError
    // when the load's bound refuses it.
    Bytes read(const std::string& name, const std::string& format, uint64_t maxBytes);

private:
    std::map<std::pair<uint64_t, uint64_t>, Bytes> files_;
};

} // namespace qx::StudioModelReader
