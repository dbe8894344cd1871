// Checked sections of the Quake model files: a run of records at an offset, indices and fixed names.
#pragma once

#include "runtime/BinaryRecord.h"
#include "runtime/Errors.h"

#include <cstdint>
#include <string>

namespace qx::QuakeSections {

// Seeks to `offset` (from `base`) and checks that `count` records of `recordSize` bytes lie there.
inline void seekSection(rt::BinaryReader& in, int64_t offset, int64_t count, int64_t recordSize, const char* what,
                        int64_t base = 0)
{
    if (offset < 0 || count < 0 || recordSize <= 0 || base + offset < 0 || uint64_t(base + offset) > in.size()) {
        throw rt::FormatError(std::string("bad offset or count of the ") + what);
    }
    in.seek(size_t(base + offset));
    in.requireRecords(uint64_t(count), uint64_t(recordSize));
}

inline void checkIndex(int64_t index, int64_t count, const char* what)
{
    if (index < 0 || index >= count) {
        throw rt::FormatError(std::string(what) + " index " + std::to_string(index) + " out of range");
    }
}

// The text before the first NUL of a fixed-length field (the whole field when it has none).
inline std::string cutAtNul(const std::string& field)
{
    return field.substr(0, field.find('\0'));
}

} // namespace qx::QuakeSections
