// The real models and levels that ./scripts/sample-data unpacks (assimp-testmodels, OpenArena).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace qxtest {

// The full path of `relative` inside the unpacked packages ("assimp/models/X/anim_test.x",
// "games/openarena/baseoa/pak0.pk3"); an empty string, with a test failure naming the command that
// fetches the data, when it is missing.
inline std::string sampleFile(const std::string& relative)
{
    const char* root = std::getenv("QX_SAMPLE_DATA");
    const std::filesystem::path path =
        std::filesystem::path(root && *root ? root : "") / "usr/share" / relative;
    if (!root || !*root || !std::filesystem::is_regular_file(path)) {
        ADD_FAILURE() << "sample data missing: " << path.string()
                      << " (run ./scripts/sample-data; ./scripts/test runs it)";
        return {};
    }
    return path.string();
}

} // namespace qxtest
