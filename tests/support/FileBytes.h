// A whole file's bytes, for tests that compare what was written.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace qxtest {

// Empty when the file cannot be read.
inline std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace qxtest
