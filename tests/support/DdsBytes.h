// DDS files made by the tests: a header of any size, kind and cube faces, pixels appended after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qxtest {

// Writes v little-endian at b[at..at + 4).
inline void putU32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        b[at + size_t(k)] = uint8_t(v >> (8 * k));
}

// A header for w x h texels; fourcc 0 makes a 32-bit A8R8G8B8 file. caps2 0x200 with face bits
// 0x400..0x8000 makes a cube map.
inline std::vector<uint8_t> ddsHeader(uint32_t w, uint32_t h, uint32_t fourcc, uint32_t mips = 1, uint32_t caps2 = 0)
{
    std::vector<uint8_t> b(128, 0);
    putU32(b, 0, 0x20534444);
    putU32(b, 4, 124);
    putU32(b, 12, h);
    putU32(b, 16, w);
    putU32(b, 28, mips);
    putU32(b, 76, 32);
    if (fourcc != 0) {
        putU32(b, 80, 0x4);
        putU32(b, 84, fourcc);
    } else {
        putU32(b, 80, 0x41);
        putU32(b, 88, 32);
        putU32(b, 92, 0x00FF0000);
        putU32(b, 96, 0x0000FF00);
        putU32(b, 100, 0x000000FF);
        putU32(b, 104, 0xFF000000);
    }
    putU32(b, 112, caps2);
    return b;
}

} // namespace qxtest
