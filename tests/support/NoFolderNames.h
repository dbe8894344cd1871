// Names of a client's folder that reach no folder (nothing there, a file, a loop of links), each with the reason
// the engine gives for it.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qxtest {

struct NoFolderName {
    std::string name; // relative to the folder the fixture was made in
    const char* why;
};

// Makes what the names need in `folder` (a file "file.txt" and a link "loop" to itself) and gives them.
inline std::vector<NoFolderName> makeNoFolderNames(const std::string& folder)
{
    std::ofstream(folder + "/file.txt") << "a file";
    std::filesystem::create_symlink("loop", folder + "/loop");
    return {
        {"nosuch", "not found"},
        {"file.txt", "is not a folder"},
        {"file.txt\\sub", "is not a folder"},
        {"loop", "is a loop of symbolic links"},
    };
}

} // namespace qxtest
