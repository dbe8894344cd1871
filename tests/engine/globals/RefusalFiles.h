// Small files each reader's load refuses: counts or names that ask far more than the file's size allows.
#pragma once

#include "tests/engine/actors/QuakeModelBuilder.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace refusaltest {

inline std::string writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

inline std::string writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return path;
}

// An MD3 model of one surface naming the shaders given.
inline std::vector<uint8_t> md3Model(const std::vector<std::string>& shaders)
{
    return actortest::buildMd3(1, 0, 1, true, shaders);
}

} // namespace refusaltest
