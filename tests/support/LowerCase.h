// Names compared as the game's archives compare them: ASCII lower case.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>

namespace qxtest {

inline std::string lowerCase(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

} // namespace qxtest
