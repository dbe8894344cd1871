// LumpTable: the (offset, length) table of a BSP file, every lump checked to lie inside the file.
#pragma once

#include "engine/core/Error.h"
#include "runtime/BinaryRecord.h"
#include "runtime/LoadBudget.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qx::levels {

class LumpTable {
public:
    // Reads `count` pairs from `r`'s position; a lump outside the file fails with error 62 for `method`.
    LumpTable(std::span<const uint8_t> file, rt::BinaryReader& r, int count, const char* method)
    {
        for (int i = 0; i < count; ++i) {
            const int64_t offset = r.readI32(), length = r.readI32();
            if (offset < 0 || length < 0 || uint64_t(offset) + uint64_t(length) > file.size())
                throw Error(QX_ERR_INPUT_PAST_END, method,
                            "lump " + std::to_string(i) + " (offset " + std::to_string(offset) + ", length " +
                                std::to_string(length) + ") lies outside the " + std::to_string(file.size()) +
                                "-byte file");
            lumps_.push_back(file.subspan(size_t(offset), size_t(length)));
        }
    }
    std::span<const uint8_t> lump(size_t l) const { return lumps_.at(l); }
    // The lump's bytes, charged to the running load as the copy the caller keeps.
    std::vector<uint8_t> copy(size_t l) const
    {
        const auto bytes = lump(l);
        rt::chargeLoad(bytes.size(), 1);
        return {bytes.begin(), bytes.end()};
    }
    // Whole records only: a partial record at the end of a lump is not read.
    size_t count(size_t l, size_t recordSize) const { return lumps_.at(l).size() / recordSize; }

    // The whole records of lump `l`, each read by readOne, charged to the running load: lumps may overlap,
    // so every lump's records count.
    template <typename T, typename ReadOne>
    std::vector<T> records(size_t l, size_t size, ReadOne readOne) const
    {
        const size_t n = count(l, size);
        rt::chargeLoad(n, sizeof(T));
        std::vector<T> out;
        out.reserve(n);
        rt::BinaryReader r(lump(l));
        for (size_t i = 0; i < n; ++i)
            out.push_back(readOne(r));
        return out;
    }

private:
    std::vector<std::span<const uint8_t>> lumps_;
};

} // namespace qx::levels
