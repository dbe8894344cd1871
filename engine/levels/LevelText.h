// Text steps shared by the level readers.
#pragma once

#include <string>

namespace qx::levels {

// The text without leading and trailing blanks, tabs and line ends.
inline std::string trimmed(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// A name from a level file used as a file name beside it: no folder parts, no way up.
inline bool safeFileName(const std::string& name)
{
    return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name.find("..") == std::string::npos;
}

// A name from a level file used as a path below the working folder: relative, no way up.
inline bool safeRelativePath(const std::string& name)
{
    return !name.empty() && name[0] != '/' && name[0] != '\\' && name.find(':') == std::string::npos &&
           name.find("..") == std::string::npos;
}

} // namespace qx::levels
