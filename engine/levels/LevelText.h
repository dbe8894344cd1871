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

} // namespace qx::levels
