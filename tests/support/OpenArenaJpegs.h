// The JPEG textures of the sample data's OpenArena archives, read whole: real pictures for loads that make
// many textures. No test framework, so the benches use it too.
#pragma once

#include "tests/support/LowerCase.h"
#include "tests/support/OpenArenaGame.h"
#include "tests/support/ZipFiles.h"

#include <zip.h>

#include <string>
#include <vector>

namespace qxtest {

// The bytes of every member ending in ".jpg" (any case) of pak0.pk3, then pak4-textures.pk3, in archive
// order, at most `most`; none when the archives cannot be read (no sample data).
inline std::vector<std::vector<char>> openArenaJpegs(size_t most = size_t(-1))
{
    const std::string baseoa = openArenaFolder();
    std::vector<std::vector<char>> pictures;
    for (const char* pak : {"pak0.pk3", "pak4-textures.pk3"}) {
        int error = 0;
        zip_t* archive = zip_open((baseoa + "/" + pak).c_str(), ZIP_RDONLY, &error);
        if (archive == nullptr) return {};
        for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0) && pictures.size() < most; ++i) {
            const char* name = zip_get_name(archive, zip_uint64_t(i), 0);
            const std::string member = lowerCase(name != nullptr ? name : "");
            if (member.size() < 4 || member.compare(member.size() - 4, 4, ".jpg") != 0) continue;
            std::vector<char> bytes;
            if (readMember(archive, zip_uint64_t(i), bytes)) pictures.push_back(std::move(bytes));
        }
        zip_close(archive);
    }
    return pictures;
}

// The bytes of the named members of pak0.pk3 and pak4-textures.pk3 (the later archive winning, as in the
// game), in the order asked; none when one of them is missing.
inline std::vector<std::vector<char>> openArenaMembers(const std::vector<std::string>& members)
{
    std::vector<std::vector<char>> found(members.size());
    for (const char* pak : {"pak0.pk3", "pak4-textures.pk3"}) {
        int error = 0;
        zip_t* archive = zip_open((openArenaFolder() + "/" + pak).c_str(), ZIP_RDONLY, &error);
        if (archive == nullptr) return {};
        for (size_t k = 0; k < members.size(); ++k) {
            const zip_int64_t i = zip_name_locate(archive, members[k].c_str(), 0);
            if (i >= 0) readMember(archive, zip_uint64_t(i), found[k]);
        }
        zip_close(archive);
    }
    for (const std::vector<char>& bytes : found)
        if (bytes.empty()) return {};
    return found;
}

} // namespace qxtest
