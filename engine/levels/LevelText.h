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

// The next block of entity text from `at`: from the first "{" to the first "}" after `at` (a "}" before
// the "{" ends the blocks); `at` moves past it. Walking by position keeps a pass over the text linear.
inline bool nextEntityBlock(const std::string& text, size_t& at, std::string& block)
{
    const size_t b = text.find('{', at), c = text.find('}', at);
    if (b == std::string::npos || c == std::string::npos || c < b) return false;
    block = text.substr(b, c - b);
    at = c + 1;
    return true;
}

// What a block holding `key` (with `value` when it is not empty) contains.
inline std::string entityPattern(const std::string& key, const std::string& value)
{
    std::string pattern = "\"" + key + "\"";
    if (!value.empty()) pattern += " \"" + value + "\"";
    return pattern;
}

// The next block from `at` that holds the pattern; false when none is left.
inline bool nextEntityBlockWith(const std::string& text, const std::string& pattern, size_t& at, std::string& block)
{
    while (nextEntityBlock(text, at, block))
        if (block.find(pattern) != std::string::npos) return true;
    return false;
}

// Whether the text from `at` is blank.
inline bool blankFrom(const std::string& text, size_t at)
{
    return text.find_first_not_of(" \t\r\n", at) == std::string::npos;
}

} // namespace qx::levels
