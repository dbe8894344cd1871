// Members of the sample data's zip archives (OpenArena's .pk3 files), extracted once into the build tree.
#pragma once

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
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
    zip_stat_t st;
    zip_stat_init(&st);
    zip_file_t* file = nullptr;
    std::vector<char> bytes;
    if (zip_stat(archive, member.c_str(), ZIP_FL_NOCASE, &st) == 0 && (st.valid & ZIP_STAT_SIZE) &&
        (file = zip_fopen(archive, member.c_str(), ZIP_FL_NOCASE)) != nullptr) {
        bytes.resize(static_cast<size_t>(st.size));
        const zip_int64_t got = bytes.empty() ? 0 : zip_fread(file, bytes.data(), bytes.size());
        zip_fclose(file);
        if (got != static_cast<zip_int64_t>(bytes.size())) file = nullptr;
    }
    zip_close(archive);
    if (file == nullptr) {
        ADD_FAILURE() << "no readable member " << member << " in " << zipPath;
        return {};
    }
    // Written beside its place and renamed, so tests running side by side never read half a file.
    std::filesystem::create_directories(cache.parent_path());
    const std::string temporary = cache.string() + ".part" + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            ADD_FAILURE() << "cannot write " << temporary;
            return {};
        }
    }
    std::filesystem::rename(temporary, cache);
    return cache.string();
}

} // namespace qxtest
