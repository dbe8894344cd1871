// A PAK archive's bytes made in memory: the header, each entry's data, then the directory.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace qxtest {

// The archive of the entries (name, data), in the order given.
inline std::string pakBytes(const std::vector<std::pair<std::string, std::string>>& entries)
{
    const auto put = [](std::string& out, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
    };
    std::string out(12, '\0');
    std::memcpy(out.data(), "PACK", 4);
    std::vector<uint32_t> positions;
    for (const auto& [name, data] : entries) {
        positions.push_back(uint32_t(out.size()));
        out += data;
    }
    const auto directory = uint32_t(out.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        std::string record(64, '\0');
        std::memcpy(record.data(), entries[i].first.data(), std::min<size_t>(entries[i].first.size(), 55));
        put(record, 56, positions[i]);
        put(record, 60, uint32_t(entries[i].second.size()));
        out += record;
    }
    put(out, 4, directory);
    put(out, 8, uint32_t(out.size()) - directory);
    return out;
}

// The archive of the entries, with one directory record more, named `alias`, for the bytes of the first entry.
inline std::string pakBytesWithAlias(const std::vector<std::pair<std::string, std::string>>& entries,
                                     const std::string& alias)
{
    std::vector<std::pair<std::string, std::string>> all = entries;
    all.emplace_back(alias, entries.front().second);
    std::string out = pakBytes(all);
    size_t directory = 0;
    for (size_t i = 0; i < 4; ++i) directory |= size_t(uint8_t(out[4 + i])) << (8 * i);
    // The last record takes the first one's offset and length.
    std::copy_n(out.begin() + std::ptrdiff_t(directory + 56), 8,
                out.begin() + std::ptrdiff_t(directory + 64 * entries.size() + 56));
    return out;
}

} // namespace qxtest
