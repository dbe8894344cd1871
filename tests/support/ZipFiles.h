// Reading members of the sample data's zip archives and writing them out whole; no test framework, so the
// benches use it too.
#pragma once

#include <zip.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace qxtest {

// The member's bytes, or false when the archive does not hold it whole.
inline bool readMember(zip_t* archive, zip_uint64_t index, std::vector<char>& bytes)
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, index, 0, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0) return false;
    zip_file_t* file = zip_fopen_index(archive, index, 0);
    if (file == nullptr) return false;
    bytes.resize(size_t(st.size));
    const zip_int64_t got = bytes.empty() ? 0 : zip_fread(file, bytes.data(), bytes.size());
    zip_fclose(file);
    return got == zip_int64_t(bytes.size());
}

// The names of the archive's members that end in `suffix`, in the archive's order; none when it cannot be read.
inline std::vector<std::string> memberNames(const std::string& zipPath, const std::string& suffix)
{
    std::vector<std::string> names;
    int error = 0;
    zip_t* archive = zip_open(zipPath.c_str(), ZIP_RDONLY, &error);
    if (archive == nullptr) return names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        const char* name = zip_get_name(archive, zip_uint64_t(i), 0);
        const std::string member = name != nullptr ? name : "";
        if (member.size() >= suffix.size() && member.compare(member.size() - suffix.size(), suffix.size(), suffix) == 0)
            names.push_back(member);
    }
    zip_close(archive);
    return names;
}

// Written beside its place and renamed, so a half-written file is never taken for a whole one, also by
// tests running side by side.
inline bool writeWhole(const std::filesystem::path& path, const std::vector<char>& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    const std::filesystem::path part = path.string() + ".part" + std::to_string(::getpid());
    {
        std::ofstream out(part, std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        if (!out) return false;
    }
    std::filesystem::rename(part, path);
    return true;
}

} // namespace qxtest
