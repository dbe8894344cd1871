// Members of the sample data's zip archives (OpenArena's .pk3 files), extracted once into the build tree.
#pragma once

#include "tests/support/ZipFiles.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace qxtest {

// The path of `member` ("maps/q3dm6ish.bsp") of the archive `zipPath`, extracted under the build tree on
// first use (a later call finds it there); an empty string, with a test failure naming the archive and the
// member, when either is missing or cannot be read.
inline std::string zipMember(const std::string& zipPath, const std::string& member)
{
    const char* bin = std::getenv("QX_BUILD_BIN");
    const std::filesystem::path cache = std::filesystem::path(bin && *bin ? bin : "/tmp") / ".." / "zip-cache" /
                                        std::filesystem::path(zipPath).filename() / member;
    if (std::filesystem::is_regular_file(cache)) return cache.string();

    int error = 0;
    zip_t* archive = zip_open(zipPath.c_str(), ZIP_RDONLY, &error);
    if (archive == nullptr) {
        ADD_FAILURE() << "cannot open the archive " << zipPath << " (error " << error << ")";
        return {};
    }
    std::vector<char> bytes;
    const zip_int64_t index = zip_name_locate(archive, member.c_str(), ZIP_FL_NOCASE);
    const bool read = index >= 0 && readMember(archive, zip_uint64_t(index), bytes);
    zip_close(archive);
    if (!read) {
        ADD_FAILURE() << "no readable member " << member << " in " << zipPath;
        return {};
    }
    if (!writeWhole(cache, bytes)) {
        ADD_FAILURE() << "cannot write " << cache.string();
        return {};
    }
    return cache.string();
}

} // namespace qxtest
