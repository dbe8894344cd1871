// Comparing names as the original platform's file system and INI files did: ASCII case ignored, whatever the
// process's locale (a Turkish locale's toupper('i') is no 'I').
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace rt {

inline char upperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

inline bool equalNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return upperAscii(x) == upperAscii(y); });
}

inline std::string upperCase(std::string_view text)
{
    std::string out(text);
    for (char& c : out) c = upperAscii(c);
    return out;
}

} // namespace rt
