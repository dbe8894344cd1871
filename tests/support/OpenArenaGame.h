// An OpenArena level of the sample data as a client's game folder holds it: the map and the textures its
// surfaces name, unpacked from the game's pk3 archives (the engine reads PAK archives, not these).
#pragma once

#include "tests/support/LowerCase.h"
#include "tests/support/ZipFiles.h"

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace qxtest {

inline std::string openArenaFolder()
{
    const char* root = std::getenv("QX_SAMPLE_DATA");
    const char* home = std::getenv("HOME");
    const std::string base = root && *root ? root : std::string(home ? home : "") + "/.cache/quillmaren3d-sample-data";
    return base + "/usr/share/games/openarena/baseoa";
}

// The surface names of a Quake 3 map (its shader lump: 72-byte records, the name in the first 64 bytes),
// lower case; empty when the file is no such map.
inline std::set<std::string> surfaceNames(const std::vector<char>& map)
{
    std::set<std::string> names;
    if (map.size() < 8 + 17 * 8 || std::memcmp(map.data(), "IBSP", 4) != 0) return names;
    int32_t lump[2];
    std::memcpy(lump, map.data() + 8 + 1 * 8, sizeof lump);
    if (lump[0] < 0 || lump[1] < 0 || int64_t(lump[0]) + lump[1] > int64_t(map.size())) return names;
    for (int32_t at = lump[0]; at + 72 <= lump[0] + lump[1]; at += 72)
        names.insert(lowerCase(std::string(map.data() + at, strnlen(map.data() + at, 64))));
    return names;
}

// Extracts the map maps/<mapName> and its surface textures (.tga and .jpg members named after a surface,
// later archives winning as in the game) into `folder`, once per process and folder; the folder, or "" when
// the sample data is missing.
inline std::string openArenaGame(const std::string& mapName, const std::filesystem::path& folder)
{
    static std::set<std::string> done;
    if (done.count(folder.string()) != 0) return folder.string();
    int error = 0;
    zip_t* maps = zip_open((openArenaFolder() + "/pak1-maps.pk3").c_str(), ZIP_RDONLY, &error);
    if (maps == nullptr) return {};
    const zip_int64_t mapIndex = zip_name_locate(maps, ("maps/" + mapName).c_str(), ZIP_FL_NOCASE);
    std::vector<char> map;
    const bool read = mapIndex >= 0 && readMember(maps, zip_uint64_t(mapIndex), map);
    zip_close(maps);
    if (!read || !writeWhole(folder / "maps" / mapName, map)) return {};
    const std::set<std::string> names = surfaceNames(map);
    for (const char* pak : {"pak0.pk3", "pak4-textures.pk3"}) {
        zip_t* archive = zip_open((openArenaFolder() + "/" + pak).c_str(), ZIP_RDONLY, &error);
        if (archive == nullptr) return {};
        std::vector<char> bytes;
        for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
            const std::string member = zip_get_name(archive, zip_uint64_t(i), 0);
            const std::string lower = lowerCase(member);
            const size_t dot = lower.rfind('.');
            if (dot == std::string::npos || (lower.substr(dot) != ".tga" && lower.substr(dot) != ".jpg")) continue;
            if (names.count(lower.substr(0, dot)) == 0 || member.find("..") != std::string::npos) continue;
            if (readMember(archive, zip_uint64_t(i), bytes)) writeWhole(folder / member, bytes);
        }
        zip_close(archive);
    }
    done.insert(folder.string());
    return folder.string();
}

} // namespace qxtest
